/*
 * Turns a meter position into the rectangles of its filled blocks, and stores new positions,
 * running OnChanged whenever the value passed differs from the stored one.
 */
#include "unzip/VzMeter.h"

#include <algorithm>

namespace vantor {

std::vector<TVzMeterRect> VzMeterBlocks(TVzMeterOrientation orientation, const TVzMeterRect& client,
                                        int position) {
  std::vector<TVzMeterRect> blocks;
  // Positions are clamped to 0-99 before dividing, so 57 gives 5 blocks and at most 9 blocks are
  // ever filled.
  const int count = std::clamp(position, 0, 99) / 10;
  if (orientation == moHorizontal) {
    // The default width of 369 gives w = 36, so block 1 spans 39 to 75.
    const int w = (client.Right - client.Left - 19) / 10 + 1;
    for (int k = 0; k < count; ++k) {
      const int left = client.Left + 2 * k + k * w + 1;
      blocks.push_back({left, client.Top + 1, left + w, client.Bottom - 1});
    }
  } else {
    const int h = (client.Bottom - client.Top - 10) / 10 + 1;
    for (int k = 0; k < count; ++k) {
      const int bottom = client.Bottom - k - k * h - 1;
      blocks.push_back({client.Left + 2, bottom - h, client.Right - 2, bottom});
    }
  }
  return blocks;
}

void TVzCustomMeter::SetPosition(int position) {
  if (position == position_) return;
  position_ = position >= 100 ? 0 : std::max(position, 0);
  if (OnChanged) OnChanged();
}

}  // namespace vantor
