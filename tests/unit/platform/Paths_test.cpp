// When a file created at one path would replace the file at another: the same name in the
// same directory, with the directory's links and dot parts resolved, the name's own link not.
#include "platform/sys/Paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/UpdateTestKit.h"

namespace vantor::sys {
namespace {

TEST(SameFile, SameNameInTheSameResolvedDirectory) {
  testkit::TScratchDir dir;
  const std::string out = dir.MakeDir("out");
  dir.MakeDir("other");
  testkit::WriteFile(out + "vantor.nfo", "log");
  ASSERT_EQ(::symlink(out.c_str(), (dir.Path() + "linked").c_str()), 0);
  ASSERT_EQ(::symlink((out + "vantor.nfo").c_str(), (out + "alias.nfo").c_str()), 0);
  struct Case {
    std::string A, B;
    bool Same;
  };
  const Case cases[] = {
      {out + "vantor.nfo", out + "vantor.nfo", true},
      {out + "./vantor.nfo", out + "vantor.nfo", true},
      {dir.Path() + "other/../out/vantor.nfo", out + "vantor.nfo", true},
      {dir.Path() + "linked/vantor.nfo", out + "vantor.nfo", true},  // the directory's link
      {out + "new/member.txt", out + "./new/member.txt", true},      // not there yet
      {out + "alias.nfo", out + "vantor.nfo", false},  // a link at the place is replaced
      {out + "VANTOR.NFO", out + "vantor.nfo", false},
      {dir.Path() + "other/vantor.nfo", out + "vantor.nfo", false},
      {out + "vantor.nfo", "", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameFile(c.A, c.B), c.Same) << c.A << " | " << c.B;
    EXPECT_EQ(SameFile(c.B, c.A), c.Same) << c.B << " | " << c.A;
  }
}

}  // namespace
}  // namespace vantor::sys
