// TfmNorvane: the controls, their binding to form/ and the handlers (see
// ufmNorvane.h).
#include "ufmNorvane.h"

#include <QAction>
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
#include "handlerguard.h"
#include "inifile.h"
#include "opendialog.h"
#include "platformservices.h"
#include "powerfield.h"
#include "runnotes.h"
#include "settingslocation.h"
#include "textfit.h"
#include "versionline.h"

namespace norvane {

TfmNorvane* fmNorvane = nullptr;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

std::string Bytes(const QString& text) { return text.toUtf8().toStdString(); }

QLabel* MakeLabel(QWidget* client, const char* name, QRect geometry, const char* text,
                  const QFont& font) {
  auto* label = new QLabel(U(text), client);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setGeometry(geometry);
  return label;
}

QPushButton* MakeButton(QWidget* client, const char* name, QRect geometry, const char* text,
                        const char* hint = nullptr) {
  auto* button = new QPushButton(U(text), client);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(geometry);
  if (hint) button->setToolTip(U(hint));
  return button;
}

QCheckBox* MakeCheckBox(QWidget* client, const char* name, QRect geometry, const char* text) {
  auto* box = new QCheckBox(U(text), client);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(geometry);
  return box;
}

TPowerEdit* MakePowerEdit(QWidget* client, const char* name, QRect geometry, const QFont& font) {
  auto* field = new TPowerEdit(client);
  field->setObjectName(QString::fromLatin1(name));
  field->setFont(font);
  field->setAlignment(Qt::AlignCenter);
  field->setGeometry(geometry);
  return field;
}

QString Name(std::string_view name) {
  return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// A path in the system's encoding, as form/ and the run take it.
std::string Encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

QAction* MakeAction(QMenu* menu, const char* name, const char* text, QKeySequence shortcut = {}) {
  QAction* action = menu->addAction(U(text));
  action->setObjectName(QString::fromLatin1(name));
  action->setShortcut(shortcut);
  return action;
}

// Keys in the file field that the window takes for itself: plain Tab and
// Shift+Tab move the focus, plain Escape closes the window. (The enabled
// menu short-cuts never get this far.)
bool IsWindowKey(const QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  switch (event->key()) {
    case Qt::Key_Tab:
      return mods == Qt::NoModifier || mods == Qt::ShiftModifier;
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
  explicit TBusyCursor(bool& busy) : busy_(busy) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    busy_ = true;
  }
  ~TBusyCursor() {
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

QString DefaultSettingsPath() {
  TSettingsEnvironment environment{
      .program = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(),
      .xdgConfigHome = std::nullopt,
      .home = QFile::encodeName(QDir::homePath()).toStdString(),
  };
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
  CreateComponents(fonts);
  ConnectHandlers();
  CenterOnDesktop();
  Run(&TfmNorvane::FormCreate);
  SetStartFocus();
}

TfmNorvane::~TfmNorvane() { Run(&TfmNorvane::FormDestroy); }

void TfmNorvane::CreateComponents(const TWindowFonts& fonts) {
  setObjectName(QStringLiteral("fmNorvane"));
  setWindowTitle(QStringLiteral("Norvane"));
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
  client->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client);

  // The menus keep the desktop's menu font.
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  MainMenu1->setFont(QApplication::font("QMenuBar"));
  setMenuBar(MainMenu1);
  NFile = MainMenu1->addMenu(U("Файл"));
  NFile->setObjectName(QStringLiteral("NFile"));
  NSelectFile = MakeAction(NFile, "NSelectFile", "Выбрать файл ADIF...");
  NSelectFile->setEnabled(false);
  NApply = MakeAction(NFile, "NApply", "Установить новые значения",
                      QKeySequence(Qt::CTRL | Qt::Key_F7));
  NApply->setEnabled(false);
  NFileSep1 = NFile->addSeparator();
  NFileSep1->setObjectName(QStringLiteral("NFileSep1"));
  NExit = MakeAction(NFile, "NExit", "Выход", QKeySequence(Qt::ALT | Qt::Key_X));
  NHelp = MainMenu1->addMenu(U("Справка"));
  NHelp->setObjectName(QStringLiteral("NHelp"));
  NAbout = MakeAction(NHelp, "NAbout", "О программе");

  laSource = MakeLabel(client, "laSource", {26, 27, 64, 14}, "Файл ADIF:", fonts.text);
  edLog = new QLineEdit(client);
  edLog->setObjectName(QStringLiteral("edLog"));
  edLog->setReadOnly(true);
  edLog->setFont(fonts.text);
  edLog->setToolTip(U("Исходный файл журнала"));
  edLog->setAcceptDrops(false);  // a dropped file is the window's to take
  edLog->setGeometry(92, 24, 385, 22);
  btSelect = MakeButton(client, "btSelect", {477, 24, 34, 23}, "...");
  Label4 = MakeLabel(client, "Label4", {26, 67, 219, 14}, "Установить значение мощности, Ватт:",
                     fonts.text);
  Label1 = MakeLabel(client, "Label1", {26, 91, 23, 14}, "CW:", fonts.text);
  rseCW = MakePowerEdit(client, "rseCW", {124, 88, 121, 21}, fonts.text);
  Label2 = MakeLabel(client, "Label2", {26, 115, 25, 14}, "SSB:", fonts.text);
  rsePHONE = MakePowerEdit(client, "rsePHONE", {124, 112, 121, 21}, fonts.text);
  Label3 = MakeLabel(client, "Label3", {26, 139, 28, 14}, "DIGI:", fonts.text);
  rseOTHER = MakePowerEdit(client, "rseOTHER", {124, 136, 121, 21}, fonts.text);
  chOnlyNew = MakeCheckBox(client, "chOnlyNew", {280, 97, 241, 17},
                           "Пропускать прежние значения TX_PWR");
  chBackup = MakeCheckBox(client, "chBackup", {280, 121, 217, 17},
                          "Сохранить резервную копию (*.bak)");
  chOpenAfter = MakeCheckBox(client, "chOpenAfter", {280, 145, 217, 17},
                             "Открыть файл после установки");
  chAdifRecords = MakeCheckBox(client, "chAdifRecords", {280, 169, 241, 17},
                               "Читать файл по правилам ADIF");
  chAdifRecords->setToolTip(
      U("Заголовок и записи ищутся по тегам <EOH> и <EOR>, где бы ни стояли переводы строк"));
  btQRPp = MakeButton(client, "btQRPp", {26, 174, 67, 21}, "QRPp", "1W all modes");
  Button1 = MakeButton(client, "Button1", {98, 174, 67, 21}, "Classic QRP", "5W CW, 10W SSB");
  Button2 = MakeButton(client, "Button2", {170, 174, 67, 21}, "All 100W", "100W all modes");
  Bevel1 = new QFrame(client);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(24, 208, 489, 9);
  Bevel1->setFrameRect(QRect(0, 0, 489, 2));  // the line runs along the top edge
  btApply = MakeButton(client, "btApply", {176, 232, 185, 24}, "Установить <TX_PWR>");
  btApply->setEnabled(false);
  btExit = MakeButton(client, "btExit", {368, 232, 75, 24}, "Закрыть");

  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->Filter = QStringLiteral("ADIF files|*.adi|All files|*.*");
  OpenDialog1->FilterIndex = 1;
  OpenDialog1->DefaultExt = QStringLiteral("adi");

  // Every control the table names starts with its designed value.
  Show(DesignedValues());

  const QList<QWidget*> order = TabOrder();
  for (qsizetype i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);

  FitTextsToControls(client);
  // The window takes the size of the menu bar and the fixed client area.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
}

QList<QWidget*> TfmNorvane::TabOrder() const {
  return {btApply, rseCW,   rsePHONE, rseOTHER,    chOnlyNew, chBackup, Button1,
          Button2, btQRPp, btExit,   chOpenAfter, chAdifRecords, edLog, btSelect};
}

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
    if (w->isEnabled() && !w->isHidden() && (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(Qt::OtherFocusReason);
      if (auto* field = qobject_cast<TPowerEdit*>(w)) field->selectAll();
      return;
    }
  }
}

void TfmNorvane::CenterOnDesktop() {
  const QScreen* desktop = QGuiApplication::primaryScreen();
  if (!desktop) return;
  const QRect area = desktop->availableGeometry();
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void TfmNorvane::Run(const std::function<void()>& handler) {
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
  if (!log.empty()) edLog->setText(QFile::decodeName(QByteArray::fromStdString(log)));
  settings_ = std::make_unique<TIniFile>(QFile::encodeName(settingsPath_).toStdString());
  LoadSettings(*settings_);
}

void TfmNorvane::FormDestroy() {
  emit Destroying();
  // Released on the way out, whether the save went through or not.
  const std::unique_ptr<TIniFile> settings = std::move(settings_);
  if (settings) {
    CreateSettingsFolder(settings->FileName());
    SaveSettings(*settings);
  }
}

TFormValues TfmNorvane::Values() const {
  TFormValues values;
  values.Log = Encoded(edLog->text());
  for (const TFlagRow& row : kFlagRows) values.*row.value = FlagBox(row)->isChecked();
  for (const TPowerRow& row : kPowerRows) values.*row.text = Bytes(PowerField(row)->text());
  values.DialogFolder = Encoded(dialogFolder_);
  return values;
}

void TfmNorvane::Show(const TFormValues& values) {
  for (const TFlagRow& row : kFlagRows) FlagBox(row)->setChecked(values.*row.value);
  for (const TPowerRow& row : kPowerRows) {
    const std::string& text = values.*row.text;
    PowerField(row)->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
  }
  dialogFolder_ = QFile::decodeName(QByteArray::fromStdString(values.DialogFolder));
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
  // The user's: the default locale's, which is the system's unless the
  // program sets another.
  const std::string decimalPoint = QLocale().decimalPoint().toStdString();
  TFormValues values = Values();
  try {
    norvane::LoadSettings(values, settings, decimalPoint);
  } catch (...) {
    Show(values);  // what was loaded before the failure
    throw;
  }
  Show(values);
}

void TfmNorvane::SaveSettings(TIniFile& settings) { norvane::SaveSettings(Values(), settings); }

void TfmNorvane::edLogChange() {
  btApply->setEnabled(CanApply(Encoded(edLog->text())));
  NApply->setEnabled(btApply->isEnabled());
}

void TfmNorvane::btSelectClick() {
  OpenDialog1->InitialDir = QFile::decodeName(
      QByteArray::fromStdString(DialogStartFolder(Encoded(edLog->text()), Encoded(dialogFolder_))));
  if (!OpenDialog1->Execute(services_, this)) return;
  dialogFolder_ = QFileInfo(OpenDialog1->FileName).absolutePath();
  edLog->setText(OpenDialog1->FileName);
  if (btApply->isEnabled()) btApply->setFocus(Qt::OtherFocusReason);
}

void TfmNorvane::edLogKeyDown(int, Qt::KeyboardModifiers) { btSelectClick(); }

void TfmNorvane::btQRPpClick() { SetPreset(btQRPp); }

void TfmNorvane::Button1Click() { SetPreset(Button1); }

void TfmNorvane::Button2Click() { SetPreset(Button2); }

void TfmNorvane::btExitClick() { close(); }

void TfmNorvane::btApplyClick() {
  const TFormValues values = Values();
  TBusyCursor busy(busy_);
  ApplyToFile(values.Log, RunValues(values), values.Backup, values.OpenAfter, *this);
}

void TfmNorvane::NAboutClick() {
  const QFileInfo executable(VersionFile.isEmpty() ? OwnExecutablePath() : VersionFile);
  // The date of its last modification, in local time, as the user's short
  // date.
  const auto shortDate = [&executable](const std::filesystem::path&) {
    return QLocale::system()
        .toString(executable.lastModified().date(), QLocale::ShortFormat)
        .toStdString();
  };
  const std::string text = AboutText(executable.filesystemFilePath(), shortDate);
  services_.ShowMessage(this, QString::fromStdString(text), windowTitle());
}

void TfmNorvane::FormDragDrop(const QString& path) {
  OpenDialog1->FileName = path;
  edLog->setText(path);
  if (btApply->isEnabled()) btApply->setFocus(Qt::OtherFocusReason);
}

QString TfmNorvane::DroppedLogPath(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  std::vector<std::string> localFiles;
  for (const QUrl& url : data->urls()) {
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
  const QStringList buttons{U(kReadByAdifAnswer), U(kWriteAsIsAnswer), U(kCancelAnswer)};
  switch (services_.AskQuestion(this, QString::fromUtf8(text.data(), qsizetype(text.size())),
                                QString::fromUtf8(caption.data(), qsizetype(caption.size())), buttons, 2)) {
    case 0: return TMisreadAnswer::ReadByAdifRules;
    case 1: return TMisreadAnswer::WriteAsIs;
    default: return TMisreadAnswer::Cancel;
  }
}

void TfmNorvane::CheckAdifRecords() { chAdifRecords->setChecked(true); }

void TfmNorvane::OpenDocument(const std::string& path) {
  const QString name = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absoluteFilePath();
  if (services_.OpenDocument(name)) return;
  TNormalCursor normal(busy_);
  services_.ShowMessage(this,
                        U("Файл не открыт: на компьютере нет программы для файлов ADIF или текстовых файлов.\n\n") +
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
      edLogModifier_ = 0;
      return false;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (IsModifierKey(key->key())) {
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
      if (key->isAutoRepeat() || key->key() != edLogModifier_ || edLogModifier_ == 0) return false;
      edLogModifier_ = 0;
      const int code = key->key();
      const Qt::KeyboardModifiers shift = key->modifiers();
      Run([this, code, shift] { edLogKeyDown(code, shift); });
      return true;
    }
    case QEvent::FocusOut:
      edLogModifier_ = 0;
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      edLogModifier_ = 0;
      const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
      if (IsClickButton(button)) edLogPressed_ = button;
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (IsClickButton(mouse->button()) && mouse->button() == edLogPressed_) {
        edLogPressed_ = Qt::NoButton;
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
  if (DroppedLogPath(event->mimeData()).isEmpty()) {
    event->ignore();
  } else {
    event->acceptProposedAction();
  }
}

void TfmNorvane::dropEvent(QDropEvent* event) {
  const QString path = DroppedLogPath(event->mimeData());
  if (path.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  Run([this, &path] { FormDragDrop(path); });
}

}  // namespace norvane
