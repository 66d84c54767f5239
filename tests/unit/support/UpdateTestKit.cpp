/*
 * File helpers for the update tests and a recording front: TRecordingFront captures message boxes
 * and error reports and answers questions from a queue, and TFrontRecorder installs one as the
 * process's front for its lifetime while keeping a raw pointer for the test.
 */
#include "support/UpdateTestKit.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vantor::testkit {

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  // Checked after writing, so both a path that could not be opened and a failed write throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Nothing is checked here: an unreadable or missing path gives an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void SetFileDay(const std::string& path, int day, int month, int year) {
  struct tm local = {};
  local.tm_mday = day;
  local.tm_mon = month - 1;
  local.tm_year = year - 1900;
  local.tm_hour = 12;
  // With tm_isdst = -1, mktime decides itself whether daylight saving applies; choosing noon keeps
  // a one-hour shift within the same day.
  local.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
  std::error_code ec;
  std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(when), ec);
  if (ec) throw std::runtime_error("cannot set the time of " + path + ": " + ec.message());
}

int TRecordingFront::ShowMessage(const ui::TMessageRequest& request) {
  Messages.push_back({request.Owner ? request.Owner->WindowName() : std::string(), request.Text,
                      request.Type, request.Buttons});
  // Queued answers are used first in, first out for every message, questions or not; once the
  // queue is empty, a request that offers Yes gets mrYes and any other gets mrOk.
  if (!Answers.empty()) {
    const int answer = Answers.front();
    Answers.erase(Answers.begin());
    return answer;
  }
  return (request.Buttons & ui::mbYes) ? ui::mrYes : ui::mrOk;
}

namespace {

class TSilentOnlineView : public ui::IOnlineView {
 public:
  void SetVisible(bool) override {}
  void SetStatus(const std::string&) override {}
  void SetStep(int, const std::string&) override {}
  void ShowDownloadControls(int) override {}
  void ShowHelpPanel() override {}
  void SetMeterBlocks(const std::vector<ui::TRect>&) override {}
  void StartAnimation() override {}
  void Closed() override {}
  ui::TRect Bounds() const override { return DefaultBounds(); }
};

}  // namespace

std::unique_ptr<ui::IOnlineView> TRecordingFront::MakeOnlineView(const ui::TOnlineViewEvents&) {
  return std::make_unique<TSilentOnlineView>();
}

std::vector<std::string> TRecordingFront::Texts() const {
  std::vector<std::string> texts;
  for (const TRecordedMessage& m : Messages) texts.push_back(m.Text);
  return texts;
}

TFrontRecorder::TFrontRecorder() {
  auto front = std::make_unique<TRecordingFront>();
  // The pointer is taken before ownership moves to SetFront; the destructor installs a null front.
  front_ = front.get();
  ui::SetFront(std::move(front));
}

TFrontRecorder::~TFrontRecorder() {
  ui::SetFront(nullptr);
}

}  // namespace vantor::testkit
