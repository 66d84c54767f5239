// The archive base: mask matching, output paths, the name index and the sorting of member
// errors into classes.
#include "unzip/VzArcTyp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/sys/FileUtil.h"
#include "platform/sys/Paths.h"
#include "support/ArchiveKit.h"
#include "unzip/VzExcept.h"

namespace vantor {
namespace {

using test::WriteFileBytes;
using testkit::TScratchDir;

TEST(VzWildcardMatch, Patterns) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"README", "*.*", true},  // "*.*" takes names without a dot too
      {"A.TXT", "*.*", true},   {"A.TXT", "*", true},
      {"", "*.*", false},       {"", "*", false},
      {"", "", true},           {"A", "", false},
      {"A.TXT", "*.TXT", true}, {"A.TXT.BAK", "*.TXT", false},
      {"A.TXT", "?.TXT", true}, {"AB.TXT", "?.TXT", false},
      {"AXXB", "A*B", true},    {"AXXBC", "A*B", false},
      {"ABAB", "*AB", true},    {"MISSISSIPPI", "M*SS*P?", true},
      {"ABC", "A**C", true},    {"ABC", "ABC*", true},
      {"AB", "ABC", false},     {"A.B.C", "*.C", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VzWildcardMatch(c.name, c.pattern), c.match) << c.name << " / " << c.pattern;
}

TEST(VzMatchesMask, MaskParts) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"a.txt", "*.*", true},
      {"docs/sub/leaf.txt", "*.*", true},  // directories of the member do not matter
      {"docs/", "*.*", false},             // a directory entry has no file name part
      {"docs\\", "*.*", false},
      {"readme", "*.*", true},
      {"Data.TXT", "*.txt", true},  // a-z compare without case
      {"data.txt", "*.bin; *.TXT", true},
      {"data.txt", "*.bin;*.doc", false},
      {"data.txt", " data.txt ", true},
      {"docs/a.txt", "docs/*.txt", true},
      {"docs/a.txt", "docs\\*.txt", true},
      {"other/a.txt", "docs/*.txt", false},
      {"a.txt", "docs/*.txt", false},
      {"docs/sub/a.txt", "docs/*/*.txt", true},
      {"docs/a.txt", "C:docs\\*.txt", true},  // a drive prefix is ignored
      {"docs/a.txt", "\\\\server\\share\\docs\\*.txt", true},
      {"a.txt", "", false},  // the empty exclusion mask matches nothing
      {"", "*.*", false},
      {"\xC3\xA4.txt", "*.TXT", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VzMatchesMask(c.name, c.mask), c.match) << c.name << " / " << c.mask;
}

TEST(ConfirmOutputPath, PlacesMembersInsideTheBase) {
  TScratchDir dir;
  const std::string base = dir.Dir();
  struct Case {
    const char* name;
    TVzExtractOptions options;
    const char* relative;
  } cases[] = {
      {"a/x.txt", {}, "x.txt"},
      {"b\\x.txt", {}, "x.txt"},
      {"..\\..\\x.txt", {}, "x.txt"},
      {"C:x.txt", {}, "x.txt"},
      {"/etc/passwd", {}, "passwd"},
      {"a/b/x.txt", {eoRestorePath, eoCreateDirs}, "a/b/x.txt"},
      {"a\\b\\y.txt", {eoRestorePath, eoCreateDirs}, "a/b/y.txt"},
      // Never out of the base: root, drive, "." and ".." parts are dropped.
      {"../../escape.txt", {eoRestorePath, eoCreateDirs}, "escape.txt"},
      {"/abs/z.txt", {eoRestorePath, eoCreateDirs}, "abs/z.txt"},
      {"C:\\win\\w.txt", {eoRestorePath, eoCreateDirs}, "win/w.txt"},
      {"a/./../b/v.txt", {eoRestorePath, eoCreateDirs}, "a/b/v.txt"},
  };
  // The path comes back in the platform's form: its separator between the base and the
  // member's directories.
  const char separator = sys::DirectorySeparator();
  for (const Case& c : cases) {
    std::string name = c.name;
    EXPECT_TRUE(ConfirmOutputPath(base, name, c.options, {})) << c.name;
    std::string relative = c.relative;
    std::replace(relative.begin(), relative.end(), '/', separator);
    EXPECT_EQ(name, base + separator + relative) << c.name;
  }
  EXPECT_TRUE(sys::DirectoryExists(dir / "a/b"));
  EXPECT_FALSE(sys::DirectoryExists(dir / "a/b/../../../escape.txt"));
}

TEST(ConfirmOutputPath, Failures) {
  TScratchDir dir;
  std::string name = "sub/x.txt";
  // The directory must exist unless eoCreateDirs may make it.
  try {
    ConfirmOutputPath(dir.Dir(), name, {eoRestorePath}, {});
    FAIL();
  } catch (const EVzException& e) {
    EXPECT_EQ(e.ErrorCode, 19);
  }
  name = "x.txt";
  EXPECT_THROW(ConfirmOutputPath(dir / "missing", name, {}, {}), EVzNoSuchDirectory);
  // Names that leave nothing to write.
  for (const char* bad : {"docs/", "..", "a/.", ""}) {
    name = bad;
    EXPECT_THROW(ConfirmOutputPath(dir.Dir(), name, {}, {}), EFCreateError) << bad;
    name = bad;
    EXPECT_THROW(ConfirmOutputPath(dir.Dir(), name, {eoRestorePath, eoCreateDirs}, {}),
                 EFCreateError)
        << bad;
  }
}

TEST(ConfirmOutputPath, AsksBeforeReplacingAnExistingFile) {
  TScratchDir dir;
  WriteFileBytes(dir / "x.txt", "old");
  int asked = 0;
  std::string name = "x.txt";
  EXPECT_FALSE(ConfirmOutputPath(dir.Dir(), name, {}, [&](std::string& path, bool& confirm) {
    ++asked;
    EXPECT_EQ(path, dir.Dir() + sys::DirectorySeparator() + "x.txt");
    confirm = false;
  }));
  EXPECT_EQ(name, "x.txt");  // not confirmed: unchanged
  EXPECT_TRUE(ConfirmOutputPath(dir.Dir(), name, {}, [&](std::string& path, bool&) {
    ++asked;
    path = dir / "renamed.txt";
  }));
  EXPECT_EQ(name, dir / "renamed.txt");
  name = "new.txt";
  TVzOutputPathMemo memo;
  EXPECT_TRUE(ConfirmOutputPath(
      dir.Dir(), name, {}, [&](std::string&, bool&) { ++asked; }, &memo));
  EXPECT_EQ(asked, 2);  // not asked for a file that does not exist
  EXPECT_TRUE(memo.TargetMissing);
  name = "x.txt";
  EXPECT_TRUE(ConfirmOutputPath(
      dir.Dir(), name, {}, [&](std::string&, bool&) { ++asked; }, &memo));
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(memo.TargetMissing);
}

class NamedItem : public TVzArchiveItem {
 public:
  explicit NamedItem(std::string name) { fileName_ = std::move(name); }
  int64_t CompressedSize() const override { return 0; }
  int64_t UncompressedSize() const override { return 0; }
  sys::TLocalTime FileTime() const override { return {}; }
};

TEST(TVzArchiveList, FindsNamesWithoutCaseInTheirOrder) {
  TVzArchiveList list;
  for (const char* n : {"a/x.txt", "B/X.TXT", "b/x.txt", "readme"})
    list.Add(std::make_unique<NamedItem>(n));
  EXPECT_EQ(list.IndexOf("A/X.TXT"), 0);
  EXPECT_EQ(list.IndexOf("b/x.txt"), 1);  // the first of two names that differ by case
  EXPECT_EQ(list.IndexOf("README"), 3);
  EXPECT_EQ(list.IndexOf("x.txt"), -1);
  EXPECT_EQ(list[1].DiskFileName(), "B\\X.TXT");
  EXPECT_EQ(TVzArchiveList::Hash("abc"), TVzArchiveList::Hash("ABC"));
  // The hash folds the top four bits back in: long names stay within the buckets.
  EXPECT_LT(TVzArchiveList::Hash(std::string(300, 'z')), 1021u);
  EXPECT_EQ(TVzArchiveList::Hash("A"), 65u);
  EXPECT_EQ(TVzArchiveList::Hash("AB"), (65u * 16 + 66) % 1021);
  list.Clear();
  EXPECT_EQ(list.IndexOf("readme"), -1);
  // Chains start afresh after Clear; many members of one name keep the first one found.
  for (int i = 0; i < 3000; ++i) list.Add(std::make_unique<NamedItem>(i % 2 ? "same" : "SAME"));
  list.Add(std::make_unique<NamedItem>("last"));
  EXPECT_EQ(list.IndexOf("Same"), 0);
  EXPECT_EQ(list.IndexOf("LAST"), 3000);
}

TEST(VzClassifyError, ClassesAndCodes) {
  struct Case {
    std::exception_ptr error;
    TVzErrorClass errorClass;
    int code;
    const char* text;
  } cases[] = {
      {std::make_exception_ptr(EVzZipBadCRC()), ecArchive, 23, "Failed CRC Check"},
      {std::make_exception_ptr(EVzInflateError("Inflate error, x")), ecArchive, 0,
       "Inflate error, x"},
      {std::make_exception_ptr(EInOutError("No space left on device", 28)), ecInOutError, 28,
       "No space left on device"},
      {std::make_exception_ptr(EFCreateError("Cannot create file")), ecFileCreateError, 0,
       "Cannot create file"},
      {std::make_exception_ptr(EFOpenError("Cannot open file")), ecFileOpenError, 0,
       "Cannot open file"},
      {std::make_exception_ptr(EWriteError("Stream write error")), ecFilerError, 0,
       "Stream write error"},
      {std::make_exception_ptr(std::runtime_error("other")), ecOther, 0, "other"},
      {std::make_exception_ptr(42), ecOther, 0, "Unknown error"},
  };
  for (const Case& c : cases) {
    TVzErrorClass errorClass = ecCabError;
    int code = -1;
    std::string text;
    VzClassifyError(c.error, errorClass, code, text);
    EXPECT_EQ(errorClass, c.errorClass) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace
}  // namespace vantor
