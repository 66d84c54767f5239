// The platform's files on Windows: wide names, 64-bit positions, the commit-or-discard output
// file over an existing or read-only file, file times from local times, file sizes, the path
// rules and when two paths name one file.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/sys/FileStream.h"
#include "platform/sys/FileUtil.h"
#include "platform/sys/Files.h"
#include "platform/sys/OutputFile.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TextFile.h"
#include "platform/sys/win32/WinText.h"

namespace vantor::sys {
namespace {

using win32::Narrow;
using win32::Widen;

// A fresh directory under the temporary directory, removed with its files at the end.
class TScratch {
 public:
  // The name joins the process id with a counter shared by every TScratch, so two scratch
  // directories in one run or in two test processes get different paths; TempDirectory() is joined
  // with no separator added.
  TScratch() {
    path_ = TempDirectory() + "vzwin-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(counter_++);
    ::CreateDirectoryW(Widen(path_).c_str(), nullptr);
  }
  // Runs when the test's scope ends, including after a failed ASSERT returns early, so every file
  // a test made goes with the directory.
  ~TScratch() { Remove(Widen(path_)); }
  // Joins with a backslash; the name may itself hold further separators, as in "Out\\vantor.nfo".
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
  const std::string& Path() const { return path_; }

 private:
  // Removes the tree depth first: the attributes of each entry are reset to normal before it is
  // deleted, so read-only files such as the one from ReadOnlyFilesAndDirectoriesAreNotReplaced go
  // too, and the directory itself is removed last, once it is empty.
  static void Remove(const std::wstring& dir) {
    WIN32_FIND_DATAW found;
    const HANDLE h = ::FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        // Without this skip the recursion would enter the directory itself and its parent.
        if (name == L"." || name == L"..") continue;
        const std::wstring path = dir + L"\\" + name;
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        // The directory bit comes from the find data read before the attributes were reset, so it
        // still tells subdirectories from files.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          Remove(path);
        else
          ::DeleteFileW(path.c_str());
      } while (::FindNextFileW(h, &found));
      ::FindClose(h);
    }
    ::RemoveDirectoryW(dir.c_str());
  }
  std::string path_;
  static inline int counter_ = 0;
};

// The buffer is sized from the stream's Size(); an empty file gives an empty string and a read of
// 0 bytes.
std::string ReadAll(const std::string& path) {
  TFileStream in(path, TFileStream::Mode::fmOpenRead);
  std::string data(static_cast<size_t>(in.Size()), '\0');
  in.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  return data;
}

// Writes all of data, then commits; without the Commit() call the destructor would discard the
// output, as the next test shows.
void Commit(const std::string& target, const std::string& data) {
  TOutputFile out(target);
  out.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  out.Commit();
}

TEST(WinFiles, NamesOutsideTheAnsiCodePageAreCreatedAsGiven) {
  TScratch dir;
  // Each name holds characters outside the ANSI code page, so they come through only if the wide
  // calls carry the whole name.
  for (const std::string name : {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"
                                 "BOX.DAT",                          // ╔═╗BOX.DAT
                                 "\xCE\xA9mega.txt",                 // Ωmega.txt
                                 "\xE6\x9D\xB1\xE4\xBA\xAC.txt"}) {  // 東京.txt
    SCOPED_TRACE(name);
    Commit(dir / name,
           "data\r\n\x1A"
           "after");
    // Binary both ways: CR LF and Ctrl-Z come back unchanged.
    EXPECT_EQ(ReadAll(dir / name),
              "data\r\n\x1A"
              "after");
    // The lookup by exact name returns the name as stored; narrowing it back to UTF-8 and
    // comparing shows that no character was replaced on the way to the disk.
    WIN32_FIND_DATAW found;
    const HANDLE h = ::FindFirstFileW(Widen(dir / name).c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ::FindClose(h);
    EXPECT_EQ(Narrow(found.cFileName), name);
  }
}

TEST(WinFiles, CommitReplacesAnOlderFileAndDiscardLeavesItAlone) {
  TScratch dir;
  const std::string target = dir / "member.txt";
  Commit(target, "old");
  // The second commit lands on an existing file and must replace it whole, not append to it.
  Commit(target, "new contents");
  EXPECT_EQ(ReadAll(target), "new contents");
  {
    TOutputFile out(target);
    out.WriteBuffer("partial", 7);
  }  // destroyed without Commit
  {
    TOutputFile out(target);
    out.WriteBuffer("partial", 7);
    // Marking the uncommitted output read-only must not keep it: it is still discarded when
    // destroyed.
    ASSERT_TRUE(out.SetReadOnly(true));
  }  // a read-only member that fails is removed as well
  EXPECT_EQ(ReadAll(target), "new contents");
  // Nothing but the target is left in the directory.
  WIN32_FIND_DATAW found;
  // Counts only entries that are not directories, so "." and ".." are left out; a count of 1 means
  // no temporary file of the discarded outputs is left behind.
  int files = 0;
  const HANDLE h = ::FindFirstFileW(Widen(dir / "*").c_str(), &found);
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
  } while (::FindNextFileW(h, &found));
  ::FindClose(h);
  EXPECT_EQ(files, 1);
}

TEST(WinFiles, ReadOnlyFilesAndDirectoriesAreNotReplaced) {
  TScratch dir;
  const std::string target = dir / "locked.txt";
  {
    TOutputFile out(target);
    out.WriteBuffer("keep", 4);
    // The attribute is set before Commit and must carry over to the committed target, as the check
    // below reads back.
    ASSERT_TRUE(out.SetReadOnly(true));
    out.Commit();
  }
  const DWORD attributes = ::GetFileAttributesW(Widen(target).c_str());
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
  // The refusal comes at construction, before anything is written, so the read-only target keeps
  // "keep".
  EXPECT_THROW(TOutputFile{target}, EFCreateError);
  EXPECT_FALSE(RemoveFile(target));
  EXPECT_EQ(ReadAll(target), "keep");
  // A directory as the target is refused with the same exception.
  EXPECT_THROW(TOutputFile{dir.Path()}, EFCreateError);
}

TEST(WinFiles, PositionsBeyondFourGigabytes) {
  TScratch dir;
  TFileStream file(dir / "big.bin", TFileStream::Mode::fmCreate);
  // 2^32 + 5 = 4294967301; a position cut to 32 bits would wrap to 5.
  const int64_t beyond = (int64_t{1} << 32) + 5;
  EXPECT_EQ(file.Seek(beyond, TSeekOrigin::soBeginning), beyond);
  file.WriteBuffer("x", 1);
  // Writing one byte at that position extends the file to 4294967302 bytes.
  EXPECT_EQ(file.Size(), beyond + 1);
  // One byte back from the end is the 'x' just written, at 4294967301.
  EXPECT_EQ(file.Seek(-1, TSeekOrigin::soEnd), beyond);
  char c = 0;
  file.ReadBuffer(&c, 1);
  EXPECT_EQ(c, 'x');
}

TEST(WinFiles, FileTimeIsTheGivenLocalTime) {
  TScratch dir;
  const std::string target = dir / "dated.txt";
  TLocalTime when;
  when.Year = 2009;
  when.Month = 7;
  when.Day = 14;
  when.Hour = 10;
  when.Minute = 30;
  when.Second = 58;
  {
    TOutputFile out(target);
    out.WriteBuffer("x", 1);
    ASSERT_TRUE(out.SetTime(when));
    // The fields go in order year, month and so on, so month is 0; the call fails and the 2009
    // time set before stays, as the checks below show.
    EXPECT_FALSE(out.SetTime({1980, 0, 0, 0, 0, 0}));  // month 0
    out.Commit();
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(::GetFileAttributesExW(Widen(target).c_str(), GetFileExInfoStandard, &data));
  // The file keeps its time in UTC; converting it back with the current time zone must give the
  // local fields that were set.
  SYSTEMTIME utc, local;
  ::FileTimeToSystemTime(&data.ftLastWriteTime, &utc);
  ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  EXPECT_EQ(local.wYear, 2009);
  EXPECT_EQ(local.wMonth, 7);
  EXPECT_EQ(local.wDay, 14);
  EXPECT_EQ(local.wHour, 10);
  EXPECT_EQ(local.wMinute, 30);
  EXPECT_EQ(local.wSecond, 58);
}

TEST(WinFiles, DirectoriesAreCreatedLevelByLevel) {
  TScratch dir;
  // Mixes backslashes and forward slashes and ends in a level with a non-ASCII letter.
  const std::string deep = dir.Path() +
                           "\\a/b\\\xC3\xBC"
                           "ber";
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  // A tree that already exists counts as success.
  EXPECT_TRUE(ForceDirectories(deep));  // already there
  Commit(dir / "plain", "x");
  // "plain" is a file, so the level under it cannot be made.
  EXPECT_FALSE(ForceDirectories(dir.Path() + "\\plain\\sub"));  // a file is in the way
}

// The shared text files are in the ANSI code page (windows-1252 here): names that it holds
// keep every letter, others get "?" for what it lacks, and reading gives UTF-8 back.
TEST(WinTextFiles, TextsCrossInTheAnsiCodePage) {
  // Stops the test on any other code page, since the expected bytes below are windows-1252.
  ASSERT_EQ(::GetACP(), 1252u) << "the cases below are windows-1252 bytes";
  const struct {
    std::string text, bytes;
  } cases[] = {
      {"Grüße.txt",
       "Gr\xFC\xDF"
       "e.txt"},
      {"MüLLER.TXT extracted 01.02.2024\r\n", "M\xFCLLER.TXT extracted 01.02.2024\r\n"},
      {"Ωmega ╔═╗.txt", "?mega ???.txt"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sys::TextForFile(c.text), c.bytes) << c.text;
    // Only cases without a replacement are read back, since a character turned into "?" cannot
    // return.
    if (c.bytes.find('?') == std::string::npos) {
      EXPECT_EQ(sys::TextFromFile(c.bytes), c.text);
    }
  }
  // Every byte reads as some character: the euro sign and a byte the code page leaves open.
  EXPECT_EQ(sys::TextFromFile("\x80"), "€");
  // 0x81 has no letter in windows-1252, yet reading it must still give some character.
  EXPECT_EQ(sys::TextFromFile("\x81").empty(), false);
}

// "C:x.zip" is relative to the drive's current directory and "\\dir\\x.zip" to the current drive,
// so neither is full; only a bare root such as "C:\\" keeps its trailing separator as a directory
// part.
TEST(WinPaths, FullPathsAndDirectoryParts) {
  struct Case {
    const char* path;
    bool full;
    const char* directory;
  } cases[] = {
      {"C:\\dir\\x.zip", true, "C:\\dir"},
      {"Z:/work/x.zip", true, "Z:/work"},
      {"C:\\x.zip", true, "C:\\"},
      {"\\\\server\\share\\x.zip", true, "\\\\server\\share"},
      {"C:x.zip", false, "C:"},
      {"\\dir\\x.zip", false, "\\dir"},
      {"/work/x.zip", false, "/work"},
      {"x.zip", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsFullPath(c.path), c.full);
    EXPECT_EQ(DirectoryOf(c.path), c.directory);
  }
  const std::string program = ProgramFile();
  EXPECT_TRUE(IsFullPath(program)) << program;
  EXPECT_TRUE(FileExists(program));
  EXPECT_TRUE(DirectoryExists(TempDirectory()));
}

TEST(WinFiles, RegularFileSizeOfFilesOnly) {
  TScratch dir;
  // 70000 bytes is more than 16 bits hold.
  Commit(dir / "\xCE\xA9mega.zip", std::string(70000, 'x'));
  Commit(dir / "empty.zip", "");
  ::CreateDirectoryW(Widen(dir / "folder.zip").c_str(), nullptr);
  EXPECT_EQ(RegularFileSize(dir / "\xCE\xA9mega.zip"), 70000);
  EXPECT_EQ(RegularFileSize(dir / "empty.zip"), 0);
  // A directory gives no size, like a missing path, while an empty file gives 0, so empty and
  // absent stay apart.
  EXPECT_EQ(RegularFileSize(dir / "folder.zip"), std::nullopt);
  EXPECT_EQ(RegularFileSize(dir / "missing.zip"), std::nullopt);
}

TEST(WinPaths, SameFileIgnoresLetterCaseAndDotParts) {
  TScratch dir;
  ::CreateDirectoryW(Widen(dir / "Out").c_str(), nullptr);
  ::CreateDirectoryW(Widen(dir / "other").c_str(), nullptr);
  // Only this one file exists; the third case names a file that does not exist yet and must still
  // match.
  Commit(dir / "Out\\vantor.nfo", "log");
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {dir / "Out\\vantor.nfo", dir / "out/VANTOR.NFO", true},
      {dir / "other\\..\\Out\\.\\vantor.nfo", dir / "Out\\vantor.nfo", true},
      {dir / "Out\\new\\\xCE\xA9.txt", dir / "OUT\\new\\\xCE\xA9.txt", true},
      {dir / "other\\vantor.nfo", dir / "Out\\vantor.nfo", false},
      {dir / "Out\\vantor.nf", dir / "Out\\vantor.nfo", false},
      {dir / "Out\\vantor.nfo", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " | " << c.b;
}

}  // namespace
}  // namespace vantor::sys
