// Program start on Windows: the command line as given, the program found from its quoted
// path (also with blanks), the exit code when waited for, the system's error for a start
// that fails.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/inet/Inet.h"
#include "platform/process/Process.h"
#include "platform/sys/FileUtil.h"
#include "platform/sys/Paths.h"
#include "platform/sys/win32/WinText.h"

namespace vantor {
namespace {

using sys::win32::Widen;

TEST(WinProcess, ExitCodeOfAProgramWaitedFor) {
  const process::TRunResult run = process::Run("cmd.exe /c exit 7", true, 3);
  EXPECT_TRUE(run.Started);
  EXPECT_EQ(run.ExitCode, 7);
}

TEST(WinProcess, ProgramInADirectoryWithBlanks) {
  // A copy of this test program stands in for Support.exe in a program directory with blanks.
  const std::string dir =
      sys::TempDirectory() + "vantor prog " + std::to_string(::GetCurrentProcessId());
  ASSERT_TRUE(::CreateDirectoryW(Widen(dir).c_str(), nullptr));
  const std::string copy = dir + "\\Support.exe";
  ASSERT_TRUE(::CopyFileW(Widen(sys::ProgramFile()).c_str(), Widen(copy).c_str(), FALSE));
  const std::string line =
      process::QuoteArgument(copy) + " " + process::QuoteArgument("--gtest_filter=NoSuchTest.*");
  const process::TRunResult run = process::Run(line, true, 0);
  EXPECT_TRUE(run.Started);
  EXPECT_EQ(run.ExitCode, 0);
  ::DeleteFileW(Widen(copy).c_str());
  ::RemoveDirectoryW(Widen(dir).c_str());
}

TEST(WinProcess, AMissingProgramReportsTheSystemError) {
  const process::TRunResult run =
      process::Run("\"C:\\no such dir\\Support.exe\" \"x.exe\"", false, 0);
  EXPECT_FALSE(run.Started);
  EXPECT_TRUE(run.Error == ERROR_PATH_NOT_FOUND || run.Error == ERROR_FILE_NOT_FOUND) << run.Error;
}

TEST(WinInet, TheEnvironmentOverridesTheConnectionState) {
  ::SetEnvironmentVariableA("VANTOR_ONLINE", nullptr);
  _putenv_s("VANTOR_ONLINE", "0");
  EXPECT_FALSE(inet::Connected());
  _putenv_s("VANTOR_ONLINE", "1");
  EXPECT_TRUE(inet::Connected());
  _putenv_s("VANTOR_ONLINE", "");
  // WinInet's own answers: a connection attempt and a hang-up without dial-up succeed.
  EXPECT_TRUE(inet::AttemptConnect());
  EXPECT_TRUE(inet::AutodialHangup());
}

}  // namespace
}  // namespace vantor
