// TfmNorvane: the controls, their binding to form/ and the handlers (see
// ufmNorvane.h).
#include "ufmNorvane.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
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
#include <QUrl>
#include <filesystem>
#include <vector>

#include "formrules.h"
#include "formdesc.h"
#include "handlerguard.h"
#include "inifile.h"
#include "opendialog.h"
#include "platformservices.h"
#include "powerfield.h"
#include "runnotes.h"
#include "settingslocation.h"
#include "textfit.h"
#include "texts.h"
#include "toolkittranslations.h"
#include "versionline.h"

namespace norvane {

TfmNorvane* fmNorvane = nullptr;

namespace {

// UTF-8, for texts the user reads or types; a path goes through Encoded instead, as file names
// follow the system's encoding.
std::string Bytes(const QString& text) { return text.toUtf8().toStdString(); }

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The length is passed along because a string_view need not end in a null character.
QString Name(std::string_view name) {
  return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// A path in the system's encoding, as form/ and the run take it.
std::string Encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A control of the form description on `client`: its kind of widget, its
// name, place, text, hint and enabled state; the labels, the file field and
// the power fields in the text font, the others in the window's.
QWidget* MakeControl(QWidget* client, const TControlDesc& c, const TWindowFonts& fonts) {
  // The switch has to set this for each kind of control: it is used unchecked right after, so a
  // new kind needs its own case.
  QWidget* w = nullptr;
  switch (c.Kind) {
    case TControlKind::Label: {
      auto* label = new QLabel(Name(Tr(c.Text)), client);
      // Without this the label would guess the format and could take a text that looks like markup
      // for rich text.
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
      w = new QPushButton(Name(Tr(c.Text)), client);
      break;
    case TControlKind::CheckBox:
      w = new QCheckBox(Name(Tr(c.Text)), client);
      break;
    case TControlKind::PowerField: {
      auto* field = new TPowerEdit(client);
      if (c.Centred) field->setAlignment(Qt::AlignCenter);
      w = field;
      break;
    }
    case TControlKind::Bevel: {
      auto* bevel = new QFrame(client);
      bevel->setFrameShape(QFrame::HLine);
      bevel->setFrameShadow(QFrame::Sunken);
      w = bevel;
      break;
    }
  }
  w->setObjectName(Name(c.Name));
  if (c.Font == TFontRole::Text) w->setFont(fonts.text);
  w->setGeometry(c.Place.Left, c.Place.Top, c.Place.Width, c.Place.Height);
  if (c.Kind == TControlKind::Bevel)  // the line runs along the top edge
    static_cast<QFrame*>(w)->setFrameRect(QRect(0, 0, c.Place.Width, 2));
  if (!c.Hint.empty()) w->setToolTip(Name(Tr(c.Hint)));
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
    // Made at the menu's first choice, so a menu without choices gets no group. The group is
    // exclusive by default, which is what lets UseLanguage mark one item and have the others lose
    // their marks.
    QActionGroup* choices = nullptr;
    for (const TMenuItemDesc& item : m.Items) {
      QAction* action = item.Separator() ? menu->addSeparator() : menu->addAction(Name(Tr(item.Text)));
      // Separators are named as well, so that Find can look them up like the other items.
      action->setObjectName(Name(item.Name));
      if (item.Choice) {
        if (!choices) choices = new QActionGroup(menu);
        action->setCheckable(true);
        choices->addAction(action);
      }
      if (!item.ShortCut.Empty()) {
        // Portable text keeps the key names the same in every language, so the short-cut is read
        // alike whatever translation is installed.
        action->setShortcut(QKeySequence(QString::fromStdString(ShortCutText(item.ShortCut)),
                                         QKeySequence::PortableText));
      }
      action->setEnabled(item.EnabledAtStart);
    }
  }
}

// Points `member` at the descendant of `parent` with that object name and the member's own type.
// The object stays owned by its parent. The names must match those MakeControl and MakeMenus gave;
// a mismatch stops a debug build at the assertion, while a release build is left with a null
// pointer.
template <class T>
void Find(const QObject* parent, T*& member, const char* name) {
  member = parent->findChild<T*>(QLatin1String(name));
  Q_ASSERT(member);
}

// Keys in the file field that the window takes for itself: plain Tab and
// Shift+Tab move the focus, plain Escape closes the window. (The enabled
// menu short-cuts never get this far.)
bool IsWindowKey(const QKeyEvent* event) {
  // The keypad flag says where the key sits, not that a modifier is held, so it is masked out
  // before comparing.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  switch (event->key()) {
    case Qt::Key_Tab:
      return mods == Qt::NoModifier || mods == Qt::ShiftModifier;
    // Qt reports Shift+Tab as Backtab, usually with Shift still among the modifiers.
    case Qt::Key_Backtab:
      return mods == Qt::ShiftModifier || mods == Qt::NoModifier;
    case Qt::Key_Escape:
      return mods == Qt::NoModifier;
    default:
      return false;
  }
}

// Enter and the keypad's Enter, with no other modifier held.
bool IsEnterKey(const QKeyEvent* event) {
  return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
         (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A click in the file field, with either button: it has no menu of its own.
bool IsClickButton(Qt::MouseButton button) {
  return button == Qt::LeftButton || button == Qt::RightButton;
}

bool IsModifierKey(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
      return true;
    default:
      return false;
  }
}

// The busy cursor for the length of a run.
class TBusyCursor {
 public:
  // The flag stands for one wait cursor on Qt's override stack. TNormalCursor shares it, so the
  // two classes together keep the pushes and pops in balance.
  explicit TBusyCursor(bool& busy) : busy_(busy) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    busy_ = true;
  }
  ~TBusyCursor() {
    // Pops the cursor only while the flag says it is there; this also runs when the handler is
    // left by an exception.
    if (busy_) QGuiApplication::restoreOverrideCursor();
    busy_ = false;
  }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  bool& busy_;
};

// The normal cursor while the user reads a message in the middle of a run.
class TNormalCursor {
 public:
  // Remembers whether a run was under way when the message came up. Outside a run, or inside
  // another TNormalCursor, the flag is already false and both constructor and destructor leave the
  // cursor alone.
  explicit TNormalCursor(bool& busy) : busy_(busy), paused_(busy) {
    if (paused_) {
      QGuiApplication::restoreOverrideCursor();
      busy_ = false;
    }
  }
  ~TNormalCursor() {
    if (paused_) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      busy_ = true;
    }
  }
  TNormalCursor(const TNormalCursor&) = delete;
  TNormalCursor& operator=(const TNormalCursor&) = delete;

 private:
  bool& busy_;
  bool paused_;
};

}  // namespace

// Collects what the choice of place depends on, in the system's encoding, and leaves the choice
// itself to SettingsPath.
QString DefaultSettingsPath() {
  TSettingsEnvironment environment{
      .program = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(),
      .xdgConfigHome = std::nullopt,
      .home = QFile::encodeName(QDir::homePath()).toStdString(),
      .appData = {},
  };
  // A variable that is set but empty is passed on as an empty string, one that is not set as no
  // value, so SettingsPath can tell the two apart.
  if (qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    environment.xdgConfigHome = qgetenv("XDG_CONFIG_HOME").toStdString();
  }
  return QFile::decodeName(
      QByteArray::fromStdString(SettingsPath(BuiltSettingsPlace(), environment)));
}

TfmNorvane::TfmNorvane(IPlatformServices& services, QStringList arguments, QString settingsPath,
                       const TWindowFonts& fonts, QWidget* parent)
    : QMainWindow(parent),
      services_(services),
      arguments_(std::move(arguments)),
      settingsPath_(std::move(settingsPath)) {
  // The order matters. The controls get their designed values before any handler is connected, so
  // these do not fire handlers. The handlers are connected before FormCreate, so that a log path
  // put into the field there enables the apply controls. The focus is chosen last, when it is
  // settled which controls are enabled.
  CreateComponents(fonts);
  ConnectHandlers();
  CenterOnDesktop();
  Run(&TfmNorvane::FormCreate);
  SetStartFocus();
}

// The settings are saved from the destructor's body because Values reads the controls, which the
// base classes delete only after it has run.
TfmNorvane::~TfmNorvane() { Run(&TfmNorvane::FormDestroy); }

void TfmNorvane::CreateComponents(const TWindowFonts& fonts) {
  const TFormDesc& form = NorvaneForm();
  setObjectName(Name(form.Name));
  setWindowTitle(Name(form.Caption));
  setWindowIcon(
      QIcon::fromTheme(QStringLiteral("norvane"), QIcon(QStringLiteral(":/norvane/norvane.png"))));
  // A fixed frame with the system menu and the close box only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(fonts.window);
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAcceptDrops(true);

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  // The fixed size is what the window's own size is later worked out from, so the designed control
  // places hold whatever the desktop's fonts are.
  client->setFixedSize(form.ClientWidth, form.ClientHeight);
  setCentralWidget(client);

  // The menus keep the desktop's menu font.
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setFont(QApplication::font("QMenuBar"));
  setMenuBar(MainMenu1);
  MakeMenus(MainMenu1, form);
  Find(MainMenu1, NFile, "NFile");
  Find(MainMenu1, NSelectFile, "NSelectFile");
  Find(MainMenu1, NApply, "NApply");
  Find(MainMenu1, NFileSep1, "NFileSep1");
  Find(MainMenu1, NExit, "NExit");
  Find(MainMenu1, NLanguage, "NLanguage");
  Find(MainMenu1, NLanguageSystem, "NLanguageSystem");
  Find(MainMenu1, NLanguageEnglish, "NLanguageEnglish");
  Find(MainMenu1, NLanguageRussian, "NLanguageRussian");
  Find(MainMenu1, NHelp, "NHelp");
  Find(MainMenu1, NAbout, "NAbout");

  // Kept because fitting may give a control a smaller font; ShowTexts starts again from this one.
  textFont_ = fonts.text;
  for (const TControlDesc& c : form.Controls) MakeControl(client, c, fonts);
  Find(client, laSource, "laSource");
  Find(client, edLog, "edLog");
  Find(client, btSelect, "btSelect");
  Find(client, Label4, "Label4");
  Find(client, Label1, "Label1");
  Find(client, rseCW, "rseCW");
  Find(client, Label2, "Label2");
  Find(client, rsePHONE, "rsePHONE");
  Find(client, Label3, "Label3");
  Find(client, rseOTHER, "rseOTHER");
  Find(client, chOnlyNew, "chOnlyNew");
  Find(client, chBackup, "chBackup");
  Find(client, chOpenAfter, "chOpenAfter");
  Find(client, chAdifRecords, "chAdifRecords");
  Find(client, btQRPp, "btQRPp");
  Find(client, Button1, "Button1");
  Find(client, Button2, "Button2");
  Find(client, Bevel1, "Bevel1");
  Find(client, btApply, "btApply");
  Find(client, btExit, "btExit");
  edLog->setAcceptDrops(false);  // a dropped file is the window's to take

  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->setObjectName(Name(form.OpenDialog.Name));
  OpenDialog1->Filter = Name(form.OpenDialog.Filter);
  OpenDialog1->FilterIndex = form.OpenDialog.FilterIndex;
  OpenDialog1->DefaultExt = Name(form.OpenDialog.DefaultExt);

  // Every control the table names starts with its designed value.
  Show(DesignedValues());

  // Chains neighbours pairwise: three controls A, B, C take the two calls A to B and B to C. An
  // empty or single entry list makes no call.
  const QList<QWidget*> order = TabOrder();
  for (qsizetype i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);

  FitTextsToControls(client);
  // The window takes the size of the menu bar and the fixed client area.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
}

// The names must be those of controls directly on the client area. A name not found would put a
// null pointer in the list, and SetStartFocus uses the entries unchecked.
QList<QWidget*> TfmNorvane::TabOrder() const {
  QList<QWidget*> order;
  for (std::string_view name : NorvaneForm().TabOrder) {
    order.append(centralWidget()->findChild<QWidget*>(Name(name), Qt::FindDirectChildrenOnly));
  }
  return order;
}

// Connects a signal to a handler without arguments, dropping whatever the signal carries. Going
// through Run gives every handler bound this way the same error handling.
template <class Sender, class Signal>
void TfmNorvane::Bind(Sender* sender, Signal signal, void (TfmNorvane::*handler)()) {
  connect(sender, signal, this, [this, handler] { Run(handler); });
}

void TfmNorvane::ConnectHandlers() {
  Bind(edLog, &QLineEdit::textChanged, &TfmNorvane::edLogChange);
  Bind(btSelect, &QPushButton::clicked, &TfmNorvane::btSelectClick);
  Bind(btQRPp, &QPushButton::clicked, &TfmNorvane::btQRPpClick);
  Bind(Button1, &QPushButton::clicked, &TfmNorvane::Button1Click);
  Bind(Button2, &QPushButton::clicked, &TfmNorvane::Button2Click);
  Bind(btExit, &QPushButton::clicked, &TfmNorvane::btExitClick);
  Bind(btApply, &QPushButton::clicked, &TfmNorvane::btApplyClick);
  Bind(NApply, &QAction::triggered, &TfmNorvane::btApplyClick);
  Bind(NExit, &QAction::triggered, &TfmNorvane::btExitClick);
  Bind(NAbout, &QAction::triggered, &TfmNorvane::NAboutClick);
  for (const TLanguageRow& row : kLanguageRows) {
    auto* item = MainMenu1->findChild<QAction*>(Name(row.item));
    // The lambda refers to the row in the table rather than to a copy, so the table has to outlive
    // the window. The signal comes from a user's choice and not from setChecked, so UseLanguage
    // can mark an item without being called again.
    connect(item, &QAction::triggered, this, [this, &row] { Run([this, &row] { NLanguageClick(row.choice); }); });
  }
  // A power field that holds no power value is marked as it changes.
  for (const TPowerRow& row : kPowerRows) {
    TPowerEdit* field = PowerField(row);
    // One closure per field serves three times: on each change, once right here because the field
    // already holds its designed value, and from ShowTexts, which needs the hint in the new
    // language.
    const auto mark = [field, &row] {
      field->SetFault(QString::fromStdString(
          PowerFieldMark(row, Bytes(field->text()), TPowerEdit::DecimalPoint())));
    };
    connect(field, &QLineEdit::textChanged, this, mark);
    marks_.push_back(mark);
    mark();
  }
  edLog->installEventFilter(this);
  // Enter presses the focused button.
  for (QPushButton* button : centralWidget()->findChildren<QPushButton*>())
    button->installEventFilter(this);
  // btExit is the window's cancel button: Escape presses it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setObjectName(QStringLiteral("EscapeShortcut"));
  connect(escape, &QShortcut::activated, btExit, &QPushButton::click);
}

void TfmNorvane::SetStartFocus() {
  for (QWidget* w : TabOrder()) {
    // Tests isHidden since the window itself is not shown yet. Labels and the line drop out here,
    // as they do not take the focus by Tab.
    if (w->isEnabled() && !w->isHidden() && (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(Qt::OtherFocusReason);
      // Done by hand because the focus really arrives when the window is activated, and for that
      // reason TPowerEdit's focusInEvent does not select the text.
      if (auto* field = qobject_cast<TPowerEdit*>(w)) field->selectAll();
      return;
    }
  }
}

void TfmNorvane::CenterOnDesktop() {
  const QScreen* desktop = QGuiApplication::primaryScreen();
  if (!desktop) return;
  const QRect area = desktop->availableGeometry();
  // Relies on the size CreateComponents has settled with adjustSize; called earlier, it would
  // centre a window of some other size.
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void TfmNorvane::Run(const std::function<void()>& handler) {
  // Before the window is shown, as during FormCreate, and once it is closed, an error box gets no
  // owner rather than an invisible one.
  RunGuarded(services_, isVisible() ? this : nullptr, handler);
}

void TfmNorvane::Run(void (TfmNorvane::*handler)()) {
  Run(std::function<void()>([this, handler] { (this->*handler)(); }));
}

// --- Handlers ---

void TfmNorvane::FormCreate() {
  std::vector<std::string> arguments;
  for (const QString& argument : arguments_) arguments.push_back(Encoded(argument));
  const std::string log = StartLogPath(arguments);
  // Setting the text fires edLogChange, which decides whether the apply controls are enabled.
  // Without a log argument the field keeps its text and the controls their designed state.
  if (!log.empty()) edLog->setText(QFile::decodeName(QByteArray::fromStdString(log)));
  // Stays null if anything before this fails, and FormDestroy then saves nothing.
  settings_ = std::make_unique<TIniFile>(QFile::encodeName(settingsPath_).toStdString());
  LoadSettings(*settings_);
  // Has to follow LoadSettings, which fills in the language chosen.
  UseLanguage();
}

// Brings everything in line with language_. The language is set first and the texts are shown
// last, so that the lookups made in ShowTexts already go by the new one.
void TfmNorvane::UseLanguage() {
  SetLanguage(WindowLanguage(language_, SystemLanguage()));
  UseToolkitTranslations(ToolkitRussian(language_, SystemLocaleName()));
  for (const TLanguageRow& row : kLanguageRows) {
    // A choice that matches no row leaves the marks as they are.
    if (row.choice == language_) MainMenu1->findChild<QAction*>(Name(row.item))->setChecked(true);
  }
  ShowTexts();
}

// Sets the texts of the whole window again in the current language. What the user entered stays:
// the file field and the power fields are neither labels nor buttons, so only their hints, places
// and fonts are set.
void TfmNorvane::ShowTexts() {
  const TFormDesc& form = NorvaneForm();
  setWindowTitle(Name(Tr(form.Caption)));
  for (const TMenuDesc& m : form.Menu) {
    MainMenu1->findChild<QMenu*>(Name(m.Name))->setTitle(Name(Tr(m.Text)));
    for (const TMenuItemDesc& item : m.Items) {
      if (!item.Separator()) MainMenu1->findChild<QAction*>(Name(item.Name))->setText(Name(Tr(item.Text)));
    }
  }
  QWidget* client = centralWidget();
  for (const TControlDesc& c : form.Controls) {
    auto* w = client->findChild<QWidget*>(Name(c.Name), Qt::FindDirectChildrenOnly);
    if (auto* label = qobject_cast<QLabel*>(w)) label->setText(Name(Tr(c.Text)));
    if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(Name(Tr(c.Text)));
    if (!c.Hint.empty()) w->setToolTip(Name(Tr(c.Hint)));
    // Place and font go back to the design before fitting, because fitting only enlarges controls
    // and reduces fonts. Otherwise a label grown for a long text would stay wide, and a font made
    // smaller would stay small, after each change of language.
    w->setGeometry(c.Place.Left, c.Place.Top, c.Place.Width, c.Place.Height);
    w->setFont(c.Font == TFontRole::Text ? textFont_ : font());
  }
  for (const auto& mark : marks_) mark();
  FitTextsToControls(client);
}

void TfmNorvane::NLanguageClick(std::string_view choice) {
  // Only kept in memory here; it reaches the settings through Values when the window is destroyed.
  language_ = std::string(choice);
  UseLanguage();
}

void TfmNorvane::FormDestroy() {
  // Sent first, while the controls and the settings are still in place for whoever listens.
  emit Destroying();
  // Released on the way out, whether the save went through or not.
  const std::unique_ptr<TIniFile> settings = std::move(settings_);
  // Null when FormCreate did not get as far as making the settings.
  if (settings) {
    CreateSettingsFolder(settings->FileName());
    SaveSettings(*settings);
  }
}

// Takes a snapshot of the form for the rules in form/. Power texts are copied as typed, valid or
// not; btApplyClick checks them with RefusedPower before a run.
TFormValues TfmNorvane::Values() const {
  TFormValues values;
  values.Log = Encoded(edLog->text());
  // Each row holds a pointer to a member of TFormValues, and `values.*row.value` is the member it
  // picks. A new flag is therefore a new row and needs no code here.
  for (const TFlagRow& row : kFlagRows) values.*row.value = FlagBox(row)->isChecked();
  for (const TPowerRow& row : kPowerRows) values.*row.text = Bytes(PowerField(row)->text());
  values.DialogFolder = Encoded(dialogFolder_);
  values.Language = language_;
  return values;
}

// The reverse of Values except for the log: values.Log is not written to the file field, so
// loading settings or choosing a preset leaves the chosen file alone. Once the handlers are
// connected, each changed power text also renews its field's mark.
void TfmNorvane::Show(const TFormValues& values) {
  for (const TFlagRow& row : kFlagRows) FlagBox(row)->setChecked(values.*row.value);
  for (const TPowerRow& row : kPowerRows) {
    const std::string& text = values.*row.text;
    PowerField(row)->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
  }
  dialogFolder_ = QFile::decodeName(QByteArray::fromStdString(values.DialogFolder));
  language_ = values.Language;
}

QCheckBox* TfmNorvane::FlagBox(const TFlagRow& row) const {
  auto* box = centralWidget()->findChild<QCheckBox*>(Name(row.control));
  Q_ASSERT(box);
  return box;
}

TPowerEdit* TfmNorvane::PowerField(const TPowerRow& row) const {
  auto* field = centralWidget()->findChild<TPowerEdit*>(Name(row.control));
  Q_ASSERT(field);
  return field;
}

// Finds the preset by the button's object name, and does nothing for a button without a row. The
// values make a round trip through Values and Show, so whatever ApplyPreset leaves untouched comes
// back unchanged.
void TfmNorvane::SetPreset(QPushButton* button) {
  for (const TPresetRow& row : kPresetRows) {
    if (Name(row.control) != button->objectName()) continue;
    TFormValues values = Values();
    ApplyPreset(values, row);
    Show(values);
    return;
  }
}

void TfmNorvane::LoadSettings(const TIniFile& settings) {
  // Starts from what the form shows, so a value the loading does not set keeps its present state.
  TFormValues values = Values();
  // The qualified name is needed: unqualified, it would mean this member function, which hides the
  // free one.
  norvane::LoadSettings(values, settings, TPowerEdit::DecimalPoint());
  Show(values);
}

void TfmNorvane::SaveSettings(TIniFile& settings) {
  norvane::SaveSettings(Values(), settings, TPowerEdit::DecimalPoint());
}

void TfmNorvane::edLogChange() {
  btApply->setEnabled(CanApply(Encoded(edLog->text())));
  // The menu item copies the button's state, so the two ways to start a run are enabled and
  // disabled together.
  NApply->setEnabled(btApply->isEnabled());
}

void TfmNorvane::btSelectClick() {
  // Worked out anew for each opening from the log in the field and the folder used last.
  OpenDialog1->InitialDir = QFile::decodeName(
      QByteArray::fromStdString(DialogStartFolder(Encoded(edLog->text()), Encoded(dialogFolder_))));
  // On cancel the field, the remembered folder and the focus stay as they were.
  if (!OpenDialog1->Execute(services_, this)) return;
  dialogFolder_ = QFileInfo(OpenDialog1->FileName).absolutePath();
  edLog->setText(OpenDialog1->FileName);
  // The button's state is already that of the new path, since setText ran edLogChange before
  // returning.
  if (btApply->isEnabled()) btApply->setFocus(Qt::OtherFocusReason);
}

// Neither the key nor its modifiers matter: any key that eventFilter lets through to here opens
// the dialog.
void TfmNorvane::edLogKeyDown(int, Qt::KeyboardModifiers) { btSelectClick(); }

void TfmNorvane::btQRPpClick() { SetPreset(btQRPp); }

void TfmNorvane::Button1Click() { SetPreset(Button1); }

void TfmNorvane::Button2Click() { SetPreset(Button2); }

void TfmNorvane::btExitClick() { close(); }

void TfmNorvane::btApplyClick() {
  // Taken once, so that the check and the run work on the same values and the same decimal
  // separator.
  const TFormValues values = Values();
  const std::string decimalPoint = TPowerEdit::DecimalPoint();
  if (const auto refused = RefusedPower(values, decimalPoint)) {
    services_.ShowError(this, QString::fromStdString(refused->message), windowTitle());
    // Puts the user in the field the message was about. The run has not begun, so the log is not
    // touched and no busy cursor was set.
    PowerField(*refused->row)->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Lasts to the end of the function, also when ApplyToFile throws. Boxes shown by the run's calls
  // back into this window suspend it through TNormalCursor.
  TBusyCursor busy(busy_);
  ApplyToFile(values.Log, RunValues(values, decimalPoint), values.Backup, values.OpenAfter, *this);
}

void TfmNorvane::NAboutClick() {
  const QFileInfo executable(VersionFile.isEmpty() ? OwnExecutablePath() : VersionFile);
  // The date of its last modification, in local time, as the user's short
  // date.
  const auto shortDate = [&executable](const std::filesystem::path&) {
    // The path handed in is not used, as the date comes from the file information captured above.
    return QLocale::system()
        .toString(executable.lastModified().date(), QLocale::ShortFormat)
        .toStdString();
  };
  const std::string text = AboutText(executable.filesystemFilePath(), shortDate);
  services_.ShowMessage(this, QString::fromStdString(text), windowTitle());
}

void TfmNorvane::FormDragDrop(const QString& path) {
  // Makes the next opening of the dialog offer the dropped file, as if it had been chosen there.
  OpenDialog1->FileName = path;
  edLog->setText(path);
  if (btApply->isEnabled()) btApply->setFocus(Qt::OtherFocusReason);
}

// Picks the log out of dragged data; an empty result means there is nothing to take. Enter, move
// and drop all ask it, so the answer shown while dragging agrees with what the drop does.
QString TfmNorvane::DroppedLogPath(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  std::vector<std::string> localFiles;
  for (const QUrl& url : data->urls()) {
    // Addresses that are not local files are passed over, so a mixed drop is judged by its local
    // files alone.
    if (url.isLocalFile()) localFiles.push_back(Encoded(url.toLocalFile()));
  }
  return QFile::decodeName(QByteArray::fromStdString(norvane::DroppedLogPath(localFiles)));
}

// --- What the apply run asks of the window ---

std::string TfmNorvane::Caption() const { return Bytes(windowTitle()); }

void TfmNorvane::ShowMessage(const std::string& text, const std::string& caption) {
  TNormalCursor normal(busy_);
  services_.ShowMessage(this, QString::fromUtf8(text.data(), qsizetype(text.size())),
                        QString::fromUtf8(caption.data(), qsizetype(caption.size())));
}

TMisreadAnswer TfmNorvane::AskMisread(const std::string& text, const std::string& caption) {
  TNormalCursor normal(busy_);
  // The order is tied to the cases below, which go by index: the second button answers 1 and so
  // means WriteAsIs. The 2 passed for Escape is the index of the cancel button.
  const QStringList buttons{Name(Tr(kReadByAdifAnswer)), Name(Tr(kWriteAsIsAnswer)), Name(Tr(kCancelAnswer))};
  switch (services_.AskQuestion(this, QString::fromUtf8(text.data(), qsizetype(text.size())),
                                QString::fromUtf8(caption.data(), qsizetype(caption.size())), buttons, 2)) {
    case 0: return TMisreadAnswer::ReadByAdifRules;
    case 1: return TMisreadAnswer::WriteAsIs;
    // Takes in the cancel button, a box closed otherwise and any unexpected index, so that nothing
    // but a clear choice lets the run go on.
    default: return TMisreadAnswer::Cancel;
  }
}

void TfmNorvane::CheckAdifRecords() { chAdifRecords->setChecked(true); }

void TfmNorvane::OpenDocument(const std::string& path) {
  // The service takes an absolute path; a relative one is completed from the current directory.
  // The same full name then appears in the message.
  const QString name = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absoluteFilePath();
  if (services_.OpenDocument(name)) return;
  // Created only for the failure message, so the busy cursor stays while the program is being
  // started.
  TNormalCursor normal(busy_);
  services_.ShowMessage(this,
                        Name(Tr(kNotOpenedText)) + U("\n\n") +
                            name,
                        windowTitle());
}

// --- Events ---

bool TfmNorvane::eventFilter(QObject* watched, QEvent* event) {
  if (auto* button = qobject_cast<QPushButton*>(watched)) {
    if (event->type() != QEvent::KeyPress || !IsEnterKey(static_cast<QKeyEvent*>(event)))
      return false;
    // Once per press: a held key does not run the handler again and again.
    if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) button->click();
    // Returned for the repeats too, so that the button does not handle them itself.
    return true;
  }
  if (watched != edLog) return QMainWindow::eventFilter(watched, event);
  // A modifier key counts once it is let go without another key pressed
  // meanwhile: held for Shift+Tab or a menu short-cut, it leaves those to
  // the window.
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      if (IsModifierKey(static_cast<QKeyEvent*>(event)->key())) {
        // Taken here, so that Alt alone does not move into the menu bar.
        event->accept();
        return true;
      }
      // A menu short-cut such as Ctrl with a letter may never arrive as a key press, so the
      // waiting modifier has to be forgotten at this earlier event. Otherwise letting Ctrl go
      // would open the dialog as well.
      edLogModifier_ = 0;
      return false;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (IsModifierKey(key->key())) {
        // Only noted for now. Shift pressed and released alone opens the dialog on release; with
        // Tab in between, the note is back at 0 and the release does nothing.
        if (!key->isAutoRepeat()) edLogModifier_ = key->key();
        return true;
      }
      edLogModifier_ = 0;
      if (IsWindowKey(key)) return false;
      const int code = key->key();
      const Qt::KeyboardModifiers shift = key->modifiers();
      Run([this, code, shift] { edLogKeyDown(code, shift); });
      return true;  // the field's text is never edited by typing
    }
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Repeats, a key other than the one noted and a release with nothing noted are left to the
      // field.
      if (key->isAutoRepeat() || key->key() != edLogModifier_ || edLogModifier_ == 0) return false;
      edLogModifier_ = 0;
      const int code = key->key();
      const Qt::KeyboardModifiers shift = key->modifiers();
      Run([this, code, shift] { edLogKeyDown(code, shift); });
      return true;
    }
    case QEvent::FocusOut:
      // The release may now go to another control, and a note left behind could match a later one.
      edLogModifier_ = 0;
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      edLogModifier_ = 0;
      const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
      // A double click's second press arrives as its own event type and is treated as a press.
      // Other buttons leave the note as it is.
      if (IsClickButton(button)) edLogPressed_ = button;
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (IsClickButton(mouse->button()) && mouse->button() == edLogPressed_) {
        // Cleared before the dialog runs, because that call does not return until the dialog is
        // closed and events can come in meanwhile.
        edLogPressed_ = Qt::NoButton;
        // Letting go outside the field calls the click off, as with a button.
        if (edLog->rect().contains(mouse->position().toPoint())) Run(&TfmNorvane::btSelectClick);
      }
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

void TfmNorvane::dragEnterEvent(QDragEnterEvent* event) {
  if (DroppedLogPath(event->mimeData()).isEmpty()) {
    event->ignore();
  } else {
    event->acceptProposedAction();
  }
}

void TfmNorvane::dragMoveEvent(QDragMoveEvent* event) {
  // Decided again on each move by the same test as on entering, so the answer does not change on
  // the way.
  if (DroppedLogPath(event->mimeData()).isEmpty()) {
    event->ignore();
  } else {
    event->acceptProposedAction();
  }
}

void TfmNorvane::dropEvent(QDropEvent* event) {
  // Read again from the drop's own data, as nothing is kept from the enter and move events.
  const QString path = DroppedLogPath(event->mimeData());
  if (path.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Through Run like the other handlers, so that an error in taking the file is reported rather
  // than thrown into Qt's event handling.
  Run([this, &path] { FormDragDrop(path); });
}

}  // namespace norvane
