// TfmNorvane: the controls, Qt's events as the presenter's calls, and what
// the presenter asks (see ufmNorvane.h).
#include "ufmNorvane.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <utility>
#include <vector>

#include "conditionsdialog.h"
#include "formrules.h"
#include "formdesc.h"
#include "platformservices.h"
#include "powerfield.h"
#include "settingslocation.h"
#include "textfit.h"
#include "texts.h"
#include "toolkittranslations.h"
#include "versionline.h"

namespace norvane {

// Runs a main window whose widgets are reached by name: MakeControl and MakeMenus store the form
// description's names as object names, and the handlers and view methods look them up with Find.
// The constructor makes the presenter, then the widgets and connections, and calls FormCreate
// last, when the controls can already be found. After that, signals, filtered events and drops go
// to the presenter, which answers through methods such as SetText and ShowTexts. File paths pass
// between them as bytes in the system's encoding, other texts as UTF-8.
TfmNorvane* fmNorvane = nullptr;

namespace {

std::string Bytes(const QString& text) { return text.toUtf8().toStdString(); }

QString Name(std::string_view name) {
  return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// A path in the system's encoding, as form/ and the run take it.
std::string Encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A control of the form description on `client`: its kind of widget, its
// name and enabled state. Its text, hint, place and font are ShowTexts'
// (the bevel's line is drawn in its place).
QWidget* MakeControl(QWidget* client, const TControlDesc& c, TNorvanePresenter& presenter) {
  // Each control kind needs a case below, because w is used after the switch without a null check.
  QWidget* w = nullptr;
  switch (c.Kind) {
    case TControlKind::Label: {
      auto* label = new QLabel(client);
      // Without this, QLabel guesses the format, and a text that looks like HTML would be shown as
      // markup.
      label->setTextFormat(Qt::PlainText);
      w = label;
      break;
    }
    case TControlKind::Edit: {
      auto* edit = new QLineEdit(client);
      edit->setReadOnly(c.ReadOnly);
      w = edit;
      break;
    }
    case TControlKind::Button:
      w = new QPushButton(client);
      break;
    case TControlKind::CheckBox:
      w = new QCheckBox(client);
      break;
    case TControlKind::PowerField: {
      auto* field = new TPowerEdit(presenter, client);
      if (c.Centred) field->setAlignment(Qt::AlignCenter);
      w = field;
      break;
    }
    case TControlKind::Bevel: {
      auto* bevel = new QFrame(client);
      bevel->setFrameShape(QFrame::HLine);
      bevel->setFrameShadow(QFrame::Sunken);
      bevel->setGeometry(c.Place.Left, c.Place.Top, c.Place.Width, c.Place.Height);
      bevel->setFrameRect(QRect(0, 0, c.Place.Width, 2));  // the line runs along the top edge
      w = bevel;
      break;
    }
  }
  // This name is the key for Find, so a control whose name is not set here cannot be reached by
  // the presenter.
  w->setObjectName(Name(c.Name));
  w->setEnabled(c.EnabledAtStart);
  return w;
}

// The menus of the form description on `bar`, their items with their
// short-cuts and enabled states; a menu's choices in a group of their own,
// one marked at a time.
void MakeMenus(QMenuBar* bar, const TFormDesc& form) {
  bar->setObjectName(Name(form.MenuName));
  for (const TMenuDesc& m : form.Menu) {
    QMenu* menu = bar->addMenu(Name(Tr(m.Text)));
    menu->setObjectName(Name(m.Name));
    // The group is made at the menu's first choice item and belongs to the menu, so menus without
    // choices have none.
    QActionGroup* choices = nullptr;
    for (const TMenuItemDesc& item : m.Items) {
      QAction* action = item.Separator() ? menu->addSeparator() : menu->addAction(Name(Tr(item.Text)));
      action->setObjectName(Name(item.Name));
      if (item.Choice) {
        if (!choices) choices = new QActionGroup(menu);
        action->setCheckable(true);
        // A QActionGroup is exclusive by default: checking one of its items unchecks the one
        // checked before.
        choices->addAction(action);
      }
      if (!item.ShortCut.Empty()) {
        // PortableText reads key names in their fixed English form, such as "Ctrl+O", whatever
        // language the program runs in.
        action->setShortcut(QKeySequence(QString::fromStdString(ShortCutText(item.ShortCut)),
                                         QKeySequence::PortableText));
      }
      action->setEnabled(item.EnabledAtStart);
    }
  }
}

// A Qt key as the presenter tells keys apart.
TKey KeyOf(int key) {
  // Variants of a key fold into one value: Return and the keypad's Enter both give Enter. Backtab
  // gives Tab, and ModifiersOf adds the Shift that tells it from a plain Tab.
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return TKey::Tab;
    case Qt::Key_Escape: return TKey::Escape;
    case Qt::Key_Return:
    case Qt::Key_Enter: return TKey::Enter;
    case Qt::Key_F4: return TKey::F4;
    case Qt::Key_F10: return TKey::F10;
    case Qt::Key_Up: return TKey::Up;
    case Qt::Key_Down: return TKey::Down;
    case Qt::Key_Shift: return TKey::Shift;
    case Qt::Key_Control: return TKey::Control;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return TKey::Alt;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: return TKey::Meta;
    default: return TKey::Other;
  }
}

TModifiers ModifiersOf(const QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  // Qt reports Shift+Tab as Backtab, with or without Shift held.
  return {.Shift = mods.testFlag(Qt::ShiftModifier) || event->key() == Qt::Key_Backtab,
          .Control = mods.testFlag(Qt::ControlModifier),
          .Alt = mods.testFlag(Qt::AltModifier),
          .Meta = mods.testFlag(Qt::MetaModifier)};
}

// The local files a drag carries, in the system's encoding.
std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    // Other addresses are skipped, not refused: a drag of two files and one web link gives two
    // entries, and a web link alone gives an empty list.
    if (url.isLocalFile()) files.push_back(Encoded(url.toLocalFile()));
  }
  return files;
}

TMouseButton ButtonOf(Qt::MouseButton button) {
  if (button == Qt::LeftButton) return TMouseButton::Left;
  if (button == Qt::RightButton) return TMouseButton::Right;
  return TMouseButton::Other;
}

}  // namespace

QString DefaultSettingsPath() {
  const std::string program = Encoded(QCoreApplication::applicationFilePath());
  // SettingsPath works on encoded bytes, so the program's path is encoded for it and its result
  // decoded back into a QString.
  return QFile::decodeName(QByteArray::fromStdString(SettingsPath(BuiltSettingsPlace(), ProcessEnvironment(program))));
}

TfmNorvane::TfmNorvane(IPlatformServices& services, QStringList arguments, QString settingsPath,
                       const TWindowFonts& fonts, QWidget* parent)
    : QMainWindow(parent), services_(services), settingsPath_(std::move(settingsPath)) {
  std::vector<std::string> args;
  for (const QString& argument : arguments) args.push_back(Encoded(argument));
  // The presenter must exist before CreateComponents and ConnectHandlers, since the power fields
  // and the handlers' lambdas take references to it.
  presenter_ = std::make_unique<TNorvanePresenter>(
      *this, TPresenterSetup{
                 .arguments = std::move(args),
                 .settingsPath = Encoded(settingsPath_),
                 .decimalPoint = [] { return TPowerEdit::DecimalPoint(); },
                 .aboutText =
                     [this] {
                       // VersionFile is read each time the about text is asked for, so setting it
                       // after construction still takes effect.
                       const QFileInfo executable(VersionFile.isEmpty() ? OwnExecutablePath() : VersionFile);
                       // The date of its last modification, in local time, as
                       // the user's short date.
                       const auto shortDate = [&executable](const std::filesystem::path&) {
                         return QLocale::system()
                             .toString(executable.lastModified().date(), QLocale::ShortFormat)
                             .toStdString();
                       };
                       return AboutText(executable.filesystemFilePath(), shortDate);
                     },
             });
  // These steps build on each other: the handlers look up widgets made here, and centring needs
  // the size that adjustSize gives the window.
  CreateComponents(fonts);
  ConnectHandlers();
  CenterOnDesktop();
  presenter_->FormCreate();
}

// The presenter's FormDestroy has to run in this body, while presenter_ and the widgets still
// exist. Afterwards the members are destroyed first, then the child widgets with the base class.
TfmNorvane::~TfmNorvane() { FormDestroy(); }

void TfmNorvane::keyPressEvent(QKeyEvent* event) {
  // The file field takes every key for itself, F10 too.
  if (OpensMenuBar(KeyOf(event->key()), ModifiersOf(event))) {
    // The key is accepted even when the bar has no titles, so it goes no further in either case.
    const QList<QAction*> titles = menuBar()->actions();
    if (!titles.isEmpty()) menuBar()->setActiveAction(titles.first());
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TfmNorvane::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // exchange sets shown_ and returns its old value: the first show gets false and goes on, a later
  // one gets true and stops here.
  if (std::exchange(shown_, true)) return;
  // Once the window is on the screen, the start's box above it.
  QTimer::singleShot(0, this, [this] { presenter_->FormShown(); });
}

void TfmNorvane::FormDestroy() {
  // Destroying goes out before the presenter's own FormDestroy, so its receivers still find the
  // presenter as it was.
  presenter_->Run([this] { emit Destroying(); });
  presenter_->FormDestroy();
  // The override cursor belongs to the whole application, so one left up here would outlast the
  // window.
  if (busy_) QGuiApplication::restoreOverrideCursor();
  busy_ = false;
}

void TfmNorvane::CreateComponents(const TWindowFonts& fonts) {
  const TFormDesc& form = NorvaneForm();
  setObjectName(Name(form.Name));
  setWindowTitle(Name(form.Caption));
  // The desktop theme's icon is preferred; the picture in the program's resources serves where the
  // theme has none.
  setWindowIcon(
      QIcon::fromTheme(QStringLiteral("norvane"), QIcon(QStringLiteral(":/norvane/norvane.png"))));
  // A fixed frame with the system menu and the close box only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(fonts.window);
  QPalette face = palette();
  // Only the background role changes, so that the window's face has the colour of its buttons.
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAcceptDrops(true);

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  client->setFixedSize(form.ClientWidth, form.ClientHeight);
  setCentralWidget(client);

  // The menus keep the desktop's menu font.
  auto* bar = new QMenuBar(this);
  bar->setFont(QApplication::font("QMenuBar"));
  setMenuBar(bar);
  MakeMenus(bar, form);

  // The font is kept in a member because ShowTexts sets it anew on the controls each time it runs.
  textFont_ = fonts.text;
  for (const TControlDesc& c : form.Controls) MakeControl(client, c, *presenter_);
  LogField()->setAcceptDrops(false);  // a dropped file is the window's to take

  const auto order = form.TabOrder;
  // Neighbours are linked in pairs: A, B, C gives A to B, then B to C. Testing i + 1 against the
  // size also covers an empty list, where size() - 1 would wrap round.
  for (std::size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(Find(order[i]), Find(order[i + 1]));

  // The window takes the size of the menu bar and the fixed client area.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
}

QLineEdit* TfmNorvane::LogField() const { return Find<QLineEdit>("edLog"); }

void TfmNorvane::ConnectHandlers() {
  // The lambdas capture p by reference, which refers to the presenter itself and not to this local
  // name, so they stay valid after the method returns.
  TNorvanePresenter& p = *presenter_;
  connect(LogField(), &QLineEdit::textChanged, this, [&p](const QString& text) { p.LogChanged(Encoded(text)); });
  for (const TControlDesc& c : NorvaneForm().Controls) {
    // The lambdas copy the view but not its characters, so the names in the form description must
    // live as long as the connections.
    const std::string_view name = c.Name;
    QWidget* w = Find(name);
    if (c.Kind == TControlKind::Button) {
      connect(static_cast<QPushButton*>(w), &QPushButton::clicked, this, [&p, name] { p.Click(name); });
      // Enter presses the focused button.
      w->installEventFilter(this);
    } else if (c.Kind == TControlKind::CheckBox) {
      // toggled also fires when SetChecked changes the box, so a change made by the presenter
      // comes back to it as FlagChanged.
      connect(static_cast<QCheckBox*>(w), &QCheckBox::toggled, this,
              [&p, name](bool checked) { p.FlagChanged(name, checked); });
    } else if (c.Kind == TControlKind::PowerField) {
      connect(static_cast<TPowerEdit*>(w), &QLineEdit::textChanged, this,
              [&p, name](const QString& text) { p.PowerChanged(name, Bytes(text)); });
    }
  }
  for (const TMenuDesc& m : NorvaneForm().Menu) {
    for (const TMenuItemDesc& item : m.Items) {
      if (item.Separator()) continue;
      const std::string_view name = item.Name;
      // triggered, unlike toggled, does not fire on setChecked, so marking a menu choice from
      // SetChecked does not count as choosing it.
      connect(Find<QAction>(name), &QAction::triggered, this,
              [&p, name] { p.MenuChosen(name); });
    }
  }
  LogField()->installEventFilter(this);
  // The cancel button: Escape presses it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setObjectName(QStringLiteral("EscapeShortcut"));
  auto* cancel = static_cast<QPushButton*>(Find(NorvaneForm().CancelButton));
  // click does nothing on a disabled button, so Escape has no effect while the cancel button is
  // disabled.
  connect(escape, &QShortcut::activated, cancel, &QPushButton::click);
}

void TfmNorvane::CenterOnDesktop() {
  const QScreen* desktop = QGuiApplication::primaryScreen();
  if (!desktop) return;
  // The available area leaves out panels and docks, so its corner need not be 0, 0 and is passed
  // on along with the size.
  const QRect a = desktop->availableGeometry();
  const TPlace at = Centred({.Left = a.x(), .Top = a.y(), .Width = a.width(), .Height = a.height()}, width(), height());
  move(at.Left, at.Top);
}

// --- What the presenter asks ---

void TfmNorvane::SetText(std::string_view control, const std::string& text) {
  if (auto* label = qobject_cast<QLabel*>(Find(control))) {
    // A line too long for its label ends in an ellipsis; its hint holds it whole.
    const QString whole = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // The cut is measured with the label's present font and width, so it is right only for the
    // geometry the label has now.
    label->setText(label->fontMetrics().elidedText(whole, Qt::ElideRight, label->width()));
    label->setToolTip(label->text() == whole ? QString() : whole);
    return;
  }
  auto* edit = qobject_cast<QLineEdit*>(Find(control));
  if (!edit) return;
  const QString shown = edit == LogField() ? QFile::decodeName(QByteArray::fromStdString(text))
                                      : QString::fromUtf8(text.data(), qsizetype(text.size()));
  // Setting a QLineEdit's text moves the cursor to the end and clears the undo history. Skipping
  // an equal text lets the presenter echo what the user is typing without disturbing it.
  if (edit->text() != shown) edit->setText(shown);
}

void TfmNorvane::SetEnabled(std::string_view control, bool enabled) {
  // One name may stand for a widget or a menu item, so both are tried; an unknown name changes
  // nothing.
  if (QWidget* w = Find(control)) w->setEnabled(enabled);
  if (auto* item = Find<QAction>(control)) item->setEnabled(enabled);
}

void TfmNorvane::SetChecked(std::string_view control, bool checked) {
  if (auto* box = qobject_cast<QCheckBox*>(Find(control))) box->setChecked(checked);
  if (auto* item = Find<QAction>(control)) item->setChecked(checked);
}

void TfmNorvane::SetMark(std::string_view control, const std::string& hint) {
  auto* field = qobject_cast<TPowerEdit*>(Find(control));
  if (!field) return;
  field->SetFault(Name(hint));
  // The form's Find is dereferenced unchecked: a TPowerEdit found under this name was made from
  // the description's entry of that name.
  field->setToolTip(Name(ShownHint(*NorvaneForm().Find(control), hint)));
}

void TfmNorvane::SetFocus(std::string_view control) {
  QWidget* w = Find(control);
  if (!w) return;
  w->setFocus(Qt::OtherFocusReason);
  // A power field's value is selected whole, so that typing replaces it; other controls only get
  // the focus.
  if (auto* field = qobject_cast<TPowerEdit*>(w)) field->selectAll();
}

void TfmNorvane::ShowTexts() {
  UseToolkitTranslations(ToolkitRussian(presenter_->Values().Language, SystemLocaleName()));
  const TFormDesc& form = NorvaneForm();
  setWindowTitle(Name(Tr(form.Caption)));
  for (const TMenuDesc& m : form.Menu) {
    Find<QMenu>(m.Name)->setTitle(Name(Tr(m.Text)));
    for (const TMenuItemDesc& item : m.Items) {
      if (!item.Separator()) Find<QAction>(item.Name)->setText(Name(Tr(item.Text)));
    }
  }
  QWidget* client = centralWidget();
  for (const TControlDesc& c : form.Controls) {
    QWidget* w = Find(c.Name);
    // Each label goes back to the form's own text, which replaces a line set earlier through
    // SetText.
    if (auto* label = qobject_cast<QLabel*>(w)) label->setText(Name(Tr(c.Text)));
    if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(Name(Tr(c.Text)));
    if (!c.Hint.empty()) w->setToolTip(Name(Tr(c.Hint)));
    // Place and font return to the description's values before the fitting, which may have widened
    // controls or shrunk fonts. Without this, the fit for one language would be the starting point
    // for the next.
    w->setGeometry(c.Place.Left, c.Place.Top, c.Place.Width, c.Place.Height);
    w->setFont(c.Font == TFontRole::Text ? textFont_ : font());
  }
  FitTextsToControls(client);
}

// While the window is hidden the box gets no owner, as for a box shown during FormCreate, before
// the window is first on the screen.
int TfmNorvane::ShowBox(const TBox& box) { return services_.ShowBox(isVisible() ? this : nullptr, box); }

std::optional<TConditions> TfmNorvane::RunConditionsDialog(const TConditions& shown, std::string_view focus) {
  TConditionsDialog dialog(shown, focus, this);
  // Values are returned only from an accepted dialog; nullopt tells the presenter that the user
  // backed out.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Values();
}

std::optional<TOpenChoice> TfmNorvane::RunOpenDialog(const TOpenRequest& request) {
  return services_.RunOpenDialog(this, request);
}

bool TfmNorvane::OpenWith(const std::string& absolutePath, TOpener opener) {
  return services_.OpenDocument(QFile::decodeName(QByteArray::fromStdString(absolutePath)), opener);
}

void TfmNorvane::SetBusy(bool busy) {
  // Override cursors stack, so each one set needs one restore. Two calls with true followed by one
  // with false would leave the wait cursor up without this test.
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
}

void TfmNorvane::Close() { close(); }

// --- Events ---

bool TfmNorvane::eventFilter(QObject* watched, QEvent* event) {
  // Returning true ends the event here, while false lets the widget handle it as usual. Only the
  // buttons' key presses are judged; their other events pass.
  if (auto* button = qobject_cast<QPushButton*>(watched)) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const TKeyOutcome outcome = ButtonKeyDown(KeyOf(key->key()), ModifiersOf(key), key->isAutoRepeat());
    if (outcome == TKeyOutcome::Press) button->click();
    return outcome != TKeyOutcome::Window;
  }
  if (watched != LogField()) return QMainWindow::eventFilter(watched, event);
  TNorvanePresenter& p = *presenter_;
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Qt sends this event before it looks for a matching shortcut. Accepting it makes the key
      // arrive as an ordinary KeyPress in the field, so a key such as Escape can reach
      // LogFieldKeyDown instead of the cancel button.
      if (!p.LogFieldKeepsShortCut(KeyOf(static_cast<QKeyEvent*>(event)->key()))) return false;
      event->accept();
      return true;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      return p.LogFieldKeyDown(KeyOf(key->key()), ModifiersOf(key), key->isAutoRepeat()) != TKeyOutcome::Window;
    }
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      // A held key produces repeated release and press pairs, so only the release that is not a
      // repeat counts as letting go.
      if (key->isAutoRepeat()) return false;
      // The test differs from the one for presses: a release is kept from the field only when the
      // outcome is Dialog.
      return p.LogFieldKeyUp(KeyOf(key->key())) == TKeyOutcome::Dialog;
    }
    case QEvent::FocusOut:
      p.LogFieldFocusLost();
      return false;
    case QEvent::MouseButtonPress:
    // The second press of a double click arrives as this event type, not as a press. Handling both
    // gives each release a press before it.
    case QEvent::MouseButtonDblClick:
      p.LogFieldPress(ButtonOf(static_cast<QMouseEvent*>(event)->button()));
      return false;
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // The field goes on receiving the mouse while a button is held, so a release may lie outside
      // it: one at x = -5 is reported as not inside.
      p.LogFieldRelease(ButtonOf(mouse->button()), LogField()->rect().contains(mouse->position().toPoint()));
      return false;
    }
    case QEvent::ContextMenu:
      // No menu: the right click and the menu key that ask for one come here
      // as a click and a key press as well, and those open the dialog.
      event->accept();
      return true;
    default:
      return false;
  }
}

void TfmNorvane::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The style marks the control that has the focus always, not only once the
  // focus has been moved by keyboard since the window was last activated.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    setAttribute(Qt::WA_KeyboardFocusChange);
}

// Entering is judged by the same test as moving, so the two cannot disagree about a drag.
void TfmNorvane::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void TfmNorvane::dragMoveEvent(QDragMoveEvent* event) {
  if (TNorvanePresenter::CanDrop(LocalFiles(event->mimeData()))) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TfmNorvane::dropEvent(QDropEvent* event) {
  // Drop gets the list filtered as in dragMoveEvent, and its result decides whether the drag's
  // source is told that the files were taken.
  if (presenter_->Drop(LocalFiles(event->mimeData()))) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

}  // namespace norvane
