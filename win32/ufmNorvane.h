// The Windows window: TfmNorvane on the Win32 API, wide calls throughout,
// a view of form/'s presenter (form/presenter.h). It builds its controls
// from the form description (form/formdesc.h), turns the system's messages
// into the presenter's calls and carries out what the presenter asks
// (INorvaneView); it draws nothing of its own but the bevel and the red
// frame of a faulty power field. What the window does is the presenter's.
#pragma once

#include <windows.h>
#include <shellapi.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "formdesc.h"
#include "presenter.h"

namespace norvane::win32 {

class TfmNorvane : public INorvaneView {
 public:
  // Registers the window class once per process, creates the window and its
  // controls, centred on the desktop, makes its presenter with `setup`
  // (UTF-8 throughout), runs FormCreate and shows it.
  TfmNorvane(HINSTANCE instance, TPresenterSetup setup);
  ~TfmNorvane() override;
  TfmNorvane(const TfmNorvane&) = delete;
  TfmNorvane& operator=(const TfmNorvane&) = delete;

  HWND Handle() const { return hwnd_; }
  HACCEL Accelerators() const { return accelerators_; }

  // Takes the keys the window handles before the dialog manager does:
  // Enter on a focused push button presses it once per press. True when
  // the message was taken.
  bool PreTranslate(const MSG& msg);

  // The window class's procedure.
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  // INorvaneView: what the presenter asks. The system's message box, or
  // a task dialog for a box with buttons; the common open dialog; the
  // shell's open, for text the program .txt files open with.
  int ShowBox(const TBox& box) override;
  std::optional<TOpenChoice> RunOpenDialog(const TOpenRequest& request) override;
  bool OpenWith(const std::string& absolutePath, TOpener opener) override;
  std::optional<TConditions> RunConditionsDialog(const TConditions& shown, std::string_view focus) override;
  // The menu made anew, the controls' texts and hints, the layout fitted.
  void ShowTexts() override;
  void SetText(std::string_view control, const std::string& text) override;
  void SetEnabled(std::string_view control, bool enabled) override;
  void SetChecked(std::string_view control, bool checked) override;
  // The red frame drawn over the field's border, the hint its tool tip.
  void SetMark(std::string_view control, const std::string& hint) override;
  void SetFocus(std::string_view control) override;
  void SetBusy(bool busy) override;
  void Close() override;

 private:
  struct TFonts;
  // The subclass procedure of a control whose messages `Handler` takes,
  // inside the presenter's guard, until the control goes.
  template <LRESULT (TfmNorvane::*Handler)(HWND, UINT, WPARAM, LPARAM)>
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT LogFieldMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT PowerFieldMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // A power field's step button, held: the presenter's steps on the repeat timer.
  LRESULT StepButtonMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  void CreateComponents();
  // The menu bar in the current language, in place of the one before.
  void CreateMenuBar();
  void CreateToolTips();
  // Places the window, its controls and fonts at `dpi`.
  void Layout(UINT dpi);
  void CenterOnDesktop();
  HWND Control(std::string_view name) const;
  // The description of the control `hwnd` is; nullptr for any other window.
  const TControlDesc* DescOf(HWND hwnd) const;
  void SyncChecks();
  void Command(int id, int code, HWND control);
  void DrawBevel(const DRAWITEMSTRUCT& item);
  void DrawMark(HWND field);
  // The tool tip of the control at `index`, and its text set anew.
  TTTOOLINFOW Tool(std::size_t index);
  void SetHint(std::size_t index, const std::string& hint);

  const TFormDesc& form_;
  HINSTANCE instance_;
  std::unique_ptr<TNorvanePresenter> presenter_;
  HWND hwnd_ = nullptr;
  std::vector<HWND> controls_;     // by the description's index
  std::vector<HWND> stepButtons_;  // by the description's index; null but for power fields
  std::vector<std::string> marks_; // by the description's index: a power field's fault hint
  HWND toolTips_ = nullptr;
  HWND lastFocus_ = nullptr;         // the focus when the window was last left
  std::vector<std::wstring> hints_;  // the tool tips' texts, by index, alive as long as they are
  HMENU menu_ = nullptr;
  HACCEL accelerators_ = nullptr;
  std::unique_ptr<TFonts> fonts_;
  UINT dpi_ = 96;
  bool busy_ = false;  // the busy cursor is up
};

}  // namespace norvane::win32
