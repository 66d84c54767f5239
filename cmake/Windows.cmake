# The Windows programs, cross-built with MinGW-w64 (toolchain files cmake/mingw-*.cmake,
# driven by scripts/build-windows.sh).  Included by CMakeLists.txt when the target is Windows.
#
# Every source builds for both platforms except the files in posix/ folders (their twins are
# in win32/ folders beside them) and the Linux parts listed below, whose Windows twins come
# with the platform seam of the layers work.

# Windows 7 SP1 is the oldest Windows the programs support.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX WIN32_LEAN_AND_MEAN
  # localtime_r and gmtime_r of the MinGW runtime
  _POSIX_THREAD_SAFE_FUNCTIONS=200112L
  # descriptors the started programs do not inherit
  O_CLOEXEC=_O_NOINHERIT)
# No MinGW runtime DLLs: the programs run from any folder.  binmode.o opens every runtime
# file in binary mode (the runtime's default text mode would rewrite line ends and stop at
# Ctrl-Z).
add_link_options(-static -static-libgcc -static-libstdc++)
link_libraries(${CMAKE_FIND_ROOT_PATH}/lib/binmode.o)

file(GLOB_RECURSE VANTOR_CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
list(FILTER VANTOR_CORE_SOURCES EXCLUDE REGEX "/src/(app/vantor|tools/[^/]*)\\.cpp$")
list(FILTER VANTOR_CORE_SOURCES EXCLUDE REGEX "/posix/")
set(VANTOR_LINUX_ONLY
  app/OnlineViews.cpp
  platform/http/Client.cpp
  platform/inet/Inet.cpp
  platform/process/Process.cpp
  platform/process/RunLock.cpp
  platform/scheduler/CronTable.cpp
  platform/scheduler/FltkTimeInput.cpp
  platform/scheduler/PropertiesDialogFltk.cpp
  platform/sys/FileUtil.cpp
  platform/ui/FltkFront.cpp
  platform/ui/FltkText.cpp
  schedule/f_autoupdate_fltk.cpp
  schedule/MsTaskUtils.cpp
  schedule/u_task.cpp)
foreach(src ${VANTOR_LINUX_ONLY})
  list(REMOVE_ITEM VANTOR_CORE_SOURCES ${CMAKE_SOURCE_DIR}/src/${src})
endforeach()

add_library(vantor_core STATIC ${VANTOR_CORE_SOURCES})
target_include_directories(vantor_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(vantor_core PUBLIC VANTOR_VENDOR_HOST_DEFAULT="${VANTOR_VENDOR_HOST}")
target_link_libraries(vantor_core PUBLIC comctl32 gdi32 user32 wininet ws2_32 mstask ole32 oleaut32 uuid)

add_executable(vzextract src/tools/vzextract.cpp)
target_link_libraries(vzextract PRIVATE vantor_core)

if(VANTOR_TESTS)
  include(${CMAKE_SOURCE_DIR}/cmake/WindowsTests.cmake)
endif()
