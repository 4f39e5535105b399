// The Windows window: TfmNorvane on the Win32 API, wide calls throughout.
// It builds its controls from the form description (form/formdesc.h), shows
// the form's values (form/formtable.h) and leaves every rule to form/: this
// file binds messages to handlers and draws nothing of its own but the
// bevel.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "applytofile.h"
#include "formdesc.h"
#include "formtable.h"

namespace norvane {
class TIniFile;
}

namespace norvane::win32 {

// The window class's name, as the form description gives it.
std::wstring WindowClassName();

// Registers the window class once per process.
void RegisterWindowClass(HINSTANCE instance);

class TfmNorvane : public IApplyServices {
 public:
  // `arguments` are the program's, the program itself first; the settings
  // file lies at `settingsPath` (UTF-8). Creates the window and its
  // controls, centred on the desktop, runs FormCreate and shows it.
  TfmNorvane(HINSTANCE instance, std::vector<std::wstring> arguments, std::string settingsPath);
  ~TfmNorvane() override;
  TfmNorvane(const TfmNorvane&) = delete;
  TfmNorvane& operator=(const TfmNorvane&) = delete;

  HWND Handle() const { return hwnd_; }
  HACCEL Accelerators() const { return accelerators_; }

  // Takes the keys the window handles before the dialog manager does:
  // Enter on a focused push button presses it once per press. True when
  // the message was taken.
  bool PreTranslate(const MSG& msg);

  // The window class's procedure (RegisterWindowClass).
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  // IApplyServices: what the apply run asks of the window.
  std::string Caption() const override;
  void ShowMessage(const std::string& text, const std::string& caption) override;
  TMisreadAnswer AskMisread(const std::string& text, const std::string& caption) override;
  void CheckAdifRecords() override;
  void OpenDocument(const std::string& path) override;

 private:
  struct TFonts;
  static LRESULT CALLBACK LogFieldProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
  static LRESULT CALLBACK PowerFieldProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT LogFieldMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT PowerFieldMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  void CreateComponents();
  void CreateMenuBar();
  void CreateToolTips();
  // Places the window, its controls and fonts at `dpi`.
  void Layout(UINT dpi);
  void CenterOnDesktop();
  void SetStartFocus();
  HWND Control(std::string_view name) const;
  bool IsPushButton(HWND hwnd) const;
  void Command(int id, int code, HWND control);
  void Close();
  void DrawBevel(const DRAWITEMSTRUCT& item);

  // Runs a handler; a failure it raises is shown in the error box (a failed
  // run with its second paragraph: why, and what now stands), and the
  // window goes on.
  template <class Handler>
  void Run(Handler&& handler);
  void ShowError(const std::string& text, const std::string& detail = {});

  // The form's values from the controls, and back.
  TFormValues Values() const;
  void Show(const TFormValues& values);
  // One step of the power field, by the power fields' rule.
  void StepField(HWND field, int delta);

  // Handlers.
  void FormCreate();
  void FormDestroy();
  void edLogChange();
  void btSelectClick();
  void btPresetClick(std::string_view control);
  void btApplyClick();
  void NAboutClick();
  // A language menu item: the window speaks the chosen language from now
  // on, and the choice is kept with the settings.
  void NLanguageClick(std::string_view choice);
  // The language of the user's choice (or the system's) for the lookup, and
  // every text of the window in it: the menu made anew with the choice
  // marked, the controls' texts and hints, the layout fitted to them.
  void UseLanguage();
  void FormDragDrop(HDROP drop);

  const TFormDesc& form_;
  HINSTANCE instance_;
  std::vector<std::wstring> arguments_;
  std::string settingsPath_;
  std::unique_ptr<TIniFile> settings_;  // from FormCreate to FormDestroy
  HWND hwnd_ = nullptr;
  std::vector<HWND> controls_;     // by the description's index
  std::vector<HWND> stepButtons_;  // by the description's index; null but for power fields
  HWND toolTips_ = nullptr;
  HWND lastFocus_ = nullptr;         // the focus when the window was last left
  std::vector<std::wstring> hints_;  // the tool tips' texts, alive as long as they are
  HMENU menu_ = nullptr;
  HACCEL accelerators_ = nullptr;
  std::unique_ptr<TFonts> fonts_;
  UINT dpi_ = 96;
  std::wstring dialogFolder_;        // the folder the open dialog was last used in (LastFolder)
  std::string language_;             // the language chosen in the menu; empty: the system's
  bool busy_ = false;                // a run is working: the busy cursor is up
  bool destroyed_ = false;           // FormDestroy has run
  UINT logFieldPressed_ = 0;         // a mouse button pressed in edLog, waiting for its release
  WPARAM logFieldModifier_ = 0;      // a modifier key held alone in edLog so far
  std::wstring dialogFileName_;      // the name the open dialog offers again
  DWORD dialogFilterIndex_ = 1;      // 1-based, the filter in use when last accepted
};

}  // namespace norvane::win32
