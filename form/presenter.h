// The window's behaviour, once, for every toolkit: TNorvanePresenter holds
// what the window shows and decides what each event does; a window
// (qt/, win32/) is a view that builds its controls from the form description,
// turns its native events into the presenter's calls and carries out what
// the presenter asks through INorvaneView. Standard C++ only.
//
// The flow: a view makes its controls, makes a presenter over itself and
// calls FormCreate; every key, click, drop, text change and timer tick it
// sees goes to one presenter call (the view's own native work, such as
// focus moving by Tab, stays the view's); the presenter answers through the
// view (texts, marks, boxes, the file dialog, opening a file). When the
// window goes, the view calls FormDestroy, which keeps the settings.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "applytofile.h"
#include "conditionsmodel.h"
#include "formtable.h"
#include "powerrules.h"

namespace norvane {

// A modal box the window shows.
enum class TBoxIcon { Information, Warning, Error };

struct TBox {
  TBoxIcon icon = TBoxIcon::Information;
  std::string caption;
  std::string text;
  std::string detail{};                // an error box's second paragraph; empty: none
  std::vector<std::string> buttons{};  // left to right; empty: OK alone
  int defaultButton = 0;               // the button Enter presses
  int escapeButton = 0;                // the answer of Escape and the close box
  bool operator==(const TBox&) const = default;
};

// One entry of the open dialog's filter list: its name ("ADIF files") and
// the names it shows ("*.adi").
struct TDialogFilter {
  std::string name;
  std::string pattern;
  bool operator==(const TDialogFilter&) const = default;
};

// What the window asks of the open-file dialog. Paths are in the system's
// encoding (UTF-8 on Windows).
struct TOpenRequest {
  std::vector<TDialogFilter> filters;
  int filterIndex = 1;     // 1-based: the filter preselected
  std::string defaultExt;  // without the dot; added to a typed name without one
  std::string fileName;    // offered as the initial choice; empty for none
  std::string folder;      // the folder it opens in; empty for the dialog's own choice
};

// What the user accepted in it.
struct TOpenChoice {
  std::string fileName;
  int filterIndex = 1;  // 1-based: the filter in use when accepted
};

// The open dialog's filter list from the form description's
// "name|pattern|name|pattern".
std::vector<TDialogFilter> DialogFilters(std::string_view filter);

// A filter as a desktop's file dialog lists it, "ADIF files (*.adi *.adif)":
// its names apart by blanks, and "*.*" (every file, to a Windows user) as
// "*", which on a desktop shows the names without a dot too. And the 1-based
// index of the filter such a dialog says is selected (by that line, or by
// its name alone where the dialog hides the names), 0 for none.
std::string DesktopFilterLine(const TDialogFilter& filter);
int DesktopFilterIndex(const std::vector<TDialogFilter>& filters, std::string_view selected);

// Which program a file is opened with.
enum class TOpener {
  ForItsType,  // the system's program for the file's own type (its name)
  ForText,     // the system's program for text files
};

// A key as the view reports it; the keys the presenter tells apart.
enum class TKey { Other, Tab, Escape, Enter, F4, F10, Up, Down, Shift, Control, Alt, Meta };

struct TModifiers {
  bool Shift = false;
  bool Control = false;
  bool Alt = false;
  bool Meta = false;
  bool operator==(const TModifiers&) const = default;
};

// What a key came to.
enum class TKeyOutcome {
  Window,     // the window's own: the view lets its toolkit handle it
  Dialog,     // it opened the file dialog; the view handles it no further
  Swallowed,  // nothing happens; the view handles it no further
  Press,      // the view presses the focused push button, as a click would
};

// A key on a focused push button: Enter (either) with no modifier presses
// it, once per press (a held key repeats nothing); any other key is the
// window's.
TKeyOutcome ButtonKeyDown(TKey key, TModifiers modifiers, bool repeat);

enum class TMouseButton { Left, Right, Other };

// The file field's keys that the window keeps (exactly these modifiers
// held): Tab and Shift+Tab move the focus, Escape presses the cancel button,
// Alt+F4 closes the window. Every other key opens the file dialog.
struct TWindowKeyRow {
  TKey key;
  TModifiers modifiers;
};

inline constexpr TWindowKeyRow kWindowKeys[] = {
    {.key = TKey::Tab, .modifiers = {}},
    {.key = TKey::Tab, .modifiers = {.Shift = true}},
    {.key = TKey::Escape, .modifiers = {}},
    {.key = TKey::F4, .modifiers = {.Alt = true}},
};

// Whether the window keeps the key (kWindowKeys), rather than the file field.
bool WindowKeepsKey(TKey key, TModifiers modifiers);

// Whether a key that no control took opens the menu bar's first menu: F10
// with no modifier (a Windows window has it from the system).
bool OpensMenuBar(TKey key, TModifiers modifiers);

struct TControlDesc;

// Whether a control shows a hint at some time, so that a view that must
// register its hints does so: one designed with a hint, a power field (the
// reason of its mark) and a label (the whole of a line cut short).
bool MayShowHint(const TControlDesc& control);

// The hint a control shows: `mark`, the reason it is marked for
// (INorvaneView::SetMark), where there is one, else its designed hint in
// the current language; empty: none.
std::string ShownHint(const TControlDesc& control, std::string_view mark);

// What the window asks of a toolkit. Controls and menu items are named as
// the form description names them. Every call comes from the presenter and
// returns to it; none raises.
class INorvaneView {
 public:
  virtual ~INorvaneView() = default;
  // The text of the file field (a path in the system's encoding) or of a
  // power field (UTF-8). A power field's caret goes to its end.
  virtual void SetText(std::string_view control, const std::string& text) = 0;
  // A control or a menu item enabled or greyed.
  virtual void SetEnabled(std::string_view control, bool enabled) = 0;
  // A check box ticked, or a menu choice marked.
  virtual void SetChecked(std::string_view control, bool checked) = 0;
  // A power field marked as holding no power value, with `hint` as its hint;
  // an empty hint takes the mark away (and gives back its designed hint).
  virtual void SetMark(std::string_view control, const std::string& hint) = 0;
  // The focus into the control; a power field's whole text selected.
  virtual void SetFocus(std::string_view control) = 0;
  // Every text of the window (caption, menus, controls, hints) anew from the
  // form description in the current language (Tr), fitted to its controls.
  virtual void ShowTexts() = 0;
  // A modal box; the index of the button pressed (0 for OK).
  virtual int ShowBox(const TBox& box) = 0;
  // The modal open-file dialog; nothing when cancelled. Throws when the
  // dialog cannot be opened.
  virtual std::optional<TOpenChoice> RunOpenDialog(const TOpenRequest& request) = 0;
  // Opens the file at `absolutePath` with the `opener` program; false when
  // there is none or it could not be started.
  virtual bool OpenWith(const std::string& absolutePath, TOpener opener) = 0;
  // The modal conditions dialog (ConditionControls) showing `shown`, the
  // focus in `focus` (a refused edit) or else on its first control; what
  // the user accepted, nothing when cancelled.
  virtual std::optional<TConditions> RunConditionsDialog(const TConditions& shown, std::string_view focus) = 0;
  // The busy cursor up or down.
  virtual void SetBusy(bool busy) = 0;
  // Closes the window; the view runs FormDestroy on its way out.
  virtual void Close() = 0;
};

// What a presenter is made with.
struct TPresenterSetup {
  // The program's arguments, the program itself first (toolkit options
  // taken out), in the system's encoding.
  std::vector<std::string> arguments;
  // The settings file.
  std::string settingsPath;
  // The user's decimal separator (UTF-8), asked when a power is read.
  std::function<std::string()> decimalPoint = [] { return std::string("."); };
  // The about box's text (AboutText for the running program); its failure
  // is shown in the error box.
  std::function<std::string()> aboutText = [] { return std::string(); };
};

// The window's state and every decision of the window. Each handler runs
// inside the guard: a failure it raises is shown in the error box (a failed
// run with its second paragraph) and the window goes on; nothing it raises
// leaves it.
class TNorvanePresenter {
 public:
  TNorvanePresenter(INorvaneView& view, TPresenterSetup setup);
  TNorvanePresenter(const TNorvanePresenter&) = delete;
  TNorvanePresenter& operator=(const TNorvanePresenter&) = delete;

  // The start: the designed values, the log of the command line, the
  // settings, the language; everything shown, then the focus on the first
  // enabled control of the tab order.
  void FormCreate();
  // Once the window shows: a box that names the command line's arguments
  // it could not take as the log, with the reason (StartRefusal), if any.
  // Runs once.
  void FormShown();
  // The settings kept, in one write: the values that changed since they
  // were read and those the file lacks; a file that holds them all, with
  // nothing changed, is left untouched. Runs once; later calls do nothing.
  void FormDestroy();

  // A control's text or check changed (by the user, or as asked).
  void LogChanged(const std::string& text);
  void PowerChanged(std::string_view control, const std::string& text);
  void FlagChanged(std::string_view control, bool checked);

  // A push button clicked, or a menu item chosen (its short-cut included).
  void Click(std::string_view control);
  void MenuChosen(std::string_view item);

  // The file field's keys and clicks. A modifier key held alone and let go
  // opens the dialog as any other key; held for Shift+Tab or a short-cut,
  // it leaves those to the window.
  TKeyOutcome LogFieldKeyDown(TKey key, TModifiers modifiers, bool repeat);
  TKeyOutcome LogFieldKeyUp(TKey key);
  void LogFieldPress(TMouseButton button);
  // A button let go; `inside`: over the field. True when it opened the dialog.
  bool LogFieldRelease(TMouseButton button, bool inside);
  void LogFieldFocusLost();
  // A key about to be taken as a short-cut while the file field has the
  // focus: true for a modifier key, which the field keeps (Alt alone does
  // not move into the menu bar); any other key ends a modifier held alone.
  bool LogFieldKeepsShortCut(TKey key);

  // Whether a drag carrying these local files may be dropped; and the drop,
  // taken as if chosen in the file dialog. True when a file was taken.
  static bool CanDrop(const std::vector<std::string>& localFiles);
  bool Drop(const std::vector<std::string>& localFiles);

  // What typing `typed` into a power field that holds `text` puts in place
  // of its selection `from`..`to` (PowerTypingAt, UTF-16 places); nothing:
  // refused.
  std::optional<std::u16string> PowerTyped(std::u16string_view text, std::size_t from, std::size_t to,
                                           std::u16string_view typed) const;
  // One step of a power field (Up, Down, a press on the step button).
  void PowerStep(std::string_view control, int delta);
  // A power field's step button held: pressed on the half that steps by
  // `delta` (+1 the upper, -1 the lower) it steps at once; the pointer
  // moved over the half that steps by `half` (0: off the button); a tick
  // of the view's repeat timer, which steps while the pointer is on the
  // half pressed; let go. A press and a tick give the repeat timer's next
  // interval in ms (kFirstStepRepeatMs, then kStepRepeatMs), 0: stop it.
  int StepPressed(std::string_view control, int delta);
  void StepMoved(int half);
  int StepTick();
  void StepReleased();
  // The half of `control`'s step button drawn pressed: the delta of the
  // half held while the pointer is on it, else 0.
  int StepShown(std::string_view control) const;
  // A view's own handler run inside the same guard as the presenter's.
  void Run(const std::function<void()>& handler);

  // What the window holds now.
  const TFormValues& Values() const { return values_; }
  const TConditions& Conditions() const { return conditions_; }
  // The window's caption in the current language.
  std::string Caption() const;
  bool Busy() const { return busy_; }

 private:
  class TRunServices;

  template <class Handler>
  void Guard(Handler&& handler);
  int Box(const TBox& box);
  void ShowError(const std::string& message, const std::string& detail);
  void ShowAll();
  void UseLanguage();
  void SetLog(const std::string& path);
  void ShowPower(const TPowerRow& row, const std::string& text);
  void SelectFile();
  void Apply();
  void About();
  void Undo();
  void EditConditions();
  void ShowUndo();
  void OpenAfterwards(const std::string& path);
  int Stepped(TStepRepeat::TStep step);

  INorvaneView& view_;
  TPresenterSetup setup_;
  TFormValues values_;
  std::optional<TFormValues> loaded_;  // as the settings held them; none before FormCreate
  TConditions conditions_;
  TConditions conditionsLoaded_;
  bool destroyed_ = false;
  std::string startRefusal_;  // for FormShown
  bool applyEnabled_ = false;  // Apply as the window shows it
  bool busy_ = false;
  std::string dialogFileName_;  // the name the open dialog offers again
  int dialogFilterIndex_ = 1;
  TKey logModifier_ = TKey::Other;  // a modifier key held alone in the file field
  TMouseButton logPressed_ = TMouseButton::Other;
  TStepRepeat stepHeld_;     // a step button held
  std::string stepControl_;  // its power field
};

}  // namespace norvane
