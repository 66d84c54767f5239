// Identifiers of the native windows' controls (tests find the controls by them).
#pragma once

namespace vantor {

namespace win32ids {
enum : int {
  // progress window
  kBtnEnde = 101,
  kLblInfo = 102,
  kProgressBar = 103,
  kMeter = 104,
  kStatusBar = 105,
  kAnimation = 106,
  kHelpPanel = 107,
  // automatic-update dialog (btnStart is IDOK)
  kMemo = 201,
  kDay = 202,
  kShow = 203,
  kTime = 204,
  kTaskStart = 205,
  kTaskDelete = 206,
  kCancel = 207,
  // properties dialog (OK is IDOK, Cancel IDCANCEL); day d (Sunday 0) is kPropsDay + d
  kPropsDay = 300,
  kPropsTime = 310,
};
}

}  // namespace vantor
