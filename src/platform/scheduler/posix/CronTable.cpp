#include "platform/scheduler/posix/CronTable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/process/Process.h"
#include "platform/sys/AsciiText.h"

namespace vantor::scheduler {

namespace {

constexpr std::string_view kMarker = "# vantor-job ";
constexpr std::string_view kMetaPrefix = "# vantor-";
constexpr std::string_view kEndKey = "end";  // ends a block that has no schedule line

// ---- values in comment lines ----

std::string Encode(std::string_view value) {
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

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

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

bool ValidDate(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1601 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool ValidEnvironmentName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return !(name[0] >= '0' && name[0] <= '9');
}

// NAME=value with a name the shell takes as an assignment and no line break.
bool UsableAssignment(std::string_view e) {
  const size_t eq = e.find('=');
  return eq != std::string_view::npos && ValidEnvironmentName(e.substr(0, eq)) && !HasLineBreak(e);
}

// ---- the comment lines of a block ----

// What a block's comment lines fill in while it is read: the item, and the begin date that the
// schedule line's trigger takes.
struct TBlockReading {
  TCronWorkItem& Item;
  TASK_TRIGGER& Dates;
};

// One key of the comment lines: how its values come from an item (none, one or several, each
// written as a line "# vantor-KEY VALUE" in this order) and how a value read goes back.
struct TCronKey {
  std::string_view Name;
  std::vector<std::string> (*Write)(const TCronWorkItem& item);
  void (*Read)(TBlockReading& block, const std::string& value);
};

std::string FlagsText(uint32_t flags) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", flags);
  return text;
}

std::string DateText(const TASK_TRIGGER& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", t.wBeginYear, t.wBeginMonth, t.wBeginDay);
  return text;
}

void ReadDate(TBlockReading& block, const std::string& value) {
  unsigned y = 0, m = 0, d = 0;
  if (std::sscanf(value.c_str(), "%4u-%2u-%2u", &y, &m, &d) == 3 &&
      ValidDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d))) {
    block.Dates.wBeginYear = static_cast<uint16_t>(y);
    block.Dates.wBeginMonth = static_cast<uint16_t>(m);
    block.Dates.wBeginDay = static_cast<uint16_t>(d);
  }
}

const TCronKey kCronKeys[] = {
    {"comment", [](const TCronWorkItem& item) { return std::vector{item.Comment}; },
     [](TBlockReading& b, const std::string& v) { b.Item.Comment = v; }},
    {"flags", [](const TCronWorkItem& item) { return std::vector{FlagsText(item.Flags)}; },
     [](TBlockReading& b, const std::string& v) {
       b.Item.Flags = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
     }},
    {"account",
     [](const TCronWorkItem& item) {
       return item.Account ? std::vector{*item.Account} : std::vector<std::string>{};
     },
     [](TBlockReading& b, const std::string& v) { b.Item.Account = v; }},
    {"begin",
     [](const TCronWorkItem& item) {
       return item.Trigger ? std::vector{DateText(*item.Trigger)} : std::vector<std::string>{};
     },
     ReadDate},
    {"application", [](const TCronWorkItem& item) { return std::vector{item.Application}; },
     [](TBlockReading& b, const std::string& v) { b.Item.Application = v; }},
    {"directory", [](const TCronWorkItem& item) { return std::vector{item.WorkingDirectory}; },
     [](TBlockReading& b, const std::string& v) { b.Item.WorkingDirectory = v; }},
    {"parameters", [](const TCronWorkItem& item) { return std::vector{item.Parameters}; },
     [](TBlockReading& b, const std::string& v) { b.Item.Parameters = v; }},
    {"env",
     [](const TCronWorkItem& item) {
       std::vector<std::string> usable;
       for (const auto& e : item.Environment)
         if (UsableAssignment(e)) usable.push_back(e);
       return usable;
     },
     [](TBlockReading& b, const std::string& v) {
       if (UsableAssignment(v)) b.Item.Environment.push_back(v);
     }},
};

const TCronKey* FindKey(std::string_view name) {
  for (const TCronKey& key : kCronKeys)
    if (key.Name == name) return &key;
  return nullptr;
}

// ---- the schedule line ----

bool ParseNumber(std::string_view text, int low, int high, int& value) {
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
    int from = 0, to = 0;
    const size_t dash = item.find('-');
    if (dash == std::string_view::npos) {
      if (!ParseNumber(item, 0, 7, from)) return false;
      to = from;
    } else if (!ParseNumber(item.substr(0, dash), 0, 7, from) ||
               !ParseNumber(item.substr(dash + 1), 0, 7, to) || to < from) {
      return false;
    }
    for (int d = from; d <= to; ++d) mask |= static_cast<uint16_t>(1u << (d % 7));
  }
  return mask != 0;
}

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

bool LooksLikeSchedule(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i < line.size() && ((line[i] >= '0' && line[i] <= '9') || line[i] == '*');
}

bool IsScheduleOf(std::string_view line, const TCronWorkItem& item) {
  if (!LooksLikeSchedule(line)) return false;
  std::string_view command;
  if (Fields(line, 5, command).size() < 5) return false;
  return command == CronCommand(item);
}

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

// ---- lines ----

std::string_view Content(const std::string& line) {
  std::string_view v = line;
  if (!v.empty() && v.back() == '\n') v.remove_suffix(1);
  return v;
}

// A comment line whose key is "end" (whatever follows it): the end of a block.
bool IsEndLine(std::string_view line) {
  if (line.substr(0, kMetaPrefix.size()) != kMetaPrefix) return false;
  const std::string_view body = line.substr(kMetaPrefix.size());
  return body.substr(0, body.find(' ')) == kEndKey;
}

std::string EndLine() {
  return std::string(kMetaPrefix) + std::string(kEndKey) + "\n";
}

}  // namespace

bool HasLineBreak(std::string_view value) {
  return value.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos;
}

std::string QuoteForCron(std::string_view value) {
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
  for (const auto& arg : process::SplitCommandLine(item.Parameters))
    command += " " + QuoteForCron(arg);
  return command;
}

std::string RenderCronBlock(const TCronWorkItem& item) {
  for (const std::string* v :
       {&item.Name, &item.Comment, &item.Application, &item.WorkingDirectory, &item.Parameters})
    if (HasLineBreak(*v)) return {};
  std::string block = std::string(kMarker) + Encode(item.Name) + "\n";
  for (const TCronKey& key : kCronKeys)
    for (const std::string& value : key.Write(item))
      block += std::string(kMetaPrefix) + std::string(key.Name) + " " + Encode(value) + "\n";
  if (item.Trigger) {
    block += ScheduleFields(*item.Trigger) + " " + CronCommand(item) + "\n";
  } else {
    // Without a schedule line the block needs an end of its own, or the lines after it
    // would read as part of it.
    block += EndLine();
  }
  return block;
}

TCronTable ParseCronTable(const std::string& table) {
  TCronTable t;
  // cron ends lines at LF only: a CR before it belongs to the line and stays with it.
  for (const sys::TTextLine& line : sys::SplitLines(table, "\n"))
    t.Lines.push_back(std::string(line.Text) + std::string(line.End));
  for (size_t i = 0; i < t.Lines.size(); ++i) {
    const std::string_view line = Content(t.Lines[i]);
    if (line.substr(0, kMarker.size()) != kMarker) continue;
    TCronBlock b;
    b.FirstLine = i;
    b.Item.Name = Decode(line.substr(kMarker.size()));
    TASK_TRIGGER dates{};
    TBlockReading reading{b.Item, dates};
    size_t j = i + 1;
    bool ended = false;
    for (; j < t.Lines.size(); ++j) {
      const std::string_view meta = Content(t.Lines[j]);
      if (meta.substr(0, kMetaPrefix.size()) != kMetaPrefix ||
          meta.substr(0, kMarker.size()) == kMarker)
        break;
      const std::string_view body = meta.substr(kMetaPrefix.size());
      const size_t blank = body.find(' ');
      const std::string_view name = body.substr(0, blank);
      if (name == kEndKey) {
        ended = true;
        ++j;
        break;
      }
      // A key this program does not know stays part of the block and is dropped when the
      // block is written again.
      if (const TCronKey* key = FindKey(name))
        key->Read(reading,
                  blank == std::string_view::npos ? std::string() : Decode(body.substr(blank + 1)));
    }
    b.LastLine = j - 1;
    // The line after the comment lines is the item's schedule only when it runs exactly the
    // item's command; anything else is a line of the user's own and is never taken (an item
    // whose schedule line was lost is damaged: it has no trigger and is rewritten whole when it
    // is stored again).
    if (!ended && j < t.Lines.size() && IsScheduleOf(Content(t.Lines[j]), b.Item)) {
      b.LastLine = j;
      b.Item.Trigger = ParseSchedule(Content(t.Lines[j]), dates);
    }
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
  size_t firstRemoved = table.Lines.size();
  for (const auto& b : table.Blocks) {
    if (b.Item.Name == name) {
      for (size_t i = b.FirstLine; i <= b.LastLine; ++i) removed[i] = true;
      firstRemoved = std::min(firstRemoved, b.FirstLine);
      continue;
    }
    const std::string_view last = Content(table.Lines[b.LastLine]);
    if (last.substr(0, kMetaPrefix.size()) == kMetaPrefix && !IsEndLine(last))
      closeAfter[b.LastLine] = true;
  }
  std::string out;
  auto newLine = [&out] {
    if (!out.empty() && out.back() != '\n') out += '\n';
  };
  bool placed = false;
  auto place = [&] {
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
      out += EndLine();
    }
  }
  place();
  return out;
}

HRESULT CheckCronTrigger(const TASK_TRIGGER& t) {
  if (t.cbTriggerSize != sizeof(TASK_TRIGGER)) return E_INVALIDARG;
  if (t.wStartHour > 23 || t.wStartMinute > 59) return E_INVALIDARG;
  if (!ValidDate(t.wBeginYear, t.wBeginMonth, t.wBeginDay)) return E_INVALIDARG;
  if (t.wEndYear || t.wEndMonth || t.wEndDay || t.MinutesDuration || t.MinutesInterval ||
      t.rgFlags || t.wRandomMinutesInterval)
    return E_INVALIDARG;
  switch (t.TriggerType) {
    case TASK_TIME_TRIGGER_DAILY:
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
