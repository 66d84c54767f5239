// Whether standard input is a terminal: only a terminal counts, not a file, a pipe or
// /dev/null (as under cron).
#include "platform/sys/Console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "support/UpdateTestKit.h"

namespace vantor::sys {
namespace {

// Standard input on the given descriptor for the life of the object.
class TInputFrom {
 public:
  explicit TInputFrom(int fd) : saved_(::dup(STDIN_FILENO)) { ::dup2(fd, STDIN_FILENO); }
  ~TInputFrom() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  TInputFrom(const TInputFrom&) = delete;
  TInputFrom& operator=(const TInputFrom&) = delete;

 private:
  int saved_;
};

TEST(InputIsTerminal, OnlyATerminalCounts) {
  testkit::TScratchDir dir;
  testkit::WriteFile(dir.Path() + "answers.txt", "ja\n");
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  struct Case {
    const char* Name;
    int Fd;
    bool Terminal;
  };
  const Case cases[] = {
      {"/dev/null", ::open("/dev/null", O_RDONLY), false},
      {"a file", ::open((dir.Path() + "answers.txt").c_str(), O_RDONLY), false},
      {"a pipe", pipeEnds[0], false},
      {"a terminal", ::open(::ptsname(master), O_RDWR | O_NOCTTY), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_GE(c.Fd, 0);
    {
      const TInputFrom input(c.Fd);
      EXPECT_EQ(InputIsTerminal(), c.Terminal);
    }
    ::close(c.Fd);
  }
  ::close(pipeEnds[1]);
  ::close(master);
}

}  // namespace
}  // namespace vantor::sys
