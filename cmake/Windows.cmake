# The Windows programs, cross-built with MinGW-w64 (toolchain files cmake/mingw-*.cmake,
# driven by scripts/build-windows.sh).  Included by CMakeLists.txt when the target is Windows.
#
# Every source builds for both platforms except the files in posix/ folders (their twins are
# in win32/ folders beside them) and the fltk front (the native front in platform/ui/win32
# stands in its place).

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
# GCC 12 warns falsely about overlapping copies inside inlined std::string code (seen only in
# this build's inlining).
add_compile_options(-Wno-restrict)
link_libraries(${CMAKE_FIND_ROOT_PATH}/lib/binmode.o)

# The libraries of the Linux build (cmake/Libraries.cmake) with the Windows twins of the
# services (win32/ folders) and the native front in place of the fltk one.
set(VANTOR_TWINS win32)
set(VANTOR_WINDOW_FRONT win32)
set(VANTOR_WINDOW_FRONT_LIBRARY vantor_win32ui)
include(${CMAKE_SOURCE_DIR}/cmake/Libraries.cmake)
# The Windows libraries each layer calls (kernel32 is in every program).
target_link_libraries(vantor_sys PUBLIC advapi32)
target_link_libraries(vantor_crypto PRIVATE bcrypt)
# The scheduler service (platform/scheduler/win32) uses the Service Control Manager
# (advapi32) and, on Windows 95/98/Me, the scheduler's window (user32).
target_link_libraries(vantor_platform PUBLIC wininet ws2_32 mstask ole32 oleaut32 uuid user32
                      advapi32)
target_link_libraries(vantor_win32ui PUBLIC comctl32 gdi32 user32)

# The update key of the program's entry (src/app/UpdateKey.h), as in the Linux build: the PEM
# file that VANTOR_UPDATE_KEY names, or none (updates are not signed).
vantor_update_key_source(VANTOR_UPDATE_KEY_SOURCE "${VANTOR_UPDATE_KEY}" UpdateKey)
add_executable(vantor src/app/vantor.cpp ${VANTOR_UPDATE_KEY_SOURCE})
target_link_libraries(vantor PRIVATE vantor_core)
# The release program (i686) is a window program: no console window opens when it starts.
# The x86-64 test build stays a console program, so that tests read what its fronts write.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  target_link_options(vantor PRIVATE -mwindows)
endif()

# vzextract drives the engine alone (no window front, no WinInet).
add_executable(vzextract src/tools/vzextract.cpp)
target_link_libraries(vzextract PRIVATE vantor_engine)

if(VANTOR_TESTS)
  include(${CMAKE_SOURCE_DIR}/cmake/WindowsTests.cmake)
endif()
