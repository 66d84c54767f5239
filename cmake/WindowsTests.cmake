# Unit tests of the Windows build, run under wine64 (CMAKE_CROSSCOMPILING_EMULATOR of the
# x86_64 toolchain file): one Wine process per test program.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
find_library(VANTOR_MINGW_ZLIB NAMES libz.a z REQUIRED)
find_path(VANTOR_MINGW_ZLIB_INCLUDE zlib.h REQUIRED)

enable_testing()
set(tests ${CMAKE_SOURCE_DIR}/tests)
# Every unit test runs here as on Linux, with the Windows twins (support/win32) of the POSIX
# test kits.  The cron table's tests stay Linux-only: Windows keeps its tasks in the Task
# Scheduler, which win32/WinTaskScheduler tests.
set(VANTOR_WINDOWS_TEST_SUPPORT ArchiveKit FakeHttpClient FakeScheduler HostKit ScratchDir
  ScriptSession Sha256 UpdateTestKit ZipLocal empty win32/LocalServers win32/SystemKit
  win32/TestSigner)
set(VANTOR_WINDOWS_UNIT_TESTS
  unzip/Inflate unzip/Legacy unzip/SlidingWindowStream unzip/VzArcTyp unzip/VzConst
  unzip/VzCrc32 unzip/VzDates unzip/VzDfCryS unzip/VzGzTyp unzip/VzLittleEndian unzip/VzMeter
  unzip/VzNames unzip/VzSpanSt unzip/VzTarTyp unzip/VzUnzPrc unzip/VzUnzper unzip/VzZipTyp
  win32/Win32Front win32/Win32AutoUpdateView)
# The update and scheduler logic and the program's entry.
list(APPEND VANTOR_WINDOWS_UNIT_TESTS
  app/CommandLine app/ConnectAndFetch app/UpdateRun common/Messages
  schedule/AuxProcs schedule/MsTaskUtils schedule/f_autoupdate schedule/u_task
  update/u_globalonline update/u_internet update/u_proxy update/u_signature update/u_support)

# As on Linux, the engine's tests use the archive kits only and link the engine alone; the
# other tests link the logic with the script and console fronts, and only the native front's
# own tests link that front: a call from the logic or a platform service into the native
# front would not link.  The archive kits of the list above go to the engine's test library.
set(VANTOR_WINDOWS_ENGINE_TEST_SUPPORT ${VANTOR_WINDOWS_TEST_SUPPORT})
list(FILTER VANTOR_WINDOWS_ENGINE_TEST_SUPPORT INCLUDE REGEX
  "^(ArchiveKit|HostKit|ScratchDir|Sha256|ZipLocal|empty)$")
list(REMOVE_ITEM VANTOR_WINDOWS_TEST_SUPPORT ${VANTOR_WINDOWS_ENGINE_TEST_SUPPORT})
foreach(kits VANTOR_WINDOWS_TEST_SUPPORT VANTOR_WINDOWS_ENGINE_TEST_SUPPORT)
  list(TRANSFORM ${kits} PREPEND ${tests}/unit/support/)
  list(TRANSFORM ${kits} APPEND .cpp)
endforeach()
add_library(vantor_engine_test_support STATIC ${VANTOR_WINDOWS_ENGINE_TEST_SUPPORT})
target_include_directories(vantor_engine_test_support PUBLIC ${tests}/unit
                           ${VANTOR_MINGW_ZLIB_INCLUDE})
target_link_libraries(vantor_engine_test_support PUBLIC vantor_engine gtest gmock
                      ${VANTOR_MINGW_ZLIB})
add_library(vantor_test_support STATIC ${VANTOR_WINDOWS_TEST_SUPPORT})
target_link_libraries(vantor_test_support PUBLIC vantor_engine_test_support vantor_logic)
# The loopback servers (Winsock) and the test signer (CNG) of support/win32.
target_link_libraries(vantor_test_support PUBLIC ws2_32 bcrypt)
# Paths the tests read, as Windows sees the Linux file system (Wine's drive Z: is "/").
target_compile_definitions(vantor_engine_test_support PUBLIC
  VANTOR_TEST_DATA="Z:${tests}/data"
  VANTOR_FIXTURES_PUBLIC="Z:${CMAKE_SOURCE_DIR}/../shared/fixtures-public")

# Tests of the Windows implementations of the platform services (tests/unit/win32).
list(APPEND VANTOR_WINDOWS_UNIT_TESTS win32/WinFiles win32/WinHttp win32/WinProcess
  win32/WinTaskScheduler)
# Digests and update signatures through CNG (the signing side is the vendor's Linux tool).
list(APPEND VANTOR_WINDOWS_UNIT_TESTS platform/Crypto)

foreach(test ${VANTOR_WINDOWS_UNIT_TESTS})
  get_filename_component(name ${test} NAME)
  add_executable(${name}_test ${tests}/unit/${test}_test.cpp)
  if(test MATCHES "^unzip/")
    target_link_libraries(${name}_test PRIVATE vantor_engine_test_support gtest_main)
  else()
    target_link_libraries(${name}_test PRIVATE vantor_test_support gtest_main)
  endif()
  add_test(NAME unit.${name}_test COMMAND ${name}_test)
  set_tests_properties(unit.${name}_test PROPERTIES LABELS unit TIMEOUT 600)
  if(test MATCHES "^win32/Win32")
    target_link_libraries(${name}_test PRIVATE vantor_win32ui)
    # The window tests press keys into the window that has the focus, which any other test
    # program that opens a window or starts a console program meanwhile can take: they run
    # alone.
    set_tests_properties(unit.${name}_test PROPERTIES RUN_SERIAL ON)
  endif()
endforeach()

# The stand-in Support.exe of the end-to-end tests that run vantor.exe under wine64.
add_executable(recording_support ${tests}/e2e/win32/RecordingSupport.cpp)
target_link_libraries(recording_support PRIVATE shell32)
# The hand-over tests (update/u_support) start it as Support.exe.
add_dependencies(u_support_test recording_support)
target_compile_definitions(u_support_test PRIVATE
  VANTOR_RECORDING_SUPPORT="Z:$<TARGET_FILE:recording_support>")

# Holds a directory's run lock from outside, as another run of the program would (the
# end-to-end tests of the one-run-at-a-time rules).
add_executable(hold_run_lock ${tests}/e2e/win32/HoldRunLock.cpp)
target_link_libraries(hold_run_lock PRIVATE vantor_platform)

# Keeps Wine's desktop process up during the tests (see the source).
add_executable(keep_desktop ${tests}/e2e/win32/KeepDesktop.cpp)

# vantor.exe once more, built with the test update key (tests/data/update-test-key.pub.pem,
# whose private half signs the end-to-end tests' check files), as in the Linux build.
vantor_update_key_source(VANTOR_TEST_KEY_SOURCE ${tests}/data/update-test-key.pub.pem
                         UpdateTestKey)
add_executable(vantor_testkey ${CMAKE_SOURCE_DIR}/src/app/vantor.cpp ${VANTOR_TEST_KEY_SOURCE})
target_link_libraries(vantor_testkey PRIVATE vantor_core)
