// The extraction meter: position rule, painted blocks and the link.
#include "unzip/VzMeter.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantor {
namespace {

TEST(TVzMeter, PositionRule) {
  TVzMeter meter;
  int repaints = 0;
  meter.OnChanged = [&] { ++repaints; };
  struct Step {
    int set;
    int position;
    int repaints;
  } steps[] = {
      {0, 0, 0},                                           // equal to the current value: ignored
      {42, 42, 1}, {42, 42, 1}, {99, 99, 2}, {100, 0, 3},  // 100 or more clears the meter
      {100, 0, 4},  // differs from the current 0: taken (as 0) and repainted
      {0, 0, 4},   {250, 0, 5}, {7, 7, 6},
  };
  for (const Step& s : steps) {
    meter.SetPosition(s.set);
    EXPECT_EQ(meter.Position(), s.position) << s.set;
    EXPECT_EQ(repaints, s.repaints) << s.set;
  }
}

TEST(TVzMeter, DefaultsOfTheWindow) {
  TVzMeter meter;
  EXPECT_EQ(meter.Width, 369);
  EXPECT_EQ(meter.Height, 16);
  EXPECT_EQ(meter.Orientation, moHorizontal);
  EXPECT_EQ(meter.UsedColor, clVzNavy);
  EXPECT_EQ(meter.UnusedColor, clVzBtnFace);
  EXPECT_EQ(meter.BorderStyle, bsSingle);
  EXPECT_TRUE(meter.Ctl3D);
  EXPECT_TRUE(meter.Blocks().empty());
  meter.Ctl3D = false;
  EXPECT_EQ(meter.FrameTopLeftColor(), clVzBlack);
  EXPECT_EQ(meter.FrameBottomRightColor(), clVzBlack);
}

TEST(VzMeterBlocks, HorizontalAndVertical) {
  // 369 x 16: w = (369 - 19) / 10 + 1 = 36; block k starts at 2k + 36k + 1.
  const auto h = VzMeterBlocks(moHorizontal, {0, 0, 369, 16}, 35);
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0], (TVzMeterRect{1, 1, 37, 15}));
  EXPECT_EQ(h[1], (TVzMeterRect{39, 1, 75, 15}));
  EXPECT_EQ(h[2], (TVzMeterRect{77, 1, 113, 15}));
  const auto full = VzMeterBlocks(moHorizontal, {0, 0, 369, 16}, 99);
  ASSERT_EQ(full.size(), 9u);
  EXPECT_EQ(full[8], (TVzMeterRect{305, 1, 341, 15}));
  EXPECT_TRUE(VzMeterBlocks(moHorizontal, {0, 0, 369, 16}, 9).empty());

  // 20 x 110, offset client: h = (110 - 10) / 10 + 1 = 11; block k ends at bottom - k - 11k - 1.
  const auto v = VzMeterBlocks(moVertical, {5, 10, 25, 120}, 20);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], (TVzMeterRect{7, 108, 23, 119}));
  EXPECT_EQ(v[1], (TVzMeterRect{7, 96, 23, 107}));
}

TEST(TVzVCLMeterLink, PassesValuesAndResets) {
  TVzMeter meter;
  TVzVCLMeterLink link;
  link.SetPosition(50);  // no meter: nothing happens
  link.Meter = &meter;
  link.SetPosition(50);
  EXPECT_EQ(meter.Position(), 50);
  link.Reset();
  EXPECT_EQ(meter.Position(), 0);
}

}  // namespace
}  // namespace vantor
