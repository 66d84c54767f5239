// The console front's views without a terminal (standard input is /dev/null, as under cron):
// a hidden progress window writes nothing, a visible one writes its status once per change and
// percentages once per tenth; the automatic-update dialog and the property dialog take their
// default buttons instead of waiting for an answer.
#include "platform/ui/console/ConsoleFront.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/ui/PropertiesDialog.h"
#include "platform/ui/Views.h"

namespace vantor::ui {
namespace {

// Standard input on /dev/null for the life of the object.
class TNoTerminal {
 public:
  // The original standard input is duplicated first so the destructor can put it back; /dev/null
  // is then put onto descriptor 0, and its own descriptor is closed because descriptor 0 now
  // refers to it.
  TNoTerminal() : saved_(::dup(STDIN_FILENO)) {
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::close(null);
  }
  ~TNoTerminal() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

// A dialog whose buttons only record their names in clicks_, so a test can see which ones the
// console view pressed; day index 2 and kCaptionNew appear in the transcript as Dienstag and "kein
// Task".
class TDialog : public IAutoUpdateDialog {
 public:
  const std::vector<std::string>& MemoLines() const override { return memo_; }
  int DayIndex() const override { return 2; }
  const std::string& TimeText() const override { return time_; }
  const std::string& TaskButtonCaption() const override { return caption_; }
  bool TaskDeleteEnabled() const override { return false; }
  bool TaskShowEnabled() const override { return false; }
  void SelectDay(int) override { clicks_.push_back("day"); }
  void SetTimeText(const std::string&) override { clicks_.push_back("time"); }
  void btnStartClick() override { clicks_.push_back("start"); }
  void btnTaskStartClick() override { clicks_.push_back("create"); }
  void btnTaskDeleteClick() override { clicks_.push_back("delete"); }
  void sbZeigenClick() override { clicks_.push_back("show"); }
  TDialogCommand RunCommand(std::string_view) override { return TDialogCommand::dcUnknown; }
  std::string WindowName() const override { return "FAutoUpdate"; }
  TRect Bounds() const override { return {}; }

  std::vector<std::string> clicks_;

 private:
  std::vector<std::string> memo_ = {"erste Zeile", "zweite Zeile"};
  std::string time_ = "07:30";
  std::string caption_ = kCaptionNew;
};

// Hidden, the view writes nothing; on showing it writes the status as it stands, a repeated status
// is not written again, 29.50 falls in the same tenth as 21.00 and is dropped, meter blocks write
// nothing, and after hiding, "Fertig" is not written.
TEST(ConsoleFront, ProgressWindowWritesOnlyWhileVisibleAndPercentagesPerTenth) {
  TNoTerminal noTerminal;
  TConsoleFront front;
  auto view = front.MakeOnlineView({});
  testing::internal::CaptureStderr();
  view->SetStatus("Verbindung wird hergestellt");
  view->SetStep(1, "Verbinden");
  const std::string hidden = testing::internal::GetCapturedStderr();
  EXPECT_EQ(hidden, "");

  testing::internal::CaptureStderr();
  view->SetVisible(true);  // shows the status as it stands
  view->SetStatus("Verbindung wird hergestellt");
  view->SetStep(3, "Lade Archiv");
  view->SetStatus("Lade...       21.00 %");
  view->SetStatus("Lade...       29.50 %");
  view->SetStatus("Lade...       30.00 %");
  view->SetMeterBlocks({{1, 1, 35, 14}});
  view->SetVisible(false);
  view->SetStatus("Fertig");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Verbindung wird hergestellt\n"
            "[3/6] Lade Archiv\n"
            "Lade...       21.00 %\n"
            "Lade...       30.00 %\n");
}

// Without a terminal the front is not interactive, so ShowModal prints the memo and the task line
// and presses only Start.
TEST(ConsoleFront, DialogsTakeTheirDefaultButtonsWithoutATerminal) {
  TNoTerminal noTerminal;
  TConsoleFront front;
  EXPECT_FALSE(front.Interactive());

  TDialog dialog;
  auto view = front.MakeAutoUpdateView(dialog);
  ASSERT_NE(view, nullptr);
  testing::internal::CaptureStderr();
  view->ShowModal();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Automatisches Internet-Update\n"
            "  erste Zeile\n"
            "  zweite Zeile\n"
            "Taskplaner: kein Task; Wochentag Dienstag, Uhrzeit 07:30\n");
  EXPECT_EQ(dialog.clicks_, std::vector<std::string>{"start"});

  // The days 0x22 are printed as Montag,Freitag and the time as 06:05; the dialog returns true and
  // leaves all values as they were.
  TWorkItemProperties props{"vantor Update", 0x22, 6, 5};
  testing::internal::CaptureStderr();
  EXPECT_TRUE(front.ShowWorkItemProperties(nullptr, props));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Eigenschaften von vantor Update: Montag,Freitag um 06:05\n");
  EXPECT_EQ(props.Days, 0x22);
  EXPECT_EQ(props.Hour, 6);
  EXPECT_EQ(props.Minute, 5);
}

}  // namespace
}  // namespace vantor::ui
