// norvane.exe's start: the common controls, COM for the file dialog and
// the shell, the window with the program's arguments and its settings file
// (in the user's application data when the installer put the program
// there, beside the program otherwise), the user's decimal separator and
// the about text, and the message loop until the window closes.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "errorbox.h"
#include "formrules.h"
#include "settingslocation.h"
#include "startline.h"
#include "texts.h"
#include "ufmNorvane.h"
#include "utf16_windows.h"
#include "versiontext.h"

namespace {

// The program's arguments, the program itself first, in UTF-8.
std::vector<std::string> Arguments() {
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (!list) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(norvane::Utf8(list[i]));
  LocalFree(list);
  return arguments;
}

// The user's decimal separator.
std::string UserDecimalPoint() {
  wchar_t text[8] = {};
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, text, int(std::size(text)));
  return n > 1 ? norvane::Utf8(std::wstring_view(text, std::size_t(n - 1))) : std::string(".");
}

std::wstring OwnExecutable() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
    if (n < name.size()) return name.substr(0, n);
    name.resize(name.size() * 2);
  }
}

// The user's roaming application data (%APPDATA%), or empty when the
// system has none to give.
std::wstring RoamingAppData() {
  PWSTR folder = nullptr;
  std::wstring path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder)))
    path = folder;
  CoTaskMemFree(folder);
  return path;
}

int RunWindow(HINSTANCE instance) {
  // The help or the version line in a box: a program with a window has no
  // console to print to.
  if (const auto answer = norvane::StartAnswer(Arguments())) {
    MessageBoxW(nullptr, norvane::Utf16(answer->text).c_str(), norvane::Utf16(norvane::kApplicationTitle).c_str(),
                MB_OK | (answer->status == 0 ? MB_ICONINFORMATION : MB_ICONERROR));
    return answer->status;
  }
  const std::wstring program = OwnExecutable();
  const std::string settingsPath = norvane::WindowsSettingsPath(norvane::Utf8(program), norvane::Utf8(RoamingAppData()));
  norvane::win32::TfmNorvane form(
      instance, norvane::TPresenterSetup{.arguments = Arguments(),
                                         .settingsPath = settingsPath,
                                         .decimalPoint = UserDecimalPoint,
                                         .aboutText = [program] {
                                           return norvane::AboutText(program, norvane::ShortFileDate);
                                         }});
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    HWND window = form.Handle();
    if (window && form.PreTranslate(msg)) continue;
    if (window && TranslateAcceleratorW(window, form.Accelerators(), &msg)) continue;
    if (window && IsDialogMessageW(window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return int(msg.wParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  int result = 1;
  try {
    result = RunWindow(instance);
  } catch (...) {
    MessageBoxW(nullptr, norvane::Utf16(norvane::ErrorBoxText(norvane::CurrentFailureMessage())).c_str(),
                norvane::Utf16(norvane::kApplicationTitle).c_str(), MB_OK | MB_ICONERROR);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return result;
}
