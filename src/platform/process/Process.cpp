#include "platform/process/Process.h"

namespace vantor::process {

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  std::string current;
  bool inArgument = false;  // something (even only a pair of quotes) belongs to `current`
  bool quoted = false;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '\\') {
      size_t run = 0;
      while (i + run < line.size() && line[i + run] == '\\') ++run;
      const size_t next = i + run;
      inArgument = true;
      if (next < line.size() && line[next] == '"') {
        current.append(run / 2, '\\');
        if (run % 2 == 1) {
          current += '"';  // escaped quote: literal, quoting unchanged
          i = next + 1;
        } else {
          i = next;  // the quote itself switches quoting on the next round
        }
      } else {
        current.append(run, '\\');
        i = next;
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      inArgument = true;
      ++i;
      continue;
    }
    if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument) {
        args.push_back(std::move(current));
        current.clear();
        inArgument = false;
      }
      ++i;
      continue;
    }
    current += c;
    inArgument = true;
    ++i;
  }
  if (inArgument) args.push_back(std::move(current));
  return args;
}

std::string QuoteArgument(std::string_view argument) {
  std::string out = "\"";
  size_t i = 0;
  while (i < argument.size()) {
    size_t run = 0;
    while (i + run < argument.size() && argument[i + run] == '\\') ++run;
    if (i + run == argument.size()) {
      out.append(run * 2, '\\');  // before the closing quote
      break;
    }
    if (argument[i + run] == '"') {
      out.append(run * 2 + 1, '\\');
      out += '"';
    } else {
      out.append(run, '\\');
      out += argument[i + run];
    }
    i += run + 1;
  }
  out += '"';
  return out;
}

// Run is defined by the platform layer (platform/process/<platform>/Run.cpp).

}  // namespace vantor::process
