// The window's behaviour (see presenter.h).
#include "presenter.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "errorbox.h"
#include "formdesc.h"
#include "formrules.h"
#include "inifile.h"
#include "paths.h"
#include "runnotes.h"
#include "powerrules.h"
#include "settingslocation.h"
#include "startline.h"
#include "texts.h"
#include "undo.h"
#include "windowreason.h"

namespace norvane {

namespace {

// Turns the window's events into changes of the form's values and conditions, and shows the
// results through the view. FormCreate must come first: it loads the settings and keeps a start
// refusal for FormShown, and FormDestroy saves only when that load succeeded. A chosen or dropped
// log goes through SetLog to LogChanged, which decides whether a run and an undo are offered.
// Apply checks the power fields and conditions, then hands a copy of the values to ApplyToFile,
// whose questions come back through TRunServices. Clicks, menu items and other handlers run inside
// Guard, which shows their failures in an error box.
const TPowerRow* PowerRowOf(std::string_view control) {
  for (const TPowerRow& row : kPowerRows) {
    if (row.control == control) return &row;
  }
  return nullptr;
}

bool IsModifier(TKey key) {
  return key == TKey::Shift || key == TKey::Control || key == TKey::Alt || key == TKey::Meta;
}


// A path as the system gives it, made absolute, in the same encoding.
std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(FileSystemPath(path), ec);
  // A path the system cannot make absolute is used as it was given.
  if (ec) return path;
  const std::u8string text = full.u8string();  // UTF-8 on Windows, the bytes as they are elsewhere
  return std::string(text.begin(), text.end());
}

std::string AbsoluteFolderOf(const std::string& path) {
  // Made absolute first, since a bare file name such as "log.adi" has no parent folder of its own.
  const std::u8string text = std::filesystem::path(FileSystemPath(AbsolutePath(path))).parent_path().u8string();
  return std::string(text.begin(), text.end());
}

// The log has a backup and the note of the run that made it: the undo may
// be tried (it still refuses where either file changed since).
bool UndoOffered(const std::string& log) {
  if (log.empty()) return false;
  // With an error code, a file that cannot be examined counts as not there, so the undo is greyed
  // instead of a failure being shown.
  std::error_code ec;
  return std::filesystem::is_regular_file(FileSystemPath(ReplaceExtension(log, ".bak")), ec) &&
         std::filesystem::is_regular_file(FileSystemPath(UndoNotePath(log)), ec);
}

// Why an undo was refused, in the window's language.
std::string UndoRefusalText(const TUndoRefused& refused) {
  const std::string& path = refused.Path();
  switch (refused.Why()) {
    case TUndoRefusal::NoBackup: return TrFormat(TrMark("нет резервной копии %1"), {path});
    case TUndoRefusal::BackupNotALog:
      return TrFormat(TrMark("резервная копия %1 не журнал ADIF (в ней нет ни <EOH>, ни <EOR>)"), {path});
    case TUndoRefusal::NoNote:
      return TrFormat(TrMark("рядом с резервной копией нет отметки последней установки (%1)"), {path});
    case TUndoRefusal::LogChanged: return TrFormat(TrMark("файл %1 изменён после последней установки"), {path});
    case TUndoRefusal::BackupChanged:
      return TrFormat(TrMark("резервная копия %1 изменена после последней установки"), {path});
  }
  return {};
}

// The misread question's buttons, the recommended answer first.
constexpr int kReadByAdifButton = 0, kWriteAsIsButton = 1, kCancelButton = 2;

}  // namespace

bool WindowKeepsKey(TKey key, TModifiers modifiers) {
  return std::any_of(std::begin(kWindowKeys), std::end(kWindowKeys), [&](const TWindowKeyRow& row) {
    // The modifiers must match exactly: a row for a key alone does not cover the same key with
    // Shift held.
    return row.key == key && row.modifiers == modifiers;
  });
}

TKeyOutcome ButtonKeyDown(TKey key, TModifiers modifiers, bool repeat) {
  if (key != TKey::Enter || modifiers != TModifiers{}) return TKeyOutcome::Window;
  // The auto-repeat of a held Enter is taken but does nothing, so one press of the key presses the
  // button once.
  return repeat ? TKeyOutcome::Swallowed : TKeyOutcome::Press;
}

bool OpensMenuBar(TKey key, TModifiers modifiers) { return key == TKey::F10 && modifiers == TModifiers{}; }

bool MayShowHint(const TControlDesc& control) {
  // A power field counts even without a designed hint, because its mark can give it one later.
  return !control.Hint.empty() || control.Kind == TControlKind::PowerField || control.Kind == TControlKind::Label;
}

std::string ShownHint(const TControlDesc& control, std::string_view mark) {
  // A mark takes precedence over the designed hint and is shown as it is; only the designed hint
  // goes through the translation here.
  if (!mark.empty() || control.Hint.empty()) return std::string(mark);
  return std::string(Tr(control.Hint));
}

std::vector<TDialogFilter> DialogFilters(std::string_view filter) {
  std::vector<TDialogFilter> filters;
  // Names and patterns alternate between bars: "Logs|*.adi|All|*.*" gives two filters. A last name
  // with no bar behind it gets an empty pattern, and only names are translated.
  while (!filter.empty()) {
    const std::size_t bar = filter.find('|');
    const std::string_view name = filter.substr(0, bar);
    filter = bar == std::string_view::npos ? std::string_view() : filter.substr(bar + 1);
    const std::size_t next = filter.find('|');
    const std::string_view pattern = filter.substr(0, next);
    filter = next == std::string_view::npos ? std::string_view() : filter.substr(next + 1);
    filters.push_back({.name = std::string(Tr(name)), .pattern = std::string(pattern)});
  }
  return filters;
}

std::string DesktopFilterLine(const TDialogFilter& filter) {
  // Desktop dialogs take patterns separated by blanks, where "*.*" would miss names without a dot.
  // The pattern "*.adi;*.adif" under the name "Logs" gives "Logs (*.adi *.adif)".
  std::string pattern = filter.pattern == "*.*" ? "*" : filter.pattern;
  std::replace(pattern.begin(), pattern.end(), ';', ' ');
  return filter.name + " (" + pattern + ")";
}

int DesktopFilterIndex(const std::vector<TDialogFilter>& filters, std::string_view selected) {
  for (std::size_t i = 0; i < filters.size(); ++i) {
    // A match is accepted on the full line or on the bare name. Indexes count from 1, which leaves
    // 0 for no match.
    if (selected == DesktopFilterLine(filters[i]) || selected == filters[i].name) return int(i) + 1;
  }
  return 0;
}

// What the apply run asks of the window, answered through the view.
class TNorvanePresenter::TRunServices : public IApplyServices {
 public:
  // Holds only a reference, so the presenter must outlive the run; Apply makes this object on its
  // own stack.
  explicit TRunServices(TNorvanePresenter& presenter) : p_(presenter) {}
  std::string Caption() const override { return p_.Caption(); }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    p_.Box({.icon = TBoxIcon::Information, .caption = caption, .text = text});
  }
  TMisreadAnswer AskMisread(const std::string& text, const std::string& caption, bool offerWriteAsIs) override {
    std::vector<std::string> buttons{std::string(Tr(kReadByAdifAnswer)), std::string(Tr(kWriteAsIsAnswer)),
                                     std::string(Tr(kCancelAnswer))};
    // Without the answer that would write nothing, Cancel takes its place.
    if (!offerWriteAsIs) buttons.erase(buttons.begin() + kWriteAsIsButton);
    // Cancel is at index 2 when three buttons stand, and at index 1 once the middle one is gone.
    const int cancel = offerWriteAsIs ? kCancelButton : kWriteAsIsButton;
    const int answer = p_.Box({.icon = TBoxIcon::Warning,
                               .caption = caption,
                               .text = text,
                               .buttons = buttons,
                               .defaultButton = kReadByAdifButton,
                               .escapeButton = cancel});
    if (answer == kReadByAdifButton) return TMisreadAnswer::ReadByAdifRules;
    // Index 1 means "write as is" only when that button was offered; in the box of two it is
    // Cancel, as is any answer not recognised.
    if (offerWriteAsIs && answer == kWriteAsIsButton) return TMisreadAnswer::WriteAsIs;
    return TMisreadAnswer::Cancel;
  }
  bool AskPreview(const std::string& text, const std::string& caption) override {
    const int answer = p_.Box({.icon = TBoxIcon::Information,
                               .caption = caption,
                               .text = text,
                               .buttons = {std::string(Tr(kWriteAnswer)), std::string(Tr(kCancelAnswer))},
                               .defaultButton = 0,
                               .escapeButton = 1});
    // Only the first button lets the run write; any other answer counts as a refusal.
    return answer == 0;
  }
  // Changes the form's value and its check box. The run already under way works on the copy that
  // Apply made and is not changed by this.
  void CheckAdifRecords() override { p_.FlagChanged("chAdifRecords", true); }
  void OpenDocument(const std::string& path) override { p_.OpenAfterwards(path); }

 private:
  TNorvanePresenter& p_;
};

// The values start as designed and the view is only stored, not called, before FormCreate. The
// loaded snapshot is left empty until a load succeeds.
TNorvanePresenter::TNorvanePresenter(INorvaneView& view, TPresenterSetup setup)
    : view_(view), setup_(std::move(setup)), values_(DesignedValues()),
      dialogFilterIndex_(NorvaneForm().OpenDialog.FilterIndex) {}

template <class Handler>
void TNorvanePresenter::Guard(Handler&& handler) {
  // The two known failure types come before the catch-all, which would otherwise show them without
  // their detail. By the time a box is shown, the handler's local objects are already destroyed,
  // so a failed run is no longer busy.
  try {
    handler();
  } catch (const TRunFailure& e) {
    ShowError(e.what(), e.Detail());
  } catch (const TIniFileError& e) {
    // The settings not written: why, in the window's language.
    const std::string reason = e.Cause() ? WindowReason(*e.Cause()) : std::string();
    ShowError(e.what(), reason.empty() ? std::string() : TrFormat("Причина: %1.", {reason}));
  } catch (...) {
    ShowError(CurrentFailureMessage(), {});
  }
}

void TNorvanePresenter::Run(const std::function<void()>& handler) { Guard(handler); }

// A box opened during a run changes the view's cursor but leaves busy_ alone, since the run is
// still going on. Outside a run the cursor is not touched at all.
int TNorvanePresenter::Box(const TBox& box) {
  // The normal cursor while the user reads it.
  const bool busy = busy_;
  if (busy) view_.SetBusy(false);
  const int answer = view_.ShowBox(box);
  if (busy) view_.SetBusy(true);
  return answer;
}

void TNorvanePresenter::ShowError(const std::string& message, const std::string& detail) {
  // Guard calls this from its catch blocks, where a new exception would escape Guard, so it is
  // stopped here.
  try {
    Box({.icon = TBoxIcon::Error,
         .caption = std::string(kApplicationTitle),
         .text = ErrorBoxText(message),
         .detail = detail});
  } catch (...) {
    // The box itself failed (no memory): there is nothing left to tell with.
  }
}

std::string TNorvanePresenter::Caption() const { return std::string(Tr(NorvaneForm().Caption)); }

void TNorvanePresenter::FormCreate() {
  Guard([this] {
    const std::string log = StartLogPath(setup_.arguments);
    if (!log.empty()) values_.Log = log;
    try {
      LoadSettings(values_, TIniFile(setup_.settingsPath), setup_.decimalPoint());
      LoadConditions(conditions_, TIniFile(setup_.settingsPath));
      // Kept unchanged beside the editable conditions, so that FormDestroy can give SaveConditions
      // both states.
      conditionsLoaded_ = conditions_;
    } catch (...) {
      UseLanguage();  // what was loaded before the failure, shown
      throw;
    }
    // Rules kept from an earlier session read the log by ADIF's tags, as
    // when they are chosen.
    if (conditions_.Any()) values_.AdifRecords = true;
    // Reached only when both loads succeeded. After a failed load it stays empty and FormDestroy
    // writes nothing, so half-read values do not replace the user's settings. The snapshot
    // includes the flag set just above.
    loaded_ = values_;
    UseLanguage();
  });
  // A guard of its own: a failure to load the settings does not skip the check of the arguments.
  // The text waits for FormShown.
  Guard([this] { startRefusal_ = StartRefusal(setup_.arguments); });
  // The focus on the first control of the tab order that takes it.
  const TFormDesc& form = NorvaneForm();
  for (std::string_view name : form.TabOrder) {
    const TControlDesc* c = form.Find(name);
    // Apply depends on the log just loaded, not on the design. A name the form does not know
    // counts as disabled and is passed over.
    const bool enabled = name == "btApply" ? CanApply(values_.Log) : c && c->EnabledAtStart;
    if (!enabled) continue;
    view_.SetFocus(name);
    return;
  }
}

void TNorvanePresenter::FormShown() {
  Guard([this] {
    // Emptied as it is taken, so a second call shows nothing.
    const std::string text = std::exchange(startRefusal_, std::string());
    if (!text.empty()) Box({.icon = TBoxIcon::Warning, .caption = Caption(), .text = text});
  });
}

void TNorvanePresenter::FormDestroy() {
  // Saving happens at most once, and not at all unless FormCreate loaded the settings completely.
  if (destroyed_ || !loaded_) return;
  // Set before the save, so that a save that fails is not tried again by a second call.
  destroyed_ = true;
  Guard([this] {
    const std::string decimalPoint = setup_.decimalPoint();
    TIniFile settings(setup_.settingsPath);
    // The installed program's folder is made by its first save.
    CreateSettingsFolder(settings.FileName());
    // The snapshot is certain to exist here because of the check at the top. The decimal point was
    // fetched before anything is written.
    SaveSettings(values_, settings, decimalPoint, &*loaded_);
    SaveConditions(conditions_, conditionsLoaded_, settings);
  });
}

void TNorvanePresenter::UseLanguage() {
  // The language is set first because the texts and marks shown by the next two calls are made in
  // it.
  SetLanguage(WindowLanguage(values_.Language, SystemLanguage()));
  view_.ShowTexts();
  ShowAll();
}

void TNorvanePresenter::ShowAll() {
  for (const TLanguageRow& row : kLanguageRows) view_.SetChecked(row.item, row.choice == values_.Language);
  // Each row names its field through a member pointer, so this loop serves every flag in the
  // table.
  for (const TFlagRow& row : kFlagRows) view_.SetChecked(row.control, values_.*row.value);
  for (const TPowerRow& row : kPowerRows) ShowPower(row, values_.*row.text);
  view_.SetText("laConditions", ConditionsLine(conditions_));
  SetLog(values_.Log);
}

void TNorvanePresenter::SetLog(const std::string& path) {
  // ShowAll passes values_.Log itself; assigning a string to itself leaves it unchanged.
  values_.Log = path;
  view_.SetText("edLog", path);
  // Called directly, so the buttons follow the new path whether or not the view reports a text set
  // by the program.
  LogChanged(path);
}

void TNorvanePresenter::ShowPower(const TPowerRow& row, const std::string& text) {
  values_.*row.text = text;
  view_.SetText(row.control, text);
  view_.SetMark(row.control, PowerFieldMark(row, text, setup_.decimalPoint()));
}

void TNorvanePresenter::LogChanged(const std::string& text) {
  values_.Log = text;
  const bool ready = CanApply(text);
  // Remembered as well as shown, because Apply can be reached by a short-cut while its menu item
  // is greyed.
  applyEnabled_ = ready;
  view_.SetEnabled("btApply", ready);
  view_.SetEnabled("NApply", ready);
  ShowUndo();
}

// Looks at the disk on each call, so it has to run again after anything that may create, rename or
// remove the backup or its note.
void TNorvanePresenter::ShowUndo() { view_.SetEnabled("NUndo", UndoOffered(values_.Log)); }

void TNorvanePresenter::PowerChanged(std::string_view control, const std::string& text) {
  const TPowerRow* row = PowerRowOf(control);
  if (!row) return;
  // Only the mark goes back to the view, since the text came from the field itself; PowerStep
  // relies on this stored copy. ShowPower is the way for texts that the program sets.
  values_.*row->text = text;
  view_.SetMark(row->control, PowerFieldMark(*row, text, setup_.decimalPoint()));
}

void TNorvanePresenter::FlagChanged(std::string_view control, bool checked) {
  for (const TFlagRow& row : kFlagRows) {
    if (row.control != control) continue;
    // A view that reports its own SetChecked back as a change ends here, because the value is then
    // already equal.
    if (values_.*row.value != checked) {
      values_.*row.value = checked;
      view_.SetChecked(row.control, checked);
    }
  }
}

void TNorvanePresenter::Click(std::string_view control) {
  Guard([&] {
    if (control == "btSelect") return SelectFile();
    if (control == "btApply") {
      struct TAfter {  // a run, even a failed one, may leave a backup and its note
        TNorvanePresenter& p;
        // A destructor covers the early returns and the exceptions alike, and it runs before Guard
        // shows the error, so the undo item is already right behind the box.
        ~TAfter() { p.ShowUndo(); }
      } after{*this};
      return Apply();
    }
    if (control == NorvaneForm().CancelButton) return view_.Close();
    for (const TPresetRow& row : kPresetRows) {
      if (row.control != control) continue;
      ApplyPreset(values_, row);
      // The preset changes the stored values; this loop then shows every power field with its mark
      // anew.
      for (const TPowerRow& power : kPowerRows) ShowPower(power, values_.*power.text);
    }
  });
}

void TNorvanePresenter::MenuChosen(std::string_view item) {
  Guard([&] {
    if (item == "NSelectFile") return SelectFile();
    if (item == "NApply") {
      struct TAfter {
        TNorvanePresenter& p;
        ~TAfter() { p.ShowUndo(); }
      } after{*this};
      return Apply();
    }
    if (item == "NUndo") return Undo();
    if (item == "NConditions") return EditConditions();
    if (item == "NExit") return view_.Close();
    if (item == "NAbout") return About();
    for (const TLanguageRow& row : kLanguageRows) {
      if (row.item != item) continue;
      values_.Language = std::string(row.choice);
      // Shows the whole form again, which also moves the check mark to the language just chosen.
      UseLanguage();
    }
  });
}

TKeyOutcome TNorvanePresenter::LogFieldKeyDown(TKey key, TModifiers modifiers, bool repeat) {
  if (IsModifier(key)) {
    // A modifier pressed alone opens the dialog only when let go, as another key may follow. Its
    // auto-repeat is not recorded: after Ctrl+C a still held Ctrl would otherwise count as pressed
    // alone again.
    if (!repeat) logModifier_ = key;
    return TKeyOutcome::Swallowed;
  }
  // Any other key makes the held modifier part of a combination, so letting it go later opens
  // nothing.
  logModifier_ = TKey::Other;
  if (WindowKeepsKey(key, modifiers)) return TKeyOutcome::Window;
  Guard([this] { SelectFile(); });  // the field's text is never edited by typing
  return TKeyOutcome::Dialog;
}

TKeyOutcome TNorvanePresenter::LogFieldKeyUp(TKey key) {
  if (!IsModifier(key)) return TKeyOutcome::Window;
  if (key != logModifier_) return TKeyOutcome::Swallowed;  // Alt let go does not enter the menu bar
  // Cleared before the dialog opens, so that one release opens it only once.
  logModifier_ = TKey::Other;
  Guard([this] { SelectFile(); });
  return TKeyOutcome::Dialog;
}

void TNorvanePresenter::LogFieldPress(TMouseButton button) {
  // A click with a modifier held opens the dialog by the click alone, not again when the modifier
  // is let go.
  logModifier_ = TKey::Other;
  logPressed_ = button;
}

bool TNorvanePresenter::LogFieldRelease(TMouseButton button, bool inside) {
  // A click, with either button: the field has no menu of its own.
  if (button == TMouseButton::Other || button != logPressed_) return false;
  // Forgotten before the place is checked: a release outside the field ends the click too. A
  // release of a different button has already returned above and leaves the pressed one waiting.
  logPressed_ = TMouseButton::Other;
  if (!inside) return false;
  Guard([this] { SelectFile(); });
  return true;
}

// The modifier may be let go in another window, as after Alt+Tab; without this, a later release
// here could open the dialog.
void TNorvanePresenter::LogFieldFocusLost() { logModifier_ = TKey::Other; }

bool TNorvanePresenter::LogFieldKeepsShortCut(TKey key) {
  if (IsModifier(key)) return true;
  // The short-cut's key may be handled before LogFieldKeyDown sees it, so the modifier is
  // forgotten here as well.
  logModifier_ = TKey::Other;
  return false;
}

bool TNorvanePresenter::CanDrop(const std::vector<std::string>& localFiles) {
  // Asks the same rule as Drop, so what is shown as droppable is what Drop accepts.
  return !DroppedLogPath(localFiles).empty();
}

bool TNorvanePresenter::Drop(const std::vector<std::string>& localFiles) {
  const std::string path = DroppedLogPath(localFiles);
  if (path.empty()) return false;
  Guard([&] {
    // The next open dialog offers this name. Unlike SelectFile, a drop does not change the
    // remembered dialog folder.
    dialogFileName_ = path;
    SetLog(path);
    if (CanApply(path)) view_.SetFocus("btApply");
  });
  return true;
}

std::optional<std::u16string> TNorvanePresenter::PowerTyped(std::u16string_view text, std::size_t from,
                                                            std::size_t to, std::u16string_view typed) const {
  return PowerTypingAt(text, from, to, typed, setup_.decimalPoint());
}

void TNorvanePresenter::PowerStep(std::string_view control, int delta) {
  Guard([&] {
    const TPowerRow* row = PowerRowOf(control);
    // Steps from the stored text and not from the view, so PowerChanged must have been told of
    // earlier typing.
    if (row) ShowPower(*row, StepPower(values_.*row->text, delta, setup_.decimalPoint()));
  });
}

int TNorvanePresenter::StepPressed(std::string_view control, int delta) {
  // Ticks carry no control name, so the one pressed is kept for them.
  stepControl_ = std::string(control);
  return Stepped(stepHeld_.Press(delta));
}

// Moving onto the opposite half pauses the repeat rather than reversing it: with +1 held, a half
// of -1 or 0 is not the pressed one.
void TNorvanePresenter::StepMoved(int half) { stepHeld_.Hover(half == stepHeld_.Held()); }

int TNorvanePresenter::StepTick() { return Stepped(stepHeld_.Tick()); }

void TNorvanePresenter::StepReleased() { stepHeld_.Release(); }

int TNorvanePresenter::StepShown(std::string_view control) const {
  // A half is shown pressed only on the control that was pressed, and only while the pointer is on
  // that half.
  return control == stepControl_ && stepHeld_.OnPressedHalf() ? stepHeld_.Held() : 0;
}

int TNorvanePresenter::Stepped(TStepRepeat::TStep step) {
  if (step.delta != 0) PowerStep(stepControl_, step.delta);
  // The view sets its timer from this value, also when no step was made; 0 stops it.
  return step.nextMs;
}

void TNorvanePresenter::SelectFile() {
  const TOpenDialogDesc& desc = NorvaneForm().OpenDialog;
  // In the current log's folder, or else in the one it was last used in.
  const std::string folder = DialogStartFolder(values_.Log, values_.DialogFolder);
  const TOpenRequest request{
      .filters = DialogFilters(desc.Filter),
      .filterIndex = dialogFilterIndex_,
      .defaultExt = std::string(desc.DefaultExt),
      .fileName = DialogOfferedName(dialogFileName_, folder),
      .folder = folder,
  };
  const std::optional<TOpenChoice> choice = view_.RunOpenDialog(request);
  if (!choice) return;  // cancelled: nothing changes
  dialogFileName_ = choice->fileName;
  dialogFilterIndex_ = choice->filterIndex;
  // Kept as an absolute folder, so that it means the same place when the program is later started
  // from another one.
  values_.DialogFolder = AbsoluteFolderOf(choice->fileName);
  SetLog(choice->fileName);
  // The focus moves on only when the run is possible, since a disabled button cannot take it.
  if (CanApply(choice->fileName)) view_.SetFocus("btApply");
}

void TNorvanePresenter::Apply() {
  if (!applyEnabled_) return;  // the menu item's short-cut while it is greyed
  const std::string decimalPoint = setup_.decimalPoint();
  // A field that holds no power value refuses the run, naming the field and
  // saying why; nothing is written.
  if (const auto refused = RefusedPower(values_, decimalPoint)) {
    Box({.icon = TBoxIcon::Error, .caption = Caption(), .text = ErrorBoxText(refused->message)});
    // The focus goes to the refused field after the box is closed. This check comes before the
    // busy state is entered.
    view_.SetFocus(refused->row->control);
    return;
  }
  struct TBusy {
    TNorvanePresenter& p;
    explicit TBusy(TNorvanePresenter& presenter) : p(presenter) {
      p.busy_ = true;
      p.view_.SetBusy(true);
    }
    // Ends the busy state on every way out, a refusal or an exception included.
    ~TBusy() {
      p.busy_ = false;
      p.view_.SetBusy(false);
    }
  } busy(*this);
  // The conditions as the settings file may hold them are read as the
  // dialog reads them: a refused one writes nothing.
  const TConditionsReading conditions = ReadConditions(conditions_);
  if (conditions.refusal) {
    Box({.icon = TBoxIcon::Error, .caption = Caption(), .text = ErrorBoxText(conditions.refusal->message)});
    return;
  }
  // Every rule reads the log by ADIF's tags.
  if (conditions.rules.Any()) FlagChanged("chAdifRecords", true);
  TRunServices services(*this);
  // Copied after the flag above may have changed, so the run includes it. From here on, changes to
  // the form, such as CheckAdifRecords, do not reach this run.
  const TFormValues values = values_;
  TPowerValues run = RunValues(values, decimalPoint);
  // The rules come from the conditions just read, not from the form's values, and so are added
  // separately.
  run.Rules = conditions.rules;
  ApplyToFile(values.Log, run, values.Backup, values.OpenAfter, services);
}

void TNorvanePresenter::OpenAfterwards(const std::string& path) {
  // The program for ADIF files, else the one for text files, else a box
  // that says so, with the path.
  const std::string full = AbsolutePath(path);
  // The text program is tried only when the first attempt fails, so at most one of them opens the
  // file.
  if (view_.OpenWith(full, TOpener::ForItsType) || view_.OpenWith(full, TOpener::ForText)) return;
  Box({.icon = TBoxIcon::Information, .caption = Caption(), .text = std::string(Tr(kNotOpenedText)) + "\n\n" + full});
}

void TNorvanePresenter::Undo() {
  // The log and its backup exchange names; a second undo brings the run back.
  struct TAfter {
    TNorvanePresenter& p;
    ~TAfter() { p.ShowUndo(); }
  } after{*this};
  const std::string log = values_.Log;
  // Without a log there is nothing to undo, and no box is shown.
  if (log.empty()) return;
  // Only a refusal is explained here; other failures go on to the Guard around the menu handler.
  try {
    const TUndone undone = UndoLastRun(log);
    std::string text = TrFormat(
        TrMark("Журнал %1 и его резервная копия %2 обменялись именами. Повторная отмена вернёт их обратно."),
        {log, undone.backupPath});
    // An earlier undo was broken off after the exchange but before its note; the added paragraph
    // tells the user that the exchange is now noted.
    if (undone.earlierExchange) {
      text += "\n\n";
      text += Tr(TrMark("Прерванная ранее отмена уже обменяла журнал и резервную копию, но не успела отметить обмен; "
                        "теперь он отмечен."));
    }
    // The exchange was made but its note could not be written, so the user is told that the next
    // undo only writes the note and the one after it brings the run back.
    if (!undone.noted) {
      text += "\n\n";
      text += Tr(TrMark("Отметка обмена не записана: повторная отмена только запишет её, следующая вернёт запуск."));
    }
    for (const TCutShortStep& step : undone.cutShort) text += "\n\n" + WindowCutShortStep(step);
    Box({.icon = TBoxIcon::Information, .caption = Caption(), .text = text});
  } catch (const TUndoRefused& e) {
    Box({.icon = TBoxIcon::Error,
         .caption = Caption(),
         .text = TrFormat(TrMark("Последняя установка не отменена: %1."), {UndoRefusalText(e)})});
  }
}

void TNorvanePresenter::EditConditions() {
  // The dialog works on a copy; conditions_ stays as it was until a choice has been read without a
  // refusal.
  TConditions shown = conditions_;
  std::string_view focus;
  for (;;) {
    const std::optional<TConditions> chosen = view_.RunConditionsDialog(shown, focus);
    if (!chosen) return;  // cancelled: nothing changes
    const TConditionsReading reading = ReadConditions(*chosen);
    if (!reading.refusal) {
      // The texts are stored as the user entered them, not the rules read from them, which is why
      // Apply reads them again.
      conditions_ = *chosen;
      view_.SetText("laConditions", ConditionsLine(conditions_));
      if (conditions_.Any()) FlagChanged("chAdifRecords", true);
      return;
    }
    // The dialog again, as the user left it, the refused field focused.
    Box({.icon = TBoxIcon::Error, .caption = Caption(), .text = ErrorBoxText(reading.refusal->message)});
    // The next round starts from what was just entered, so a refusal costs the user none of it.
    shown = *chosen;
    focus = reading.refusal->control;
  }
}

void TNorvanePresenter::About() {
  // Read first: without a version record nothing is shown but the failure.
  const std::string text = setup_.aboutText();
  Box({.icon = TBoxIcon::Information, .caption = Caption(), .text = text});
}

}  // namespace norvane
