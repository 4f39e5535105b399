// norvane-start-close.exe, a tool of the Windows package tests (not a
// test itself): starts an installed or unpacked norvane.exe as a user
// would, waits for its window, closes it as the window's close box does
// (WM_CLOSE) and ends with the program's exit code.
//
//   norvane-start-close.exe C:\path\to\norvane.exe
//
// Ends with 2 when the program cannot start or shows no window within
// 60 s (a program that ends before its window shows is started again, up
// to three times: a busy Wine now and then fails a start), and 3 when it does not end within 60 s of the close (it is then
// stopped); says why on stderr.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "formdesc.h"
#include "utf16_windows.h"

namespace {

constexpr auto kPatience = std::chrono::seconds(60);

struct TSearch {
  DWORD pid;
  std::wstring windowClass;
  HWND found;
};

// The program's visible top-level window of the form's class.
HWND FindWindowOf(DWORD pid) {
  TSearch search{pid, norvane::Utf16(norvane::NorvaneForm().ClassName), nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<TSearch*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        if (owner != s->pid || s->windowClass != name || !IsWindowVisible(hwnd)) return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The program's visible top-level windows, for the report of a failure:
// a message box left open says why the program did not end.
void ReportWindowsOf(DWORD pid) {
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner != DWORD(data) || !IsWindowVisible(hwnd)) return TRUE;
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        std::wstring text;
        EnumChildWindows(
            hwnd,
            [](HWND child, LPARAM out) -> BOOL {
              wchar_t buffer[512] = {};
              GetWindowTextW(child, buffer, 512);
              if (*buffer) *reinterpret_cast<std::wstring*>(out) += std::wstring(L" | ") + buffer;
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&text));
        std::fprintf(stderr, "  window of class %s:%s\n", norvane::Utf8(name).c_str(),
                     norvane::Utf8(text).c_str());
        return TRUE;
      },
      LPARAM(pid));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: norvane-start-close.exe PROGRAM\n", stderr);
    return 2;
  }
  const std::wstring program = argv[1];
  std::wstring commandLine = L"\"" + program + L"\"";
  const std::wstring folder = program.substr(0, program.find_last_of(L"\\/") + 1);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  HWND window = nullptr;
  // Wine, busy, now and then fails a start with an internal error, or ends
  // the program before its window shows: a start is tried a few times.
  for (int attempt = 0; attempt < 3 && !window; ++attempt) {
    if (attempt > 0) Sleep(1000);
    if (process.hProcess) {
      DWORD code = 0;
      GetExitCodeProcess(process.hProcess, &code);
      std::fprintf(stderr, "the program ended with %lu before its window showed; once more\n", code);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
      process = {};
    }
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
      std::fprintf(stderr, "cannot start %s: error %lu\n", norvane::Utf8(program).c_str(),
                   GetLastError());
      process = {};
      continue;
    }
    WaitForInputIdle(process.hProcess, 30000);
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!(window = FindWindowOf(process.dwProcessId)) &&
           WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Still running without a window after all that patience: no retry.
    if (!window && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) break;
  }
  if (!process.hProcess) return 2;
  int result = 0;
  if (!window) {
    std::fputs("the program showed no window\n", stderr);
    result = 2;
  } else {
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
      std::fputs("the program did not end after its window was closed; it shows:\n", stderr);
      ReportWindowsOf(process.dwProcessId);
      result = 3;
    }
  }
  if (result != 0 && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 30000);
  } else if (result == 0) {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result = int(code);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}
