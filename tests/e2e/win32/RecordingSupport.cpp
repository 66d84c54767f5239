// A stand-in Support.exe for the Windows program's update runs: writes its arguments as the
// Windows runtime splits them, one per line in UTF-8, to args.txt beside itself, all at once
// (through a temporary name), so that a test that waits for the file never reads half of it.
// shellapi.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return 1;
  std::string lines;
  for (int i = 1; i < argc; ++i) lines += Utf8(argv[i]) + "\n";

  std::wstring dir(MAX_PATH, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, dir.data(), static_cast<DWORD>(dir.size()));
  dir.resize(n);
  dir.resize(dir.find_last_of(L"\\/") + 1);
  const std::wstring out = dir + L"args.txt", temp = out + L".tmp";
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) &&
      written == lines.size();
  CloseHandle(file);
  if (!ok || !MoveFileExW(temp.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING)) return 3;
  return 0;
}
