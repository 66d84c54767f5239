// The settings load of both update runs over scratch current and program directories.
#include "update/u_globalonline.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/sys/AsciiText.h"
#include "support/SystemKit.h"
#include "support/UpdateTestKit.h"

namespace vantor {
namespace {

using testkit::kSep;
using testkit::WriteFile;

// The name the network run gives a directory: lower-cased where the file system ignores case.
std::string AsNetworkRunNamesIt(const std::string& dir) {
#ifdef _WIN32
  // Windows file systems ignore letter case, so the expected text is the ASCII lower-casing of the
  // whole path; elsewhere the path stays exactly as given.
  return sys::LowerAscii(dir);
#else
  return dir;
#endif
}

// Usage texts for a call with fewer than three parameters, one per mode; the parts are joined by a
// bare CR, which every message in these tests uses as its line break.
const std::string kInternetUsage =
    "Internet Update mindestens mit folgenden Parametern aufrufen.\r"
    "/update /v=(dqv/jw) version /g=(0/1) Klammerwerte sind entweder/oder\r"
    "Update wird wegen falscher Parameter abgebrochen.";
const std::string kNetworkUsage =
    "Automatisches Netz-Update mindestens mit folgenden Parametern aufrufen.\r"
    "/netz /v=(dqv/jw) version /g=(0/1) Klammerwerte sind entweder/oder\r"
    "Aktualisierung wird wegen falscher Parameter abgebrochen.";

// Each test gets fresh scratch directories "cwd" and "prog" and a data-directory path that is
// built here but not created; each test writes its own konf.dat where it needs one.
class LoadUpdateSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Konfig is a global record, so it is reset here so that asserts on fields such as StartDir or
    // ProgramDir see only what this test's load wrote.
    Konfig = TKonfig{};
    places_.CurrentDir = dir_.MakeDir("cwd");
    places_.ProgramDir = dir_.MakeDir("prog");
    // Only the path is made; tests that need the data or patch directory create it themselves, or
    // rely on the internet run creating patch.
    dataDir_ = dir_.Path() + "data";
  }
  // konf.dat naming the data directory, in the given directory.
  void Konf(const std::string& directory, const std::string& contents) {
    // The places' directories are used with a trailing separator throughout, so plain
    // concatenation gives the file path.
    WriteFile(directory + "konf.dat", contents);
  }
  // The defaults are edition "jw", messages shown and three parameters, the smallest count that
  // gets past the usage check (counts 0 to 2 fail in the first test).
  bool Load(TUpdateMode mode, const std::string& edition = "jw", bool show = true, int count = 3) {
    // The directories are passed in explicitly, so no test depends on the real working or program
    // directory of the process.
    return LoadUpdateSettingsAt(mode, edition, show, count, places_);
  }

  testkit::TScratchDir dir_;
  // The recorder keeps each message the run would show; Messages holds entries with Text, Type and
  // Buttons, and Texts() gives only the texts.
  testkit::TFrontRecorder front_;
  TSettingsPlaces places_;
  std::string dataDir_;
};

// Under three parameters the load fails in either mode; the mode picks the usage text, and with
// messages off it still fails but records nothing.
TEST_F(LoadUpdateSettingsTest, FewerThanThreeParametersShowUsageOnlyWithMessagesOn) {
  // A valid konf.dat exists, so the failure can come only from the parameter count.
  Konf(places_.CurrentDir, dataDir_ + "\r\n");
  const struct {
    TUpdateMode mode;
    bool show;
    int count;
    std::vector<std::string> messages;
  } cases[] = {
      {TUpdateMode::umInternet, true, 2, {kInternetUsage}},
      {TUpdateMode::umNetwork, true, 0, {kNetworkUsage}},
      {TUpdateMode::umInternet, false, 2, {}},
      {TUpdateMode::umNetwork, false, 1, {}},
  };
  for (const auto& c : cases) {
    // Cleared per case so one case's messages cannot leak into the next.
    front_->Messages.clear();
    EXPECT_FALSE(Load(c.mode, "jw", c.show, c.count));
    EXPECT_EQ(front_->Texts(), c.messages);
  }
}

// The edition is lower-cased before the check and stored in Konfig.Edition even when rejected, and
// the error quotes the lower-cased text; for example "DQV" is stored as "dqv" and accepted, while
// " jw" keeps its blank and fails.
TEST_F(LoadUpdateSettingsTest, EditionIsLowerCasedAndChecked) {
  Konf(places_.CurrentDir, dataDir_ + "\r\n");
  std::filesystem::create_directories(dataDir_ + "/patch");
  // updatex.txt belongs to dqv and updates.txt to jw, as the network test below shows; with both
  // present the network run accepts either edition, so only the edition text decides.
  WriteFile(dataDir_ + "/patch/updatex.txt", "");
  WriteFile(dataDir_ + "/patch/updates.txt", "");
  const struct {
    std::string arg;
    bool accepted;
    std::string edition;
  } cases[] = {
      {"dqv", true, "dqv"}, {"DQV", true, "dqv"},    {"Dqv", true, "dqv"},
      {"jw", true, "jw"},   {"JW", true, "jw"},      {"dqvx", false, "dqvx"},
      {"", false, ""},      {"dqv7", false, "dqv7"}, {" jw", false, " jw"},
  };
  for (const TUpdateMode mode : {TUpdateMode::umInternet, TUpdateMode::umNetwork}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.arg);
      front_->Messages.clear();
      EXPECT_EQ(Load(mode, c.arg), c.accepted);
      EXPECT_EQ(Konfig.Edition, c.edition);
      if (c.accepted) {
        EXPECT_TRUE(front_->Messages.empty());
      } else {
        EXPECT_EQ(front_->Texts(),
                  std::vector<std::string>{"Falscher Parameter bei Version. >" + c.edition +
                                           "< Update nicht möglich.\r"
                                           "Es sind nur /v=dqv oder /v=jw gestattet!"});
      }
    }
  }
}

// The edition is checked before konf.dat is looked for: no konf.dat was written, yet the only
// message is about the edition.
TEST_F(LoadUpdateSettingsTest, WrongEditionIsReportedBeforeMissingKonfDat) {
  EXPECT_FALSE(Load(TUpdateMode::umInternet, "xx"));
  ASSERT_EQ(front_->Messages.size(), 1u);
  // rfind from position 0 can only match at the start, so this is a prefix test on the message.
  EXPECT_EQ(front_->Messages[0].Text.rfind("Falscher Parameter bei Version. >xx<", 0), 0u);
}

// With no konf.dat in either place, the load fails; the message names the program directory first
// and the current directory second.
TEST_F(LoadUpdateSettingsTest, MissingKonfDatNamesBothDirectories) {
  for (const bool show : {true, false}) {
    front_->Messages.clear();
    EXPECT_FALSE(Load(TUpdateMode::umNetwork, "jw", show));
    if (show) {
      ASSERT_EQ(front_->Messages.size(), 1u);
      EXPECT_EQ(front_->Messages[0].Text, "Keine konf.dat im Startverzeichnis " +
                                              places_.ProgramDir + " und in Verzeichnis\r" +
                                              places_.CurrentDir + " gefunden!");
    } else {
      EXPECT_TRUE(front_->Messages.empty());
    }
    // Even after the failure, StartDir is left on the program directory.
    EXPECT_EQ(Konfig.StartDir, places_.ProgramDir);
  }
}

// The current directory's konf.dat is taken first; DataDir is its first line plus one separator,
// CommDir adds "patch" and a separator, and ProgramDir is copied from the places.
TEST_F(LoadUpdateSettingsTest, CurrentDirectoryWinsOverProgramDirectory) {
  Konf(places_.CurrentDir, dataDir_ + "\r\n");
  Konf(places_.ProgramDir, dir_.Path() + "other\r\n");
  ASSERT_TRUE(Load(TUpdateMode::umInternet));
  EXPECT_EQ(Konfig.StartDir, places_.CurrentDir);
  EXPECT_EQ(Konfig.DataDir, dataDir_ + kSep);
  EXPECT_EQ(Konfig.CommDir, dataDir_ + kSep + "patch" + kSep);
  EXPECT_EQ(Konfig.ProgramDir, places_.ProgramDir);

  // Without the current directory's file, the program directory's file is used and StartDir
  // follows it.
  std::filesystem::remove(places_.CurrentDir + "konf.dat");
  ASSERT_TRUE(Load(TUpdateMode::umInternet));
  EXPECT_EQ(Konfig.StartDir, places_.ProgramDir);
  EXPECT_EQ(Konfig.DataDir, dir_.Path() + "other" + kSep);
}

// Only the first line counts; it is trimmed of blanks and tabs at both ends, and a separator is
// added unless it already ends in one, so "d2/" stays "d2/" and never becomes "d2//". The letter
// case is kept.
TEST_F(LoadUpdateSettingsTest, FirstLineIsTrimmedAndGetsOneSeparator) {
  const std::string sep = kSep;
  const struct {
    std::string contents;
    std::string dataDir;  // relative to the scratch directory
  } cases[] = {
      {"  " + dir_.Path() + "d1  \r\nsecond line\r\n", "d1" + sep},
      {"\t" + dir_.Path() + "d2/\n", "d2/"},  // a separator of its own stays
      {dir_.Path() + "d3\r", "d3" + sep},
      {dir_.Path() + "d4", "d4" + sep},
      {dir_.Path() + "Mixed Case\r\n", "Mixed Case" + sep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contents);
    Konf(places_.CurrentDir, c.contents);
    ASSERT_TRUE(Load(TUpdateMode::umInternet));
    EXPECT_EQ(Konfig.DataDir, dir_.Path() + c.dataDir);
    EXPECT_EQ(Konfig.CommDir, dir_.Path() + c.dataDir + "patch" + sep);
    // The internet run creates the communication directory, so it exists after each load.
    EXPECT_TRUE(DirectoryExists(Konfig.CommDir));
  }
}

// A blank first line gives an empty DataDir and the relative CommDir "patch" plus separator,
// created under the process working directory. That directory is switched to the scratch directory
// and restored before any ASSERT, because an ASSERT returns early and would otherwise leave the
// process elsewhere.
TEST_F(LoadUpdateSettingsTest, EmptyFirstLineGivesARelativeCommunicationDirectory) {
  // The data directory on the second line is ignored, since only the first line is read.
  Konf(places_.CurrentDir, "   \r\n" + dataDir_ + "\r\n");
  const std::string saved = std::filesystem::current_path().string();
  std::filesystem::current_path(places_.CurrentDir);
  const bool loaded = Load(TUpdateMode::umInternet);
  std::filesystem::current_path(saved);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(Konfig.DataDir, "");
  EXPECT_EQ(Konfig.CommDir, std::string("patch") + kSep);
  EXPECT_TRUE(DirectoryExists(places_.CurrentDir + "patch"));
}

// An empty file, text that ends at a leading NUL, and an unreadable file all throw runtime_error
// instead of returning false, and nothing is recorded even with messages on.
TEST_F(LoadUpdateSettingsTest, UnreadableOrEmptyKonfDatIsAnErrorForTheRunHandler) {
  Konf(places_.CurrentDir, "");
  EXPECT_THROW(Load(TUpdateMode::umNetwork, "jw", false), std::runtime_error);
  Konf(places_.CurrentDir, std::string("\0data", 5));  // NUL ends the text before any line
  EXPECT_THROW(Load(TUpdateMode::umInternet, "jw", false), std::runtime_error);
  std::filesystem::remove(places_.CurrentDir + "konf.dat");
  const testkit::TUnreadableFile unreadable(places_.CurrentDir + "konf.dat");
  EXPECT_THROW(Load(TUpdateMode::umInternet, "jw", true), std::runtime_error);
  EXPECT_TRUE(front_->Messages.empty());
}

// Neither the data directory nor "deep" exists beforehand, so the patch directory must be made
// with every missing parent.
TEST_F(LoadUpdateSettingsTest, InternetModeCreatesTheCommunicationDirectoryWithParents) {
  Konf(places_.CurrentDir, dataDir_ + "/deep/er\r\n");
  ASSERT_TRUE(Load(TUpdateMode::umInternet));
  EXPECT_TRUE(DirectoryExists(dataDir_ + "/deep/er/patch"));
}

TEST_F(LoadUpdateSettingsTest, InternetModeReportsACommunicationDirectoryItCannotCreate) {
  // A regular file at the data path makes creating data/patch impossible.
  WriteFile(dataDir_, "a file where the data directory should be");
  Konf(places_.CurrentDir, dataDir_ + "\r\n");
  for (const bool show : {true, false}) {
    front_->Messages.clear();
    EXPECT_FALSE(Load(TUpdateMode::umInternet, "jw", show));
    if (show) {
      EXPECT_EQ(front_->Texts(),
                std::vector<std::string>{
                    "Kann Kommunikationsverzeichnis >" + dataDir_ + kSep + "patch" + kSep +
                    "< nicht anlegen.\rHaben Sie genügend Berechtigungen zum anlegen "
                    "eines Verzeichnisses?"});
    } else {
      EXPECT_TRUE(front_->Messages.empty());
    }
  }
  EXPECT_EQ(Konfig.ProgramDir, "");  // set only when everything before succeeded
}

// The network run only checks: first that the directory exists, then that the edition's update
// file is in it, and it never creates the directory.
TEST_F(LoadUpdateSettingsTest, NetworkModeChecksTheCommunicationDirectoryWithoutCreatingIt) {
  Konf(places_.CurrentDir, dataDir_ + "\r\n");
  const std::string commDir = dataDir_ + kSep + "patch" + kSep;
  EXPECT_FALSE(Load(TUpdateMode::umNetwork));
  EXPECT_EQ(front_->Texts(), std::vector<std::string>{
                                 "Das Kommunikationsverzeichnis >" + AsNetworkRunNamesIt(commDir) +
                                 "< existiert nicht.\rEin automatisches Netzupdate ist nicht "
                                 "möglich!"});
  // The failed run left no directory behind.
  EXPECT_FALSE(DirectoryExists(commDir));

  std::filesystem::create_directories(commDir);
  WriteFile(commDir + "updatex.txt", "");  // the other edition's file does not count
  front_->Messages.clear();
  EXPECT_FALSE(Load(TUpdateMode::umNetwork, "jw"));
  EXPECT_EQ(front_->Texts(), std::vector<std::string>{
                                 "Im Kommunikationsverzeichnis >" + AsNetworkRunNamesIt(commDir) +
                                 "< ist keine Updatedatei.\rLesen Sie diese erst aus dem "
                                 "Internet ein. Aktualisierung wird abgebrochen."});
  front_->Messages.clear();
  // dqv's update file is updatex.txt, so the same directory passes for dqv without any message.
  EXPECT_TRUE(Load(TUpdateMode::umNetwork, "dqv"));
  EXPECT_TRUE(front_->Messages.empty());
}

// The network run keeps the letter case of the directory, except where the file system ignores
// case (Windows): there it lower-cases the name.
TEST_F(LoadUpdateSettingsTest, NetworkModeKeepsTheCaseOfTheDirectoryWhereCaseCounts) {
  // The upper-case "Daten" shows whether the network run keeps the case where case counts.
  const std::string data = dir_.Path() + "Daten";
  std::filesystem::create_directories(data + "/patch");
  WriteFile(data + "/patch/updates.txt", "");
  Konf(places_.CurrentDir, data + "\r\n");
  ASSERT_TRUE(Load(TUpdateMode::umNetwork));
  EXPECT_EQ(Konfig.CommDir, AsNetworkRunNamesIt(data + kSep + "patch" + kSep));
}

// 200 plus 100 path characters push the message past 255 bytes, so it is cut there, losing its
// tail and its second line; the expected text is cut the same way.
TEST_F(LoadUpdateSettingsTest, LongMessagesAreCutTo255Bytes) {
  const std::string longDir = dir_.Path() + std::string(200, 'd') + "/" + std::string(100, 'e');
  Konf(places_.CurrentDir, longDir + "\r\n");
  EXPECT_FALSE(Load(TUpdateMode::umNetwork));
  ASSERT_EQ(front_->Messages.size(), 1u);
  EXPECT_EQ(front_->Messages[0].Text,
            ("Das Kommunikationsverzeichnis >" +
             AsNetworkRunNamesIt(longDir + kSep + "patch" + kSep) + "< existiert nicht.")
                .substr(0, 255));
}

// Loading resets the run fields left by an earlier run: the connection flag, patch name, due count
// and proxy.
TEST_F(LoadUpdateSettingsTest, EachRunStartsFromAResetRecord) {
  Konf(places_.CurrentDir, dataDir_ + "\r\n");
  Konfig.InternetConnected = true;
  Konfig.PatchFileName = "left over";
  Konfig.DuePatchCount = 7;
  Konfig.ProxyIP = "stale";
  ASSERT_TRUE(Load(TUpdateMode::umInternet));
  EXPECT_FALSE(Konfig.InternetConnected);
  EXPECT_EQ(Konfig.PatchFileName, "");
  EXPECT_EQ(Konfig.DuePatchCount, 0);
  EXPECT_EQ(Konfig.ProxyIP, "");
}

// The proxy file is read only from the program directory and only by the internet run, from its
// [PROXY] section's ip and port; a network load leaves ProxyIP empty and ProxyPort 0.
TEST_F(LoadUpdateSettingsTest, OnlyTheInternetModeReadsTheProxyFileFromTheProgramDirectory) {
  Konf(places_.CurrentDir, dataDir_ + "\r\n");
  std::filesystem::create_directories(dataDir_ + "/patch");
  WriteFile(dataDir_ + "/patch/updates.txt", "");
  WriteFile(places_.CurrentDir + "proxypar.txt", "[PROXY]\nip=current.dir.proxy\n");
  ASSERT_TRUE(Load(TUpdateMode::umInternet));
  EXPECT_EQ(Konfig.ProxyIP, "");  // not beside the program: not read

  WriteFile(places_.ProgramDir + "proxypar.txt", "[PROXY]\nip=proxy.test\nport=3128\n");
  ASSERT_TRUE(Load(TUpdateMode::umInternet));
  EXPECT_EQ(Konfig.ProxyIP, "proxy.test");
  EXPECT_EQ(Konfig.ProxyPort, 3128);
  ASSERT_TRUE(Load(TUpdateMode::umNetwork));
  EXPECT_EQ(Konfig.ProxyIP, "");
  EXPECT_EQ(Konfig.ProxyPort, 0);
}

// VendorHost reads VANTOR_VENDOR_HOST; when it is unset or empty, VendorHost falls back to a
// non-empty built-in host. The variable's earlier state is put back afterwards.
TEST(VendorHost, EnvironmentOverridesTheBuildDefault) {
  const char* saved = std::getenv("VANTOR_VENDOR_HOST");
  const std::string savedValue = saved ? saved : "";
  testkit::UnsetEnv("VANTOR_VENDOR_HOST");
  const std::string builtIn = VendorHost();
  EXPECT_FALSE(builtIn.empty());
  testkit::SetEnv("VANTOR_VENDOR_HOST", "127.0.0.1:8080");
  EXPECT_EQ(VendorHost(), "127.0.0.1:8080");
  testkit::SetEnv("VANTOR_VENDOR_HOST", "");
  EXPECT_EQ(VendorHost(), builtIn);
  if (saved)
    testkit::SetEnv("VANTOR_VENDOR_HOST", savedValue);
  else
    testkit::UnsetEnv("VANTOR_VENDOR_HOST");
  // The download area is the host followed by the fixed path.
  EXPECT_EQ(ServerBase, VendorHost() + "/download/");
}

// RemoveFile refuses a read-only file and keeps it, deletes it once writing is allowed, reports
// success when the file is already gone, and refuses a directory.
TEST(FileHelpers, RemoveFileRefusesReadOnlyFiles) {
  testkit::TScratchDir dir;
  const std::string file = dir.Make("f");
  WriteFile(file, "x");
  ::chmod(file.c_str(), 0444);
  EXPECT_FALSE(RemoveFile(file));
  EXPECT_TRUE(FileExists(file));
  ::chmod(file.c_str(), 0644);
  EXPECT_TRUE(RemoveFile(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_TRUE(RemoveFile(file));  // nothing left to delete
  // A directory is not removed, so the result is false.
  EXPECT_FALSE(RemoveFile(dir.Path()));
}

}  // namespace
}  // namespace vantor
