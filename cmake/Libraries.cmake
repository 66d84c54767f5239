# The libraries of the program, one definition for the Linux and the Windows build, each
# linking only what it may use (ARCHITECTURE.md; .ci/check-layers.py checks the includes):
#   vantor_sys       the platform's file seam (platform/sys): streams, the output file, files,
#                    paths, times, settings files
#   vantor_ui        the ui layer without a toolkit: the application loop, the view interfaces,
#                    the script and console fronts (platform/ui, ui/script, ui/console), on
#                    vantor_sys (the transcript's appends, the terminal)
#   vantor_engine    the archive engine (src/unzip), on vantor_sys
#   vantor_crypto    digests and signatures (platform/crypto) from the platform's library
#   vantor_platform  the other platform services: http, inet, process, scheduler
#   vantor_logic     the jobs and the window logic (src/common, update, schedule, app)
#   the window front (platform/ui/<front>): the only library with a window toolkit
# The logic asks the front for its views (ui::TFront), so none of them knows the window front:
# only the program's entry offers it (ui::MakeWindowFront).  vantor_core is all of them, for
# the programs.
#
# The including list sets, before it includes this file:
#   VANTOR_TWINS         the folder name of this platform's twins of the services (posix,
#                        win32): every <service>/<twins>/ folder is built, the other twins not
#   VANTOR_WINDOW_FRONT  the folder below platform/ui of the window front (fltk, win32)
#   VANTOR_WINDOW_FRONT_LIBRARY  the name of its library
# and afterwards links each library to the system libraries its sources call.
set(VANTOR_SRC ${CMAKE_SOURCE_DIR}/src)
foreach(setting VANTOR_TWINS VANTOR_WINDOW_FRONT VANTOR_WINDOW_FRONT_LIBRARY)
  if(NOT ${setting})
    message(FATAL_ERROR "${setting} is not set before cmake/Libraries.cmake")
  endif()
endforeach()

add_library(vantor_base INTERFACE)
target_include_directories(vantor_base INTERFACE ${VANTOR_SRC})
target_compile_definitions(vantor_base INTERFACE VANTOR_VENDOR_HOST_DEFAULT="${VANTOR_VENDOR_HOST}")

file(GLOB VANTOR_SYS_SOURCES CONFIGURE_DEPENDS ${VANTOR_SRC}/platform/sys/*.cpp
     ${VANTOR_SRC}/platform/sys/${VANTOR_TWINS}/*.cpp)
add_library(vantor_sys STATIC ${VANTOR_SYS_SOURCES})
target_link_libraries(vantor_sys PUBLIC vantor_base)

file(GLOB VANTOR_UI_SOURCES CONFIGURE_DEPENDS ${VANTOR_SRC}/platform/ui/*.cpp
     ${VANTOR_SRC}/platform/ui/script/*.cpp ${VANTOR_SRC}/platform/ui/console/*.cpp)
add_library(vantor_ui STATIC ${VANTOR_UI_SOURCES})
target_link_libraries(vantor_ui PUBLIC vantor_base vantor_sys)

file(GLOB VANTOR_ENGINE_SOURCES CONFIGURE_DEPENDS ${VANTOR_SRC}/unzip/*.cpp)
add_library(vantor_engine STATIC ${VANTOR_ENGINE_SOURCES})
target_link_libraries(vantor_engine PUBLIC vantor_base vantor_sys)

file(GLOB VANTOR_CRYPTO_SOURCES CONFIGURE_DEPENDS ${VANTOR_SRC}/platform/crypto/*.cpp
     ${VANTOR_SRC}/platform/crypto/${VANTOR_TWINS}/*.cpp)
add_library(vantor_crypto STATIC ${VANTOR_CRYPTO_SOURCES})
target_link_libraries(vantor_crypto PUBLIC vantor_base)

# The services in platform/<service>/ with this platform's twins in platform/<service>/<twins>/
# (sys, ui and crypto have libraries of their own).
file(GLOB VANTOR_PLATFORM_SOURCES CONFIGURE_DEPENDS ${VANTOR_SRC}/platform/*/*.cpp
     ${VANTOR_SRC}/platform/*/${VANTOR_TWINS}/*.cpp)
list(FILTER VANTOR_PLATFORM_SOURCES EXCLUDE REGEX "/platform/(sys|ui|crypto)/")
add_library(vantor_platform STATIC ${VANTOR_PLATFORM_SOURCES})
target_link_libraries(vantor_platform PUBLIC vantor_sys vantor_ui vantor_crypto)

file(GLOB VANTOR_LOGIC_SOURCES CONFIGURE_DEPENDS ${VANTOR_SRC}/app/*.cpp ${VANTOR_SRC}/common/*.cpp
     ${VANTOR_SRC}/update/*.cpp ${VANTOR_SRC}/schedule/*.cpp)
list(REMOVE_ITEM VANTOR_LOGIC_SOURCES ${VANTOR_SRC}/app/vantor.cpp)
add_library(vantor_logic STATIC ${VANTOR_LOGIC_SOURCES})
target_link_libraries(vantor_logic PUBLIC vantor_platform vantor_engine)

file(GLOB VANTOR_WINDOW_FRONT_SOURCES CONFIGURE_DEPENDS
     ${VANTOR_SRC}/platform/ui/${VANTOR_WINDOW_FRONT}/*.cpp)
add_library(${VANTOR_WINDOW_FRONT_LIBRARY} STATIC ${VANTOR_WINDOW_FRONT_SOURCES})
target_link_libraries(${VANTOR_WINDOW_FRONT_LIBRARY} PUBLIC vantor_ui)

add_library(vantor_core INTERFACE)
target_link_libraries(vantor_core INTERFACE vantor_logic vantor_platform
                      ${VANTOR_WINDOW_FRONT_LIBRARY} vantor_engine vantor_sys vantor_ui)
set(VANTOR_LIBRARIES vantor_ui vantor_sys vantor_engine vantor_platform vantor_logic
    ${VANTOR_WINDOW_FRONT_LIBRARY} vantor_crypto)

# The update key is compiled into the program's entry only (src/app/UpdateKey.h), so that a
# program with another key costs one small source, not a second build of the library.
function(vantor_update_key_source out keyfile name)
  set(pem "")
  if(keyfile)
    if(NOT EXISTS "${keyfile}")
      message(FATAL_ERROR "update key ${keyfile} does not exist")
    endif()
    file(READ "${keyfile}" pem)
    if(NOT pem MATCHES "-----BEGIN PUBLIC KEY-----")
      message(FATAL_ERROR "update key ${keyfile} is not a PEM public key")
    endif()
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${keyfile}")
  endif()
  set(file "${CMAKE_BINARY_DIR}/generated/${name}.cpp")
  file(CONFIGURE OUTPUT "${file}" CONTENT
"// Generated by CMake from VANTOR_UPDATE_KEY; empty: updates are not signed.
#include \"app/UpdateKey.h\"
namespace vantor {
extern const char kBuiltInUpdateKey[] = R\"vantorkey(\${pem})vantorkey\";
}  // namespace vantor
")
  set(${out} "${file}" PARENT_SCOPE)
endfunction()
