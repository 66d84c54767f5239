// The extraction meter: a bar of ten blocks that shows a member's progress, and the link
// through which the component reports progress to it.  The meter holds the state and computes
// the block rectangles; a window's widget draws them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vantor {

enum TVzMeterOrientation { moHorizontal, moVertical };
enum TVzBorderStyle { bsNone, bsSingle };

// Colours as 0xRRGGBB.
using TVzColor = uint32_t;
constexpr TVzColor clVzBtnFace = 0xF0F0F0;
constexpr TVzColor clVzNavy = 0x000080;
constexpr TVzColor clVzBlack = 0x000000;
constexpr TVzColor clVzBtnShadow = 0xA0A0A0;
constexpr TVzColor clVzBtnHighlight = 0xFFFFFF;

// A rectangle as left, top, right, bottom; right and bottom lie just outside it.
struct TVzMeterRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool operator==(const TVzMeterRect&) const = default;
};

// The filled blocks of a meter at position (0-99) in the given client rectangle:
// position / 10 blocks.  Horizontal: block width w = (width - 19) / 10 + 1, block k from
// left + 2k + k*w + 1 to that + w, from top + 1 to bottom - 1.  Vertical: block height
// h = (height - 10) / 10 + 1, block k from bottom - k - k*h - 1 upwards by h, from left + 2
// to right - 2.
std::vector<TVzMeterRect> VzMeterBlocks(TVzMeterOrientation orientation, const TVzMeterRect& client,
                                        int position);

class TVzCustomMeter {
 public:
  virtual ~TVzCustomMeter() = default;

  int Position() const { return position_; }
  // A value equal to the current one is ignored; 100 or more becomes 0; otherwise the value
  // is taken and OnChanged runs (the window repaints and handles pending events).
  void SetPosition(int position);

  TVzMeterOrientation Orientation = moHorizontal;
  TVzColor UnusedColor = clVzBtnFace;
  TVzColor UsedColor = clVzNavy;
  TVzBorderStyle BorderStyle = bsSingle;
  bool Ctl3D = true;
  int Width = 369;
  int Height = 16;

  // The client rectangle (the whole control) and the blocks to fill at the current position.
  TVzMeterRect ClientRect() const { return {0, 0, Width, Height}; }
  std::vector<TVzMeterRect> Blocks() const {
    return VzMeterBlocks(Orientation, ClientRect(), position_);
  }
  // The frame colours: top-left and bottom-right lines (black both without 3-D).
  TVzColor FrameTopLeftColor() const { return Ctl3D ? clVzBtnShadow : clVzBlack; }
  TVzColor FrameBottomRightColor() const { return Ctl3D ? clVzBtnHighlight : clVzBlack; }

  std::function<void()> OnChanged;

 private:
  int position_ = 0;
};

class TVzMeter : public TVzCustomMeter {};

// Where the component sends progress values.
class TVzMeterLink {
 public:
  virtual ~TVzMeterLink() = default;
  virtual void SetPosition(int position) = 0;
  virtual void Reset() = 0;
};

// Passes progress values to a meter and resets it to 0.
class TVzVCLMeterLink : public TVzMeterLink {
 public:
  TVzCustomMeter* Meter = nullptr;
  void SetPosition(int position) override {
    if (Meter) Meter->SetPosition(position);
  }
  void Reset() override {
    if (Meter) Meter->SetPosition(0);
  }
};

}  // namespace vantor
