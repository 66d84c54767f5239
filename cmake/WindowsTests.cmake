# Unit tests of the Windows build, run under wine64 (CMAKE_CROSSCOMPILING_EMULATOR of the
# x86_64 toolchain file): one Wine process per test program.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
find_library(VANTOR_MINGW_ZLIB NAMES libz.a z REQUIRED)
find_path(VANTOR_MINGW_ZLIB_INCLUDE zlib.h REQUIRED)

enable_testing()
set(tests ${CMAKE_SOURCE_DIR}/tests)
# The test kits and tests that stand on POSIX calls (scratch directories, environment,
# servers, crontab, processes) wait for the portable test kit of the layers work.
set(VANTOR_WINDOWS_TEST_SUPPORT FakeScheduler ScratchDir ScriptSession Sha256 ZipLocal empty)
set(VANTOR_WINDOWS_UNIT_TESTS
  unzip/Inflate unzip/Legacy unzip/SlidingWindowStream unzip/VzConst unzip/VzCrc32
  unzip/VzDfCryS unzip/VzMeter win32/Win32Front win32/Win32AutoUpdateView)

list(TRANSFORM VANTOR_WINDOWS_TEST_SUPPORT PREPEND ${tests}/unit/support/)
list(TRANSFORM VANTOR_WINDOWS_TEST_SUPPORT APPEND .cpp)
add_library(vantor_test_support STATIC ${VANTOR_WINDOWS_TEST_SUPPORT})
target_include_directories(vantor_test_support PUBLIC ${tests}/unit ${VANTOR_MINGW_ZLIB_INCLUDE})
target_link_libraries(vantor_test_support PUBLIC vantor_core gtest gmock ${VANTOR_MINGW_ZLIB})
# Paths the tests read, as Windows sees the Linux file system (Wine's drive Z: is "/").
target_compile_definitions(vantor_test_support PUBLIC
  VANTOR_TEST_DATA="Z:${tests}/data"
  VANTOR_FIXTURES_PUBLIC="Z:${CMAKE_SOURCE_DIR}/../shared/fixtures-public")

# Tests of the Windows implementations of the platform services (tests/unit/win32).
list(APPEND VANTOR_WINDOWS_UNIT_TESTS win32/WinFiles win32/WinHttp win32/WinProcess
  win32/WinTaskScheduler)

foreach(test ${VANTOR_WINDOWS_UNIT_TESTS})
  get_filename_component(name ${test} NAME)
  add_executable(${name}_test ${tests}/unit/${test}_test.cpp)
  target_link_libraries(${name}_test PRIVATE vantor_test_support gtest_main)
  add_test(NAME unit.${name}_test COMMAND ${name}_test)
  set_tests_properties(unit.${name}_test PROPERTIES LABELS unit TIMEOUT 600)
endforeach()

# The stand-in Support.exe of the end-to-end tests that run vantor.exe under wine64.
add_executable(recording_support ${tests}/e2e/win32/RecordingSupport.cpp)
target_link_libraries(recording_support PRIVATE shell32)
