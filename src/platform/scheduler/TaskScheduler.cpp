/*
 * Holds the backend-independent parts of the scheduler interface. Scheduler creation goes through
 * a replaceable factory that falls back to the platform's CreateSystemTaskScheduler. A
 * last-store-error code is kept per thread, and UTF-8/UTF-16 conversion turns malformed input into
 * U+FFFD.
 */
#include "platform/scheduler/TaskScheduler.h"

namespace vantor::scheduler {

namespace {

// thread_local gives each thread its own code, so one thread's store failure never shows in
// another thread's LastStoreError.
thread_local uint32_t gLastStoreError = 0;

TTaskSchedulerFactory& Factory() {
  static TTaskSchedulerFactory factory;
  return factory;
}

}  // namespace

// CoInitialize, CoUninitialize and CreateSystemTaskScheduler are defined by the platform's
// backend (platform/scheduler/<platform>/SystemScheduler.cpp).

HRESULT CoCreateInstance(std::shared_ptr<ITaskScheduler>& scheduler) {
  // Cleared first so no earlier object remains when the creator does not set one.
  scheduler.reset();
  if (Factory()) return Factory()(scheduler);
  return CreateSystemTaskScheduler(scheduler);
}

void SetTaskSchedulerFactory(TTaskSchedulerFactory factory) {
  Factory() = std::move(factory);
}

uint32_t LastStoreError() {
  return gLastStoreError;
}

void SetLastStoreError(uint32_t code) {
  gLastStoreError = code;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Each input byte yields at most one UTF-16 unit (four bytes give a surrogate pair), so this
  // reserve is always enough.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c <= 0xF4) {
      // Lead bytes 0xC2 to 0xF4 start sequences of 2, 3 or 4 bytes; 0x80 to 0xC1 and 0xF5 to 0xFF
      // fall through as one U+FFFD each.
      const size_t need = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      uint32_t value = c & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
      size_t k = 1;
      for (; k < need && i + k < text.size(); ++k) {
        const unsigned char d = static_cast<unsigned char>(text[i + k]);
        if ((d & 0xC0) != 0x80) break;
        value = (value << 6) | (d & 0x3F);
      }
      const bool overlong = (need == 3 && value < 0x800) || (need == 4 && value < 0x10000);
      const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
      // Example: "E2 82" at the end stops with k 2 of 3, so both bytes become one U+FFFD and i
      // advances by 2.
      if (k == need && !overlong && !surrogate && value <= 0x10FFFF) {
        cp = value;
        len = need;
      } else {
        len = k;  // the malformed prefix becomes one replacement character
      }
    }
    // Code points above 0xFFFF become a pair: U+1F600 minus 0x10000 is 0xF600, giving 0xD83D and
    // 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    // A high surrogate followed by a low one combines: D83D DE00 gives 0x1F600, written as F0 9F
    // 98 80.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a lone surrogate
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace vantor::scheduler
