// The hand-over to the support program: presence check, notice, command line, start.
#include "update/u_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/process/Process.h"
#include "support/UpdateTestKit.h"
#include "update/u_globalonline.h"

namespace vantor {
namespace {

using testkit::ReadFile;
using testkit::WriteFile;

class SupportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Konfig = TKonfig{};
    Konfig.ShowMessages = true;
    Konfig.ProgramDir = dir_.MakeDir("my prog");  // a blank in the program directory
    Konfig.CommDir = dir_.MakeDir("Daten/patch");
    Konfig.PatchFileName = "patch0801.exe";
    Konfig.DuePatchCount = 1;
    support_ = Konfig.ProgramDir + "Support.exe";
    // A stand-in that writes its arguments, one a line, all at once to record_.
#ifdef _WIN32
    // The test build's recording_support.exe, which writes args.txt beside itself.
    record_ = Konfig.ProgramDir + "args.txt";
    std::filesystem::copy_file(VANTOR_RECORDING_SUPPORT, support_);
#else
    record_ = dir_.Path() + "support-args.txt";
    // The script writes the record to a .tmp file and renames it, so WaitForRecord sees the file
    // only once every argument is in it.
    WriteFile(support_, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record_ +
                            ".tmp'\nmv '" + record_ + ".tmp' '" + record_ + "'\n");
    ::chmod(support_.c_str(), 0755);
#endif
  }
  // The arguments the stand-in recorded; empty when it did not run within the time.
  std::string WaitForRecord() {
    for (int i = 0; i < 800 && !FileExists(record_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return ReadFile(record_);
  }

  testkit::TScratchDir dir_;
  testkit::TFrontRecorder front_;
  std::string record_;
  std::string support_;
};

// A missing Support.exe makes SupportPresent false in both settings; the not-found message appears
// only while ShowMessages is on.
TEST_F(SupportTest, PresenceCheck) {
  EXPECT_TRUE(SupportPresent());
  std::filesystem::remove(support_);
  for (const bool show : {true, false}) {
    Konfig.ShowMessages = show;
    front_->Messages.clear();
    EXPECT_FALSE(SupportPresent());
    if (show) {
      EXPECT_EQ(front_->Texts(), std::vector<std::string>{"Konnte " + Konfig.ProgramDir +
                                                          "Support.exe nicht finden!"});
    } else {
      EXPECT_TRUE(front_->Messages.empty());
    }
  }
}

// Both paths are quoted, so SplitCommandLine gets each path back whole even with blanks in the
// directories.
TEST_F(SupportTest, CommandLineQuotesBothPaths) {
  const std::string line = BuildSupportCommandLine("/opt/Prog/", "/data/patch/", "p0801.exe");
  EXPECT_EQ(line, "\"/opt/Prog/Support.exe\" \"/data/patch/p0801.exe\"");
  EXPECT_EQ(process::SplitCommandLine(
                BuildSupportCommandLine("/my prog/", "/Daten mit Blank/patch/", "p.exe")),
            (std::vector<std::string>{"/my prog/Support.exe", "/Daten mit Blank/patch/p.exe"}));
}

TEST_F(SupportTest, OneDuePatchStartsSupportWithoutNotice) {
  ASSERT_TRUE(StartPatchRun());
  EXPECT_TRUE(front_->Messages.empty());
  EXPECT_EQ(Konfig.SupportCommandLine,
            "\"" + support_ + "\" \"" + Konfig.CommDir + "patch0801.exe\"");
  EXPECT_EQ(WaitForRecord(), Konfig.CommDir + "patch0801.exe\n");
}

// The notice counts the patches left after this one, DuePatchCount - 1, so 3 gives 2; with
// messages off the support program is still started.
TEST_F(SupportTest, SeveralDuePatchesGiveTheNoticeOnlyWithMessagesOn) {
  Konfig.DuePatchCount = 3;
  ASSERT_TRUE(StartPatchRun());
  EXPECT_EQ(front_->Texts(),
            std::vector<std::string>{
                "Bitte beachten Sie, das nach diesem Update noch 2 weitere Patches "
                "bereitstehen!\rund Sie die Funktion NACH erfolgtem Update erneut aufrufen "
                "müssen!"});
  EXPECT_EQ(WaitForRecord(), Konfig.CommDir + "patch0801.exe\n");

  std::filesystem::remove(record_);
  front_->Messages.clear();
  Konfig.ShowMessages = false;
  ASSERT_TRUE(StartPatchRun());
  EXPECT_TRUE(front_->Messages.empty());
  EXPECT_EQ(WaitForRecord(), Konfig.CommDir + "patch0801.exe\n");
}

// Presence is checked before anything is started: the not-found message is shown and no command
// line is stored.
TEST_F(SupportTest, SupportRemovedBeforeTheLastStepStartsNothing) {
  Konfig.DuePatchCount = 3;
  std::filesystem::remove(support_);
  EXPECT_FALSE(StartPatchRun());
  EXPECT_EQ(front_->Texts(),
            std::vector<std::string>{"Konnte " + Konfig.ProgramDir + "Support.exe nicht finden!"});
  EXPECT_EQ(Konfig.SupportCommandLine, "");
}

// A start that fails is reported together with the command line, yet StartPatchRun still returns
// true; with ShowMessages off the same failure is silent.
TEST_F(SupportTest, AFailedStartIsReportedWithTheCommandLine) {
  // Present, but cannot be run.
#ifdef _WIN32
  WriteFile(support_, "not a program");
#else
  ::chmod(support_.c_str(), 0644);
#endif
  ASSERT_TRUE(StartPatchRun());
  EXPECT_EQ(front_->Texts(),
            std::vector<std::string>{"Fehler beim Ausführen von\r" + Konfig.SupportCommandLine});
  Konfig.ShowMessages = false;
  front_->Messages.clear();
  RunProgram(Konfig.SupportCommandLine, true, 0);
  EXPECT_TRUE(front_->Messages.empty());
}

}  // namespace
}  // namespace vantor
