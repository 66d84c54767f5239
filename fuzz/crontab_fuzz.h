// Fuzz check: the crontab reader and writer of the scheduler.  The input is a user's table.
// Properties: the lines put together give the table back; each work item renders and reads
// back as the same item; removing a work item keeps every line outside the blocks byte for
// byte and in order, and the other work items as they were; putting it back reads back as the
// same item, with the rest unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/scheduler/posix/CronTable.h"

namespace vantor::fuzz {

namespace detail_crontab {

using namespace vantor::scheduler;

inline bool SameTrigger(const std::optional<TASK_TRIGGER>& a,
                        const std::optional<TASK_TRIGGER>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || std::memcmp(&*a, &*b, sizeof(TASK_TRIGGER)) == 0;
}

inline bool SameItem(const TCronWorkItem& a, const TCronWorkItem& b) {
  return a.Name == b.Name && a.Comment == b.Comment && a.Flags == b.Flags &&
         a.Account == b.Account && a.Application == b.Application &&
         a.WorkingDirectory == b.WorkingDirectory && a.Parameters == b.Parameters &&
         a.Environment == b.Environment && SameTrigger(a.Trigger, b.Trigger);
}

// The lines outside every block, in order, each without its line end (a last line may
// gain one when something is written after it).
inline std::vector<std::string> ForeignLines(const TCronTable& table) {
  std::vector<bool> inBlock(table.Lines.size(), false);
  for (const TCronBlock& b : table.Blocks)
    for (size_t i = b.FirstLine; i <= b.LastLine; ++i) inBlock[i] = true;
  std::vector<std::string> out;
  for (size_t i = 0; i < table.Lines.size(); ++i) {
    if (inBlock[i]) continue;
    std::string line = table.Lines[i];
    if (!line.empty() && line.back() == '\n') line.pop_back();
    out.push_back(line);
  }
  return out;
}

inline std::vector<const TCronWorkItem*> OtherItems(const TCronTable& table,
                                                    const std::string& name) {
  std::vector<const TCronWorkItem*> out;
  for (const TCronBlock& b : table.Blocks)
    if (b.Item.Name != name) out.push_back(&b.Item);
  return out;
}

}  // namespace detail_crontab
using namespace detail_crontab;

inline std::string CheckCrontabInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const TCronTable table = ParseCronTable(text);

  std::string joined;
  for (const std::string& line : table.Lines) joined += line;
  FUZZ_CHECK(joined == text);

  for (const TCronBlock& block : table.Blocks) {
    FUZZ_CHECK(block.FirstLine <= block.LastLine && block.LastLine < table.Lines.size());
    const std::string rendered = RenderCronBlock(block.Item);
    if (rendered.empty()) continue;
    const TCronTable again = ParseCronTable(rendered);
    FUZZ_CHECK(again.Blocks.size() == 1);
    FUZZ_CHECK(SameItem(again.Blocks[0].Item, block.Item));
  }

  const std::string name =
      table.Blocks.empty() ? std::string("quillonupdate.job") : table.Blocks[0].Item.Name;
  // Without the work item: no block of that name, every line outside a block as it was and in
  // its order, the other work items as they were.
  const TCronTable without = ParseCronTable(ReplaceCronBlocks(table, name, ""));
  FUZZ_CHECK(ForeignLines(without) == ForeignLines(table));
  FUZZ_CHECK(OtherItems(without, name).size() == OtherItems(table, name).size());
  for (const TCronBlock& b : without.Blocks) FUZZ_CHECK(b.Item.Name != name);
  for (size_t i = 0; i < OtherItems(table, name).size(); ++i)
    FUZZ_CHECK(SameItem(*OtherItems(without, name)[i], *OtherItems(table, name)[i]));
  if (table.Blocks.empty()) return {};

  // Put back (rendered anew): one block of that name, the same item, the rest as before.
  const std::string rendered = RenderCronBlock(table.Blocks[0].Item);
  if (rendered.empty()) return {};
  const TCronTable replaced = ParseCronTable(ReplaceCronBlocks(table, name, rendered));
  FUZZ_CHECK(ForeignLines(replaced) == ForeignLines(table));
  int ours = 0;
  for (const TCronBlock& b : replaced.Blocks) {
    if (b.Item.Name != name) continue;
    ++ours;
    FUZZ_CHECK(SameItem(b.Item, table.Blocks[0].Item));
  }
  FUZZ_CHECK(ours == 1);
  const auto before = OtherItems(table, name), after = OtherItems(replaced, name);
  FUZZ_CHECK(before.size() == after.size());
  for (size_t i = 0; i < before.size(); ++i) FUZZ_CHECK(SameItem(*before[i], *after[i]));
  return {};
}

}  // namespace vantor::fuzz
