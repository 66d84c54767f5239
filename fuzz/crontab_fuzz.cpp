// Fuzz target: the crontab reader and writer of the scheduler.  The input is a user's table.
// Properties: the lines put together give the table back; each work item renders and reads
// back as the same item; removing our work item keeps every other line byte for byte; and
// putting it back in its place reads back as the same item, with the others unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/scheduler/CronTable.h"

namespace {

using namespace vantor::scheduler;

bool SameTrigger(const std::optional<TASK_TRIGGER>& a, const std::optional<TASK_TRIGGER>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || std::memcmp(&*a, &*b, sizeof(TASK_TRIGGER)) == 0;
}

bool SameItem(const TCronWorkItem& a, const TCronWorkItem& b) {
  return a.Name == b.Name && a.Comment == b.Comment && a.Flags == b.Flags &&
         a.Account == b.Account && a.Application == b.Application &&
         a.WorkingDirectory == b.WorkingDirectory && a.Parameters == b.Parameters &&
         a.Environment == b.Environment && SameTrigger(a.Trigger, b.Trigger);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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

  if (table.Blocks.empty()) {
    FUZZ_CHECK(ReplaceCronBlocks(table, "quillonupdate.job", "") == text);
    return 0;
  }
  const std::string name = table.Blocks[0].Item.Name;
  // Without the work item: exactly the lines outside its blocks.
  std::string expected;
  size_t next = 0;
  for (const TCronBlock& block : table.Blocks) {
    if (block.Item.Name != name) continue;
    for (size_t i = next; i < block.FirstLine; ++i) expected += table.Lines[i];
    next = block.LastLine + 1;
  }
  for (size_t i = next; i < table.Lines.size(); ++i) expected += table.Lines[i];
  FUZZ_CHECK(ReplaceCronBlocks(table, name, "") == expected);

  // Put back (rendered anew): one block of that name, the same item, the others as before.
  const std::string rendered = RenderCronBlock(table.Blocks[0].Item);
  if (rendered.empty()) return 0;
  const TCronTable replaced = ParseCronTable(ReplaceCronBlocks(table, name, rendered));
  std::vector<const TCronWorkItem*> before, after;
  for (const TCronBlock& b : table.Blocks)
    if (b.Item.Name != name) before.push_back(&b.Item);
  int ours = 0;
  for (const TCronBlock& b : replaced.Blocks) {
    if (b.Item.Name == name) {
      ++ours;
      FUZZ_CHECK(SameItem(b.Item, table.Blocks[0].Item));
    } else {
      after.push_back(&b.Item);
    }
  }
  FUZZ_CHECK(ours == 1);
  FUZZ_CHECK(before.size() == after.size());
  for (size_t i = 0; i < before.size(); ++i) FUZZ_CHECK(SameItem(*before[i], *after[i]));
  return 0;
}
