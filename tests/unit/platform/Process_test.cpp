// Command-line splitting by the Windows rules, quoting, and the program start itself.
#include "platform/process/Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>

#include "support/UpdateTestKit.h"

namespace vantor::process {
namespace {

using Args = std::vector<std::string>;

TEST(SplitCommandLine, WindowsRules) {
  const struct {
    std::string line;
    Args args;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  a   b  ", {"a", "b"}},
      {R"("C:\Prog Files\Support.exe" "d:\daten\patch\p.exe")",
       {R"(C:\Prog Files\Support.exe)", R"(d:\daten\patch\p.exe)"}},
      {R"("/opt/my prog/Support.exe" "/data/pa tch/p.exe")",
       {"/opt/my prog/Support.exe", "/data/pa tch/p.exe"}},
      {R"(a"b c"d)", {"ab cd"}},  // quotes inside an argument group
      {R"("" x)", {"", "x"}},     // an empty quoted argument counts
      {R"(a "")", {"a", ""}},
      {R"(a\b\\c)", {R"(a\b\\c)"}},  // backslashes not before a quote: literal
      {R"(a\\)", {R"(a\\)"}},
      {R"(a\"b)", {R"(a"b)"}},           // 1 backslash + quote: literal quote
      {R"(a\\"b c")", {R"(a\b c)"}},     // 2 backslashes + quote: one, quote toggles
      {R"(a\\\"b)", {R"(a\"b)"}},        // 3: one backslash and a literal quote
      {R"(a\\\\"b c")", {R"(a\\b c)"}},  // 4: two, quote toggles
      {R"("a\"b" c)", {R"(a"b)", "c"}},
      {R"("C:\dir\\" next)", {R"(C:\dir\)", "next"}},
      {R"("unterminated arg)", {"unterminated arg"}},
      {"x\"\ty\"", {"x\ty"}},  // a tab inside quotes is kept
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(QuoteArgument, SplitsBackUnchanged) {
  const std::string arguments[] = {
      "",       "plain",   "with blank",           R"(C:\Prog\x.exe)", R"(dir\)", R"(dir\\)",
      R"(a"b)", R"(a\"b)", R"(\\srv\share\p.exe)", "tab\there",        R"(""")"};
  for (const std::string& argument : arguments) {
    const std::string quoted = QuoteArgument(argument);
    EXPECT_EQ(SplitCommandLine(quoted + " next"), (Args{argument, "next"})) << quoted;
  }
  EXPECT_EQ(QuoteArgument("/opt/prog/Support.exe"), "\"/opt/prog/Support.exe\"");
}

// A shell script in a scratch directory.
std::string Script(const testkit::TScratchDir& dir, const std::string& name,
                   const std::string& body) {
  const std::string path = dir.Path() + name;
  testkit::WriteFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(Run, WaitsAndPassesTheArgumentsWithoutAShell) {
  testkit::TScratchDir dir;
  const std::string out = dir.Path() + "args.txt";
  const std::string prog =
      Script(dir, "rec ord.sh",
             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + "'\nexit 3\n");
  const TRunResult result =
      process::Run(QuoteArgument(prog) + " \"one two\" $HOME ';' '|' \"\" end", true, 0);
  ASSERT_TRUE(result.Started);
  EXPECT_EQ(result.ExitCode, 3);
  EXPECT_EQ(testkit::ReadFile(out), "one two\n$HOME\n';'\n'|'\n\nend\n");
}

TEST(Run, StartsInANewSession) {
  testkit::TScratchDir dir;
  const std::string out = dir.Path() + "stat.txt";
  // Fields 1 and 6 of /proc/PID/stat: process id and session id.
  const std::string prog = Script(dir, "s.sh", "cut -d' ' -f1,6 /proc/$$/stat > '" + out + "'\n");
  ASSERT_TRUE(process::Run(QuoteArgument(prog), true, 0).Started);
  std::istringstream fields(testkit::ReadFile(out));
  long pid = 0, session = 0;
  fields >> pid >> session;
  EXPECT_GT(pid, 0);
  EXPECT_EQ(session, pid);
  EXPECT_NE(session, static_cast<long>(::getsid(0)));
}

TEST(Run, OnlyTheStandardStreamsAreInherited) {
  testkit::TScratchDir dir;
  const std::string out = dir.Path() + "fds.txt";
  // A descriptor without close-on-exec, as a library might leave one open.
  const int fd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::dup2(fd, 57), 57);
  const std::string prog =
      Script(dir, "fds.sh",
             "if [ -e /proc/$$/fd/57 ]; then echo open; else echo closed; fi > '" + out + "'\n");
  ASSERT_TRUE(process::Run(QuoteArgument(prog), true, 0).Started);
  ::close(57);
  ::close(fd);
  EXPECT_EQ(testkit::ReadFile(out), "closed\n");
}

// Whatever the window mode, the started program gets /dev/null for its standard streams: a
// caller that reads our output through a pipe must not wait for it.
TEST(Run, TheStandardStreamsAreDevNullInEveryMode) {
  testkit::TScratchDir dir;
  const std::string out = dir.Path() + "fd.txt";
  const std::string prog = Script(
      dir, "fd.sh",
      "a=$(readlink /proc/$$/fd/0); b=$(readlink /proc/$$/fd/1); c=$(readlink /proc/$$/fd/2)\n"
      "printf '%s\\n' \"$a\" \"$b\" \"$c\" > '" +
          out + "'\n");
  // Our own standard streams are pipes while the program starts, as under a caller that reads.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  for (int mode : {0, 1, 2, 5}) {
    SCOPED_TRACE(mode);
    int saved[3];
    for (int n = 0; n < 3; ++n) {
      saved[n] = ::dup(n);
      ::dup2(pipeFds[n == 0 ? 0 : 1], n);
    }
    const bool started = process::Run(QuoteArgument(prog), true, mode).Started;
    for (int n = 0; n < 3; ++n) {
      ::dup2(saved[n], n);
      ::close(saved[n]);
    }
    ASSERT_TRUE(started);
    EXPECT_EQ(testkit::ReadFile(out), "/dev/null\n/dev/null\n/dev/null\n");
  }
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST(Run, FailedStartsReportTheReason) {
  testkit::TScratchDir dir;
  TRunResult missing =
      process::Run(QuoteArgument(dir.Path() + "nothing here.exe") + " x", false, 0);
  EXPECT_FALSE(missing.Started);
  EXPECT_EQ(missing.Error, ENOENT);

  const std::string notExecutable = dir.Path() + "data.exe";
  testkit::WriteFile(notExecutable, "#!/bin/sh\n");
  ::chmod(notExecutable.c_str(), 0644);
  TRunResult refused = process::Run(QuoteArgument(notExecutable), false, 0);
  EXPECT_FALSE(refused.Started);
  EXPECT_EQ(refused.Error, EACCES);

  EXPECT_FALSE(process::Run("", false, 0).Started);
  EXPECT_FALSE(process::Run("\"\" arg", false, 0).Started);
}

TEST(Run, ProgramWithoutDirectoryIsLookedUpInPath) {
  const TRunResult result = process::Run("sh -c \"exit 4\"", true, 3);
  ASSERT_TRUE(result.Started);
  EXPECT_EQ(result.ExitCode, 4);
}

// Input and both outputs far beyond a pipe's buffer, in both orders of reading and writing:
// neither side may block the other.
TEST(RunPiped, MovesLargeStreamsBothWays) {
  std::string input;
  for (int i = 0; input.size() < 300000; ++i) input += "line " + std::to_string(i) + "\n";
  const struct {
    const char* script;
    bool echoed;  // standard output gets the input back
  } cases[] = {
      {"cat; cat >&2 </dev/null; exit 0", true},
      {"head -c 200000 /dev/zero >&2; cat", true},                       // writes before it reads
      {"cat >/dev/null; head -c 200000 /dev/zero | tr '\\0' e", false},  // reads first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const TPipedRun r = RunPiped({"sh", "-c", c.script}, &input);
    EXPECT_EQ(r.SpawnError, 0);
    EXPECT_EQ(r.Status, 0);
    if (c.echoed) {
      EXPECT_EQ(r.Out, input);
    }
  }
}

TEST(RunPiped, StatusErrorsAndLostInput) {
  const std::string input(200000, 'x');
  const struct {
    std::vector<std::string> argv;
    const std::string* input;
    int spawnError, status;
    std::string out, err;
  } cases[] = {
      {{"sh", "-c", "echo out; echo err >&2; exit 3"}, nullptr, 0, 3, "out\n", "err\n"},
      {{"sh", "-c", "kill -TERM $$"}, nullptr, 0, 128 + SIGTERM, "", ""},
      // Ends at once, reporting success, while most of the input was never read.
      {{"true"}, &input, 0, 1, "", ""},
      {{"sh", "-c", "exit 5"}, &input, 0, 5, "", ""},
      {{"/no/such/program", "-l"}, nullptr, ENOENT, -1, "", ""},
      {{}, nullptr, ENOENT, -1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv.empty() ? "(none)" : c.argv.back());
    const TPipedRun r = RunPiped(c.argv, c.input);
    EXPECT_EQ(r.SpawnError, c.spawnError);
    EXPECT_EQ(r.Status, c.status);
    EXPECT_EQ(r.Out, c.out);
    EXPECT_EQ(r.Err, c.err);
  }
}

}  // namespace
}  // namespace vantor::process
