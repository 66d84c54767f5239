/*
 * Keeps scheduler work items as blocks in the user's crontab, behind the scheduler, task, trigger
 * and enumerator interfaces. A block is a marker line with the encoded name, then "# vantor-"
 * key/value comment lines, then either one schedule line ("minute hour * * weekdays command") or
 * an end line. TCrontabProgram reads and replaces the whole table by running the crontab program
 * through RunFilter, which feeds its input and gathers its output. Every scheduler call reads the
 * table anew and parses it with ParseCronTable. TCronTask::Save renders the item with
 * RenderCronBlock and splices it in with ReplaceCronBlocks. A task and the triggers it hands out
 * share one TItemState, so trigger edits are seen by the next Save.
 */
#include "platform/scheduler/CronTable.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/process/Process.h"
#include "platform/ui/PropertiesDialog.h"
#include "platform/ui/Ui.h"

// Passed to posix_spawnp so the crontab program gets this process's environment.
extern char** environ;

namespace vantor::scheduler {

namespace {

// The marker also begins with kMetaPrefix, so the loops over key lines must test for it separately
// in order to stop at the next block.
constexpr std::string_view kMarker = "# vantor-job ";
constexpr std::string_view kMetaPrefix = "# vantor-";
constexpr std::string_view kEndKey = "end";  // ends a block that has no schedule line
// Taken from the creating session by NewWorkItem, and left out on Save unless the item runs only
// while its user is logged on.
constexpr const char* kDisplayVariables[] = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"};
// The program's own setting from the environment, carried by every item: a scheduled run must
// reach the same vendor host as the run that created it.
constexpr const char* kSettingVariables[] = {"VANTOR_VENDOR_HOST"};

// Matches the exact name followed by '=': "DISPLAY=" counts (8 characters, with '=' at index 7),
// while "DISPLAYX=1" and "DISPLAY" do not.
bool IsDisplayAssignment(std::string_view assignment) {
  for (const char* var : kDisplayVariables) {
    const std::string_view name(var);
    if (assignment.size() > name.size() && assignment.substr(0, name.size()) == name &&
        assignment[name.size()] == '=')
      return true;
  }
  return false;
}

// ---- values in comment lines ----

std::string Encode(std::string_view value) {
  // Turns control bytes, DEL and '%' itself into uppercase %XX, so a value always stays on one
  // comment line and Decode gives it back. For example, "a%b\n" becomes "a%25b%0A". Bytes of 0x80
  // and above pass unchanged because c is unsigned.
  std::string out;
  for (char ch : value) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '%') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

// Returns -1 for any character that is not a hex digit, so Decode copies such a sequence
// literally.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes Encode. A '%' not followed by two hex digits is kept as it is, so "%4" at the end or
// "%zz" survive unchanged.
std::string Decode(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size()) {
      const int hi = HexValue(value[i + 1]);
      const int lo = HexValue(value[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += value[i];
  }
  return out;
}

// The explicit length of 3 keeps the NUL in the set; built from the literal alone, the view would
// stop at the first NUL. Any of these bytes would split a value across crontab lines.
bool HasLineBreak(std::string_view value) {
  return value.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos;
}

// ---- the schedule line ----

bool ParseNumber(std::string_view text, int low, int high, int& value) {
  // The limit of four digits keeps the int from overflowing. Signs and blanks are refused, and
  // leading zeros are allowed: "07" gives 7, while "60" fails for the minute range 0-59.
  if (text.empty() || text.size() > 4) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= low && value <= high;
}

// "*" gives all days and sets daily; otherwise a list of numbers and ranges 0-7 (7 = Sunday).
bool ParseWeekdays(std::string_view field, uint16_t& mask, bool& daily) {
  daily = false;
  mask = 0;
  if (field == "*") {
    daily = true;
    return true;
  }
  while (!field.empty()) {
    const size_t comma = field.find(',');
    std::string_view item = field.substr(0, comma);
    field = comma == std::string_view::npos ? std::string_view() : field.substr(comma + 1);
    // A range must run upward: "5-1" is refused rather than wrapped around the week.
    int from = 0, to = 0;
    const size_t dash = item.find('-');
    if (dash == std::string_view::npos) {
      if (!ParseNumber(item, 0, 7, from)) return false;
      to = from;
    } else if (!ParseNumber(item.substr(0, dash), 0, 7, from) ||
               !ParseNumber(item.substr(dash + 1), 0, 7, to) || to < from) {
      return false;
    }
    // d % 7 folds 7 onto bit 0, so 0 and 7 both mean Sunday. For example, "1-5,7" sets bits 1 to 5
    // and bit 0, giving mask 0x3F.
    for (int d = from; d <= to; ++d) mask |= static_cast<uint16_t>(1u << (d % 7));
  }
  return mask != 0;
}

// Takes up to `count` fields separated by blanks or tabs, and leaves the rest after the following
// blanks untouched in `rest`. With count 5, "30 7 * * 1 'a'  'b'" gives 30, 7, *, *, 1 and rest
// "'a'  'b'" with its inner spacing kept. Fewer fields come back when the line runs out.
std::vector<std::string_view> Fields(std::string_view line, size_t count, std::string_view& rest) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (fields.size() < count) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    fields.push_back(line.substr(start, i - start));
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  rest = line.substr(i);
  return fields;
}

// The first non-blank character must be a digit or '*'; comment lines, assignment lines and "@"
// forms are refused here.
bool LooksLikeSchedule(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i < line.size() && ((line[i] >= '0' && line[i] <= '9') || line[i] == '*');
}

// The command must equal exactly what CronCommand renders for the item now. Any change to
// CronCommand's output therefore stops existing lines from being recognised, and a hand-edited
// line is never claimed.
bool IsScheduleOf(std::string_view line, const TCronWorkItem& item) {
  if (!LooksLikeSchedule(line)) return false;
  std::string_view command;
  if (Fields(line, 5, command).size() < 5) return false;
  return command == CronCommand(item);
}

// Accepts only "M H * * days"; any day-of-month or month other than "*" gives nullopt. For
// example, "30 7 * * 1-5" gives a weekly trigger with mask 0x3E at 07:30, and "0 0 * * *" gives a
// daily one. The begin date comes from `dates`, which ParseCronTable fills from the begin key.
std::optional<TASK_TRIGGER> ParseSchedule(std::string_view line, const TASK_TRIGGER& dates) {
  std::string_view rest;
  const auto f = Fields(line, 5, rest);
  if (f.size() < 5 || f[2] != "*" || f[3] != "*") return std::nullopt;
  int minute = 0, hour = 0;
  if (!ParseNumber(f[0], 0, 59, minute) || !ParseNumber(f[1], 0, 23, hour)) return std::nullopt;
  uint16_t mask = 0;
  bool daily = false;
  if (!ParseWeekdays(f[4], mask, daily)) return std::nullopt;
  TASK_TRIGGER t = dates;
  t.cbTriggerSize = sizeof(TASK_TRIGGER);
  t.wStartHour = static_cast<uint16_t>(hour);
  t.wStartMinute = static_cast<uint16_t>(minute);
  if (daily) {
    t.TriggerType = TASK_TIME_TRIGGER_DAILY;
    t.Type.Daily.DaysInterval = 1;
  } else {
    t.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
    t.Type.Weekly.WeeksInterval = 1;
    t.Type.Weekly.rgfDaysOfTheWeek = mask;
  }
  return t;
}

// The inverse of ParseSchedule, always writing single days and never ranges. Mask 0x3E at 07:30
// gives "30 7 * * 1,2,3,4,5". Only bits 0 to 6 are looked at.
std::string ScheduleFields(const TASK_TRIGGER& t) {
  std::string days;
  if (t.TriggerType == TASK_TIME_TRIGGER_DAILY) {
    days = "*";
  } else {
    for (int d = 0; d < 7; ++d) {
      if (t.Type.Weekly.rgfDaysOfTheWeek & (1u << d)) {
        if (!days.empty()) days += ',';
        days += static_cast<char>('0' + d);
      }
    }
  }
  return std::to_string(t.wStartMinute) + " " + std::to_string(t.wStartHour) + " * * " + days;
}

// Gregorian leap rule: 2000-02-29 passes, while 1900-02-29 and 2023-02-29 fail. Years outside
// 1601-9999 are refused.
bool ValidDate(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1601 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// The starting trigger for CreateTrigger and for an item without a trigger in EditWorkItem: weekly
// on today's weekday at the current local hour and minute, beginning today. tm_wday counts from 0
// for Sunday, the same bit layout ParseWeekdays uses.
TASK_TRIGGER TodayTrigger() {
  TASK_TRIGGER t{};
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  t.cbTriggerSize = sizeof(TASK_TRIGGER);
  t.wBeginYear = static_cast<uint16_t>(tm.tm_year + 1900);
  t.wBeginMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  t.wBeginDay = static_cast<uint16_t>(tm.tm_mday);
  t.wStartHour = static_cast<uint16_t>(tm.tm_hour);
  t.wStartMinute = static_cast<uint16_t>(tm.tm_min);
  t.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
  t.Type.Weekly.WeeksInterval = 1;
  t.Type.Weekly.rgfDaysOfTheWeek = static_cast<uint16_t>(1u << tm.tm_wday);
  return t;
}

// Letters, digits and underscore, not starting with a digit: "_A1" passes, while "2X" and "A-B"
// fail.
bool ValidEnvironmentName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return !(name[0] >= '0' && name[0] <= '9');
}

// NAME=value with a name the shell takes as an assignment and no line break.
bool UsableAssignment(std::string_view e) {
  // The first '=' splits off the name, so the value may hold further '=': "A=b=c" is usable with
  // name A and value "b=c".
  const size_t eq = e.find('=');
  return eq != std::string_view::npos && ValidEnvironmentName(e.substr(0, eq)) && !HasLineBreak(e);
}

// ---- running the crontab program ----

struct TFilterResult {
  // The errno of pipe creation or the code from posix_spawnp; nonzero means the program never ran.
  int SpawnError = 0;
  // The exit code, or 128 plus the signal number; it stays -1 when the program never ran.
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Runs argv with `input` on its standard input (none when null) and collects its output.
TFilterResult RunFilter(const std::vector<std::string>& argv, const std::string* input) {
  TFilterResult result;
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  auto closeFd = [](int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  };
  // The pipes are close-on-exec, so the child keeps only the dup2 copies on 0, 1 and 2, which dup2
  // leaves inheritable. A child holding its own stdin write end would never see end of input.
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 ||
      ::pipe2(errPipe, O_CLOEXEC) != 0) {
    result.SpawnError = errno;
    for (int* p : {inPipe, outPipe, errPipe}) {
      closeFd(p[0]);
      closeFd(p[1]);
    }
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends at once; otherwise reads from the output pipes would never
  // see end of file after the child exits.
  closeFd(inPipe[0]);
  closeFd(outPipe[1]);
  closeFd(errPipe[1]);
  if (rc != 0) {
    result.SpawnError = rc;
    closeFd(inPipe[1]);
    closeFd(outPipe[0]);
    closeFd(errPipe[0]);
    return result;
  }
  // A program that ends without reading all its input must not kill this process.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);

  size_t written = 0;
  // With no input, stdin is closed at once, so "crontab -l" reads end of input immediately.
  if (!input || input->empty()) closeFd(inPipe[1]);
  char buf[4096];
  // All open ends are polled together, so a child that fills its output pipe before reading its
  // input cannot leave both sides blocked. The loop ends when all three ends are closed.
  while (outPipe[0] >= 0 || errPipe[0] >= 0 || inPipe[1] >= 0) {
    pollfd fds[3];
    int n = 0;
    if (inPipe[1] >= 0) fds[n++] = {inPipe[1], POLLOUT, 0};
    if (outPipe[0] >= 0) fds[n++] = {outPipe[0], POLLIN, 0};
    if (errPipe[0] >= 0) fds[n++] = {errPipe[0], POLLIN, 0};
    // An interrupted poll is retried. Any other poll error leaves the loop, after which the ends
    // are closed and the child is still waited for.
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < n; ++k) {
      if (!fds[k].revents) continue;
      if (fds[k].fd == inPipe[1]) {
        // Partial writes advance `written`. If the child has closed its stdin, write fails with
        // EPIPE instead of raising SIGPIPE, and the end is closed.
        const ssize_t w = ::write(inPipe[1], input->data() + written, input->size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 && errno != EINTR && errno != EAGAIN) closeFd(inPipe[1]);
        if (written >= input->size()) closeFd(inPipe[1]);
      } else {
        // A reference to the member, so closeFd sets it to -1 and the end drops out of the next
        // poll round.
        int& fd = fds[k].fd == outPipe[0] ? outPipe[0] : errPipe[0];
        std::string& sink = fds[k].fd == outPipe[0] ? result.Out : result.Err;
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r > 0) {
          sink.append(buf, static_cast<size_t>(r));
        } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
          closeFd(fd);
        }
      }
    }
  }
  closeFd(inPipe[1]);
  closeFd(outPipe[0]);
  closeFd(errPipe[0]);
  ::sigaction(SIGPIPE, &previous, nullptr);
  int status = 0;
  // Retried on EINTR so the child is reaped before its status is read.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // For example, exit 1 gives 1, and a kill by SIGTERM (15) gives 143.
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Input that was not fully delivered counts as a failure even when the program exited 0: the
  // status becomes 1, while a nonzero status is kept.
  if (input && written < input->size()) result.Status = result.Status ? result.Status : 1;
  return result;
}

// Reads the table with "program -l" and replaces it whole with "program -" fed the new text on
// stdin.
class TCrontabProgram : public ICrontabStore {
 public:
  explicit TCrontabProgram(std::string program) : program_(std::move(program)) {}

  HRESULT Read(std::string& table) override {
    table.clear();
    const TFilterResult r = RunFilter({program_, "-l"}, nullptr);
    // "no crontab for USER": the user has no table yet.
    if (!r.SpawnError && r.Status != 0 && r.Err.find("no crontab") != std::string::npos) {
      // An absent table is a success with an empty table and a last store error of 0; it is
      // recognised only by "no crontab" in the standard error text.
      SetLastStoreError(0);
      return S_OK;
    }
    const HRESULT hr = Outcome(r);
    // The table is filled only on S_OK; on failure it stays empty from the clear above.
    if (hr == S_OK) table = r.Out;
    return hr;
  }

  HRESULT Write(const std::string& table) override {
    // The exit status decides the result. Input that was not fully written fails even when the
    // program exited 0.
    return Outcome(RunFilter({program_, "-"}, &table));
  }

 private:
  // A program that cannot be started gives SCHED_E_SERVICE_NOT_INSTALLED, one that reports a
  // failure E_FAIL; the system's error number or the exit status is kept as the last error.
  static HRESULT Outcome(const TFilterResult& r) {
    if (r.SpawnError) {
      SetLastStoreError(static_cast<uint32_t>(r.SpawnError));
      return SCHED_E_SERVICE_NOT_INSTALLED;
    }
    SetLastStoreError(static_cast<uint32_t>(r.Status));
    return r.Status == 0 ? S_OK : E_FAIL;
  }

  std::string program_;
};

// ---- the scheduler objects ----

struct TItemState {
  // One holder shared by a TCronTask and every TCronTrigger it creates, so trigger edits reach the
  // task's next Save.
  TCronWorkItem Item;
};

// Changes only the in-memory item; nothing reaches the table until the owning task is saved.
class TCronTrigger : public ITaskTrigger {
 public:
  explicit TCronTrigger(std::shared_ptr<TItemState> state) : state_(std::move(state)) {}
  HRESULT SetTrigger(const TASK_TRIGGER& trigger) override {
    // Only triggers that CheckCronTrigger accepts, the forms one schedule line can hold, are kept;
    // a rejected one leaves the old trigger in place.
    const HRESULT hr = CheckCronTrigger(trigger);
    if (hr != S_OK) return hr;
    state_->Item.Trigger = trigger;
    return S_OK;
  }
  HRESULT GetTrigger(TASK_TRIGGER& trigger) override {
    if (!state_->Item.Trigger) return SCHED_E_TRIGGER_NOT_FOUND;
    trigger = *state_->Item.Trigger;
    return S_OK;
  }

 private:
  std::shared_ptr<TItemState> state_;
};

class TCronTask : public ITask,
                  public IPersistFile,
                  public std::enable_shared_from_this<TCronTask> {
 public:
  // Each task gets fresh state holding its own copy of the item, so two tasks activated under the
  // same name do not see each other's edits.
  TCronTask(std::shared_ptr<ICrontabStore> store, TCronWorkItem item)
      : store_(std::move(store)), state_(std::make_shared<TItemState>()) {
    state_->Item = std::move(item);
  }

  HRESULT CreateTrigger(uint16_t& newIndex, std::shared_ptr<ITaskTrigger>& trigger) override {
    trigger.reset();
    // One schedule line per work item: a second trigger has no place.
    if (state_->Item.Trigger) return E_FAIL;
    // The new trigger starts as TodayTrigger, a form CheckCronTrigger accepts. The index is always
    // 0 because there is only one slot.
    state_->Item.Trigger = TodayTrigger();
    newIndex = 0;
    trigger = std::make_shared<TCronTrigger>(state_);
    return S_OK;
  }
  HRESULT GetTrigger(uint16_t index, std::shared_ptr<ITaskTrigger>& trigger) override {
    trigger.reset();
    // Index 0 is the only trigger there can be.
    if (index != 0 || !state_->Item.Trigger) return SCHED_E_TRIGGER_NOT_FOUND;
    trigger = std::make_shared<TCronTrigger>(state_);
    return S_OK;
  }
  HRESULT SetComment(const std::u16string& comment) override {
    return SetText(state_->Item.Comment, comment);
  }
  // Flags are read by SetAccountInformation and by Save, so TASK_FLAG_RUN_ONLY_IF_LOGGED_ON must
  // be set before an account is given without a password.
  HRESULT SetFlags(uint32_t flags) override {
    state_->Item.Flags = flags;
    return S_OK;
  }
  HRESULT SetAccountInformation(const std::u16string& account,
                                const std::u16string* password) override {
    // The account is written only to the "account" comment line; it takes no part in the command.
    const std::string name = Utf16ToUtf8(account);
    if (name.empty() || HasLineBreak(name)) return E_INVALIDARG;
    // cron runs the table's entries as its owner: a password has no use, and none is
    // stored.  Without a password the item must be one that runs only while its user is
    // logged on.
    if (!password && !(state_->Item.Flags & TASK_FLAG_RUN_ONLY_IF_LOGGED_ON)) return E_ACCESSDENIED;
    state_->Item.Account = name;
    return S_OK;
  }
  HRESULT EditWorkItem(const ui::TWindowRef* parent, uint32_t /*reserved*/) override {
    ui::TWorkItemProperties props;
    props.Name = state_->Item.Name;
    // With no trigger yet, the dialog is prefilled from TodayTrigger. A daily trigger is shown as
    // all days (kAllDays).
    const TASK_TRIGGER current = state_->Item.Trigger ? *state_->Item.Trigger : TodayTrigger();
    props.Days = current.TriggerType == TASK_TIME_TRIGGER_DAILY
                     ? kAllDays
                     : current.Type.Weekly.rgfDaysOfTheWeek;
    props.Hour = current.wStartHour;
    props.Minute = current.wStartMinute;
    // A cancelled dialog returns S_OK and changes nothing.
    if (!ui::Front().ShowWorkItemProperties(parent, props)) return S_OK;
    // The begin date is kept from the current trigger. The result is always weekly, even when
    // every day is chosen.
    TASK_TRIGGER changed = current;
    changed.cbTriggerSize = sizeof(TASK_TRIGGER);
    changed.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
    // The union is cleared before the weekly fields are set, so nothing left over from daily
    // fields remains.
    changed.Type = {};
    changed.Type.Weekly.WeeksInterval = 1;
    changed.Type.Weekly.rgfDaysOfTheWeek = props.Days;
    changed.wStartHour = static_cast<uint16_t>(props.Hour);
    changed.wStartMinute = static_cast<uint16_t>(props.Minute);
    const HRESULT hr = CheckCronTrigger(changed);
    if (hr != S_OK) return hr;
    const auto previous = state_->Item.Trigger;
    state_->Item.Trigger = changed;
    // Saved at once. On failure the previous trigger is restored, so memory matches what the table
    // holds.
    const HRESULT saved = Save(nullptr, true);
    if (saved != S_OK) state_->Item.Trigger = previous;
    return saved;
  }
  HRESULT QueryPersistFile(std::shared_ptr<IPersistFile>& persist) override {
    // shared_from_this needs the task to be owned by a shared_ptr, as it is for every task this
    // file creates with make_shared.
    persist = shared_from_this();
    return S_OK;
  }
  HRESULT SetApplicationName(const std::u16string& application) override {
    return SetText(state_->Item.Application, application);
  }
  HRESULT SetWorkingDirectory(const std::u16string& directory) override {
    return SetText(state_->Item.WorkingDirectory, directory);
  }
  HRESULT SetParameters(const std::u16string& parameters) override {
    return SetText(state_->Item.Parameters, parameters);
  }

  HRESULT Save(const std::u16string* fileName, bool /*remember*/) override {
    if (fileName) return E_NOTIMPL;  // work items live only in the table, under their name
    // Works on a copy, so removing display variables below leaves the in-memory item untouched.
    TCronWorkItem item = state_->Item;
    if (item.Application.empty()) return SCHED_E_TASK_NOT_READY;
    // An account must be set first, with SetAccountInformation.
    if (!item.Account) return SCHED_E_ACCOUNT_INFORMATION_NOT_SET;
    // Unless the item runs only while its user is logged on, display variables are left out of the
    // stored block.
    if (!(item.Flags & TASK_FLAG_RUN_ONLY_IF_LOGGED_ON))
      std::erase_if(item.Environment, [](const std::string& e) { return IsDisplayAssignment(e); });
    const std::string block = RenderCronBlock(item);
    // Empty only when a text field holds a line break.
    if (block.empty()) return E_INVALIDARG;
    std::string table;
    // Reads the current table, replaces every block of this name with the new one (or appends it
    // when none exists), then writes the whole table.
    HRESULT hr = store_->Read(table);
    if (hr != S_OK) return hr;
    hr = store_->Write(ReplaceCronBlocks(ParseCronTable(table), item.Name, block));
    return hr;
  }

 private:
  // Converts to UTF-8 and refuses line breaks and NUL, leaving the field unchanged on refusal.
  static HRESULT SetText(std::string& field, const std::u16string& value) {
    std::string text = Utf16ToUtf8(value);
    if (HasLineBreak(text)) return E_INVALIDARG;
    field = std::move(text);
    return S_OK;
  }

  std::shared_ptr<ICrontabStore> store_;
  std::shared_ptr<TItemState> state_;
};

class TCronEnum : public IEnumWorkItems {
 public:
  // Holds the names as they were at Enum time; later table changes are not seen.
  explicit TCronEnum(std::vector<std::string> names) : names_(std::move(names)) {}
  HRESULT Next(uint32_t celt, std::vector<std::u16string>& names, uint32_t& fetched) override {
    names.clear();
    fetched = 0;
    while (fetched < celt && pos_ < names_.size()) {
      names.push_back(Utf8ToUtf16(names_[pos_++]));
      ++fetched;
    }
    // S_FALSE whenever fewer than celt names were returned, including none at the end.
    return fetched == celt ? S_OK : S_FALSE;
  }

 private:
  std::vector<std::string> names_;
  size_t pos_ = 0;
};

class TCronScheduler : public ITaskScheduler {
 public:
  explicit TCronScheduler(std::shared_ptr<ICrontabStore> store) : store_(std::move(store)) {}

  HRESULT Enum(std::shared_ptr<IEnumWorkItems>& enumerator) override {
    enumerator.reset();
    std::string table;
    const HRESULT hr = store_->Read(table);
    if (hr != S_OK) return hr;
    std::vector<std::string> names;
    // Names come in table order; a name stored in several blocks appears once per block.
    for (const auto& b : ParseCronTable(table).Blocks) names.push_back(b.Item.Name);
    enumerator = std::make_shared<TCronEnum>(std::move(names));
    return S_OK;
  }

  HRESULT Delete(const std::u16string& name) override {
    const std::string n = Utf16ToUtf8(name);
    std::string table;
    HRESULT hr = store_->Read(table);
    if (hr != S_OK) return hr;
    const TCronTable parsed = ParseCronTable(table);
    bool found = false;
    for (const auto& b : parsed.Blocks) found = found || b.Item.Name == n;
    if (!found) return E_FILE_NOT_FOUND;
    // An empty block removes every block of that name without placing anything.
    return store_->Write(ReplaceCronBlocks(parsed, n, ""));
  }

  HRESULT NewWorkItem(const std::u16string& name, std::shared_ptr<ITask>& task) override {
    task.reset();
    TCronWorkItem item;
    item.Name = Utf16ToUtf8(name);
    // Nothing is written here; the item appears in the table only after its task is saved.
    if (item.Name.empty() || HasLineBreak(item.Name)) return E_INVALIDARG;
    // The session that creates the item lends it its display and the program's setting.
    auto carry = [&item](const char* var) {
      const char* value = std::getenv(var);
      // Unset, empty, and line-broken values are skipped.
      if (value && *value && !HasLineBreak(value))
        item.Environment.push_back(std::string(var) + "=" + value);
    };
    for (const char* var : kDisplayVariables) carry(var);
    for (const char* var : kSettingVariables) carry(var);
    task = std::make_shared<TCronTask>(store_, std::move(item));
    return S_OK;
  }

  HRESULT Activate(const std::u16string& name, std::shared_ptr<ITask>& task) override {
    task.reset();
    const std::string n = Utf16ToUtf8(name);
    std::string table;
    const HRESULT hr = store_->Read(table);
    if (hr != S_OK) return hr;
    // The first block with the name wins.
    for (const auto& b : ParseCronTable(table).Blocks) {
      if (b.Item.Name == n) {
        task = std::make_shared<TCronTask>(store_, b.Item);
        return S_OK;
      }
    }
    return E_FILE_NOT_FOUND;
  }

 private:
  std::shared_ptr<ICrontabStore> store_;
};

// Strips only the trailing '\n'; a '\r' before it stays part of the content.
std::string_view Content(const std::string& line) {
  std::string_view v = line;
  if (!v.empty() && v.back() == '\n') v.remove_suffix(1);
  return v;
}

// A comment line whose key is "end" (whatever follows it): the end of a block.
bool IsEndLine(std::string_view line) {
  // "# vantor-end" and "# vantor-end anything" are end lines; "# vantor-ending" is not.
  if (line.substr(0, kMetaPrefix.size()) != kMetaPrefix) return false;
  const std::string_view body = line.substr(kMetaPrefix.size());
  return body.substr(0, body.find(' ')) == kEndKey;
}

}  // namespace

std::string CrontabProgramFromEnvironment() {
  // A non-empty VANTOR_CRONTAB names the program; otherwise "crontab" is looked up on PATH by
  // posix_spawnp.
  const char* p = std::getenv("VANTOR_CRONTAB");
  return p && *p ? std::string(p) : std::string("crontab");
}

std::shared_ptr<ICrontabStore> CreateCrontabProgramStore(const std::string& program) {
  return std::make_shared<TCrontabProgram>(program);
}

std::shared_ptr<ITaskScheduler> CreateCronTaskScheduler(std::shared_ptr<ICrontabStore> store) {
  return std::make_shared<TCronScheduler>(std::move(store));
}

std::shared_ptr<ITaskScheduler> CreateCronTaskScheduler(const std::string& crontabProgram) {
  return CreateCronTaskScheduler(CreateCrontabProgramStore(crontabProgram));
}

std::string QuoteForCron(std::string_view value) {
  // Wraps the value in single quotes; an embedded quote closes them, adds an escaped quote and
  // reopens them. "it's" gives 'it'\''s', and "50%" gives '50'\%''.
  std::string out = "'";
  for (char c : value) {
    if (c == '\'') {
      out += "'\\''";
    } else if (c == '%') {
      // Outside the quotes: cron turns "\%" into "%", which the shell then takes literally.
      // The character before the backslash is always the closing quote, so no backslash of
      // the value can pair with it.
      out += "'\\%'";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

std::string CronCommand(const TCronWorkItem& item) {
  // For directory "/tmp", environment DISPLAY=:0, application "/bin/x" and parameters "a b", this
  // gives cd '/tmp' && DISPLAY=':0' '/bin/x' 'a' 'b'. The assignments apply to the program only,
  // not to cd, and unusable entries are skipped silently.
  std::string command;
  if (!item.WorkingDirectory.empty()) {
    // "cd -" would mean the previous directory: a name that starts with "-" is made plainly
    // relative.
    const std::string dir =
        item.WorkingDirectory[0] == '-' ? "./" + item.WorkingDirectory : item.WorkingDirectory;
    command += "cd " + QuoteForCron(dir) + " && ";
  }
  for (const auto& e : item.Environment) {
    if (!UsableAssignment(e)) continue;
    const size_t eq = e.find('=');
    command += e.substr(0, eq) + "=" + QuoteForCron(std::string_view(e).substr(eq + 1)) + " ";
  }
  command += QuoteForCron(item.Application);
  // Parameters are split into arguments by process::SplitCommandLine, and each one is quoted on
  // its own.
  for (const auto& arg : process::SplitCommandLine(item.Parameters))
    command += " " + QuoteForCron(arg);
  return command;
}

std::string RenderCronBlock(const TCronWorkItem& item) {
  // An empty result means refusal. Account and environment are not checked here: the account is
  // encoded, and environment entries are filtered by UsableAssignment below.
  for (const std::string* v :
       {&item.Name, &item.Comment, &item.Application, &item.WorkingDirectory, &item.Parameters})
    if (HasLineBreak(*v)) return {};
  std::string block;
  auto meta = [&](const char* key, std::string_view value) {
    block += std::string(kMetaPrefix) + key + " " + Encode(value) + "\n";
  };
  block += std::string(kMarker) + Encode(item.Name) + "\n";
  meta("comment", item.Comment);
  char flags[16];
  // Flags 0x2000 are written as "0x00002000"; ParseCronTable reads them back with strtoul base 0,
  // which honours the 0x prefix.
  std::snprintf(flags, sizeof flags, "0x%08X", item.Flags);
  meta("flags", flags);
  if (item.Account) meta("account", *item.Account);
  if (item.Trigger) {
    char date[32];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", item.Trigger->wBeginYear,
                  item.Trigger->wBeginMonth, item.Trigger->wBeginDay);
    // The begin date is stored only with a trigger, since the schedule line cannot hold it.
    meta("begin", date);
  }
  meta("application", item.Application);
  meta("directory", item.WorkingDirectory);
  meta("parameters", item.Parameters);
  for (const auto& e : item.Environment)
    if (UsableAssignment(e)) meta("env", e);
  if (item.Trigger) {
    block += ScheduleFields(*item.Trigger) + " " + CronCommand(item) + "\n";
  } else {
    // Without a schedule line the block needs an end of its own, or the lines after it
    // would read as part of it.
    block += std::string(kMetaPrefix) + std::string(kEndKey) + "\n";
  }
  return block;
}

TCronTable ParseCronTable(const std::string& table) {
  TCronTable t;
  size_t pos = 0;
  // Each line keeps its '\n', so joining Lines gives back the table byte for byte; the last line
  // may lack one.
  while (pos < table.size()) {
    const size_t nl = table.find('\n', pos);
    const size_t end = nl == std::string::npos ? table.size() : nl + 1;
    t.Lines.push_back(table.substr(pos, end - pos));
    pos = end;
  }
  for (size_t i = 0; i < t.Lines.size(); ++i) {
    const std::string_view line = Content(t.Lines[i]);
    // A block starts only at a marker line; every other line is the user's own and is left alone.
    if (line.substr(0, kMarker.size()) != kMarker) continue;
    TCronBlock b;
    b.FirstLine = i;
    b.Item.Name = Decode(line.substr(kMarker.size()));
    TASK_TRIGGER dates{};
    size_t j = i + 1;
    bool ended = false;
    for (; j < t.Lines.size(); ++j) {
      const std::string_view meta = Content(t.Lines[j]);
      // Key lines run until the first line without the prefix or the next marker. Unknown keys are
      // skipped, and a key with no value gives an empty value.
      if (meta.substr(0, kMetaPrefix.size()) != kMetaPrefix ||
          meta.substr(0, kMarker.size()) == kMarker)
        break;
      const std::string_view body = meta.substr(kMetaPrefix.size());
      const size_t blank = body.find(' ');
      const std::string_view key = body.substr(0, blank);
      const std::string value =
          blank == std::string_view::npos ? "" : Decode(body.substr(blank + 1));
      if (key == kEndKey) {
        ended = true;
        ++j;
        break;
      }
      if (key == "comment") {
        b.Item.Comment = value;
      } else if (key == "flags") {
        b.Item.Flags = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
      } else if (key == "account") {
        b.Item.Account = value;
      } else if (key == "begin") {
        unsigned y = 0, m = 0, d = 0;
        // A malformed or impossible date is ignored, leaving the begin date at zero.
        if (std::sscanf(value.c_str(), "%4u-%2u-%2u", &y, &m, &d) == 3 &&
            ValidDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d))) {
          dates.wBeginYear = static_cast<uint16_t>(y);
          dates.wBeginMonth = static_cast<uint16_t>(m);
          dates.wBeginDay = static_cast<uint16_t>(d);
        }
      } else if (key == "application") {
        b.Item.Application = value;
      } else if (key == "directory") {
        b.Item.WorkingDirectory = value;
      } else if (key == "parameters") {
        b.Item.Parameters = value;
      } else if (key == "env") {
        if (UsableAssignment(value)) b.Item.Environment.push_back(value);
      }
    }
    // For now the block ends at its last key line or its end line, or at the marker itself when
    // nothing follows it.
    b.LastLine = j - 1;
    // The line after the comment lines is the item's schedule only when it runs exactly the
    // item's command; anything else is a line of the user's own and is never taken (an item
    // whose schedule line was lost is damaged: it has no trigger and is rewritten whole when it
    // is stored again).
    if (!ended && j < t.Lines.size() && IsScheduleOf(Content(t.Lines[j]), b.Item)) {
      // The schedule line belongs to the block even when ParseSchedule refuses its fields, which
      // leaves the item without a trigger.
      b.LastLine = j;
      b.Item.Trigger = ParseSchedule(Content(t.Lines[j]), dates);
    }
    // Skips the block's lines so they are not scanned again as a start.
    i = b.LastLine;
    t.Blocks.push_back(std::move(b));
  }
  return t;
}

std::string ReplaceCronBlocks(const TCronTable& table, const std::string& name,
                              const std::string& block) {
  // A block that ends without a schedule line or an end line (an older or damaged one) would
  // take in whatever line comes to stand after it once a block between them goes; such a
  // block that stays gets its end line, so every line keeps its meaning.
  std::vector<bool> removed(table.Lines.size(), false), closeAfter(table.Lines.size(), false);
  // The new block goes where the first removed block stood; when none of that name exists, it is
  // appended at the end.
  size_t firstRemoved = table.Lines.size();
  for (const auto& b : table.Blocks) {
    if (b.Item.Name == name) {
      // Every block of the name is removed, so duplicates collapse into the single new block.
      for (size_t i = b.FirstLine; i <= b.LastLine; ++i) removed[i] = true;
      firstRemoved = std::min(firstRemoved, b.FirstLine);
      continue;
    }
    const std::string_view last = Content(table.Lines[b.LastLine]);
    // Marks a kept block whose last line is a key line other than an end line, that is, one with
    // neither a schedule line nor an end line.
    if (last.substr(0, kMetaPrefix.size()) == kMetaPrefix && !IsEndLine(last))
      closeAfter[b.LastLine] = true;
  }
  std::string out;
  auto newLine = [&out] {
    // Starts a new line when the last line had no '\n', so added text is not glued onto it.
    if (!out.empty() && out.back() != '\n') out += '\n';
  };
  bool placed = false;
  auto place = [&] {
    // An empty block means deletion; otherwise the block is placed exactly once.
    if (placed || block.empty()) return;
    newLine();
    out += block;
    placed = true;
  };
  for (size_t i = 0; i < table.Lines.size(); ++i) {
    if (i == firstRemoved) place();
    if (removed[i]) continue;
    out += table.Lines[i];
    if (closeAfter[i]) {
      newLine();
      out += std::string(kMetaPrefix) + std::string(kEndKey) + "\n";
    }
  }
  place();
  return out;
}

HRESULT CheckCronTrigger(const TASK_TRIGGER& t) {
  // Accepts only what a schedule line and a begin line can hold. The size field must match, the
  // hour must be 0-23 and the minute 0-59, and the begin date must be valid.
  if (t.cbTriggerSize != sizeof(TASK_TRIGGER)) return E_INVALIDARG;
  if (t.wStartHour > 23 || t.wStartMinute > 59) return E_INVALIDARG;
  if (!ValidDate(t.wBeginYear, t.wBeginMonth, t.wBeginDay)) return E_INVALIDARG;
  // No end date, duration, repetition, flags or random delay, since cron has nothing to hold them.
  if (t.wEndYear || t.wEndMonth || t.wEndDay || t.MinutesDuration || t.MinutesInterval ||
      t.rgFlags || t.wRandomMinutesInterval)
    return E_INVALIDARG;
  switch (t.TriggerType) {
    case TASK_TIME_TRIGGER_DAILY:
      // Daily only every single day; weekly only every single week, with at least one day and no
      // bits outside kAllDays.
      return t.Type.Daily.DaysInterval == 1 ? S_OK : E_INVALIDARG;
    case TASK_TIME_TRIGGER_WEEKLY:
      if (t.Type.Weekly.WeeksInterval != 1) return E_INVALIDARG;
      if (t.Type.Weekly.rgfDaysOfTheWeek == 0 || (t.Type.Weekly.rgfDaysOfTheWeek & ~kAllDays))
        return E_INVALIDARG;
      return S_OK;
    default:
      return E_INVALIDARG;
  }
}

}  // namespace vantor::scheduler
