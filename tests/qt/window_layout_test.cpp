// How the window looks: its components under their names, with their
// texts, hints, places, sizes and fonts; the tab order; the menu; the
// window itself; and that no text is clipped, with the design fonts and with
// the desktop's.

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyleOption>
#include <QImage>
#include <cmath>
#include <memory>

#include "formdesc.h"
#include "powerfield.h"
#include "texts.h"
#include "testutil.h"
#include "windowfonts.h"
#include "windowtest.h"

using norvane::TfmNorvane;

namespace {

QString TextOf(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
  return {};
}

// A control of the same kind, font, style and text as `w`, at `size`:
// drawn off the window, so that its text can be seen whole.
std::unique_ptr<QWidget> Twin(const QWidget* w, const QString& text, QSize size) {
  std::unique_ptr<QWidget> twin;
  if (qobject_cast<const QCheckBox*>(w)) {
    twin = std::make_unique<QCheckBox>(text);
  } else if (qobject_cast<const QPushButton*>(w)) {
    twin = std::make_unique<QPushButton>(text);
  } else if (auto* label = qobject_cast<const QLabel*>(w)) {
    auto twinLabel = std::make_unique<QLabel>(text);
    twinLabel->setAlignment(label->alignment());
    twin = std::move(twinLabel);
  } else {
    return nullptr;
  }
  twin->setStyle(w->style());
  twin->setFont(w->font());
  twin->setAttribute(Qt::WA_DontShowOnScreen);
  twin->resize(size);
  return twin;
}

// Where the text of `w` inks when it is drawn at `size`: the twin drawn
// with the text against the twin drawn without it, in device pixels.
// Measured on the pixels, not by the layout's own arithmetic.
QRect InkOf(const QWidget* w, const QString& text, QSize size) {
  const auto with = Twin(w, text, size);
  const auto without = Twin(w, QString(), size);
  if (!with) return {};
  const QImage a = with->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage b = without->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QRect ink;
  for (int y = 0; y < a.height() && y < b.height(); ++y)
    for (int x = 0; x < a.width() && x < b.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ink |= QRect(x, y, 1, 1);
  return ink;
}

// Every text of the client area drawn whole, and no two controls overlapping.
// At a scale other than 1, every text is drawn in a face that scales: a
// bitmap face would keep its small glyphs in the grown controls.
void ExpectNothingClipped(const TfmNorvane& w) {
  const QWidget* client = w.centralWidget();
  const bool scaled = !qFuzzyCompare(w.devicePixelRatioF(), 1.0);
  const auto controls = client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (const QWidget* c : controls) {
    SCOPED_TRACE(c->objectName().toStdString());
    EXPECT_TRUE(client->rect().contains(c->geometry()));
    if (scaled) {
      EXPECT_TRUE(QFontDatabase::isSmoothlyScalable(QFontInfo(c->font()).family()));
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(c)) {
      EXPECT_LE(edit->minimumSizeHint().height(), edit->height());
      continue;
    }
    const QString text = TextOf(c);
    if (text.isEmpty()) continue;
    // Drawn at its size, the text reaches as far as with room to spare: a
    // clipped glyph takes whole pixels off (a pixel of slack for the edge
    // smoothing of a text placed between pixels).
    const QRect inked = InkOf(c, text, c->size());
    const QRect whole = InkOf(c, text, c->size() + QSize(300, 60));
    ASSERT_FALSE(whole.isEmpty()) << text.toStdString();
    EXPECT_GE(inked.width(), whole.width() - 1) << text.toStdString();
    EXPECT_GE(inked.height(), whole.height() - 1) << text.toStdString();
  }
  for (qsizetype i = 0; i < controls.size(); ++i)
    for (qsizetype j = i + 1; j < controls.size(); ++j)
      EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
          << controls[i]->objectName().toStdString() << " and "
          << controls[j]->objectName().toStdString();
}

}  // namespace

// Every control, menu and menu item of the form description is made, under
// its name, as the Qt class of its kind.
TEST_F(WindowTest, EveryControlAndMenuItemIsMadeUnderItsName) {
  Create();
  const norvane::TFormDesc& form = norvane::NorvaneForm();
  for (const norvane::TControlDesc& c : form.Controls) {
    SCOPED_TRACE(std::string(c.Name));
    QWidget* w = window->Find(c.Name);
    ASSERT_NE(w, nullptr);
    switch (c.Kind) {
      case norvane::TControlKind::Label: EXPECT_TRUE(qobject_cast<QLabel*>(w)); break;
      case norvane::TControlKind::Edit: EXPECT_TRUE(qobject_cast<QLineEdit*>(w)); break;
      case norvane::TControlKind::Button: EXPECT_TRUE(qobject_cast<QPushButton*>(w)); break;
      case norvane::TControlKind::CheckBox: EXPECT_TRUE(qobject_cast<QCheckBox*>(w)); break;
      case norvane::TControlKind::PowerField: EXPECT_TRUE(qobject_cast<norvane::TPowerEdit*>(w)); break;
      case norvane::TControlKind::Bevel: EXPECT_TRUE(qobject_cast<QFrame*>(w)); break;
    }
  }
  ASSERT_NE(window->Find<QMenuBar>(form.MenuName), nullptr);
  for (const norvane::TMenuDesc& m : form.Menu) {
    EXPECT_NE(window->Find<QMenu>(m.Name), nullptr) << m.Name;
    for (const norvane::TMenuItemDesc& item : m.Items) EXPECT_NE(window->Find<QAction>(item.Name), nullptr) << item.Name;
  }
  EXPECT_EQ(window->objectName(), "fmNorvane");
}

TEST_F(WindowTest, ControlsHaveTheirTextsHintsPlacesAndSizes) {
  Create();
  ASSERT_TRUE(norvane::HaveFontFamily("Tahoma") && norvane::HaveFontFamily("MS Sans Serif"))
      << "the design fonts (Debian package fonts-wine) are not available";
  // Each control where the form description puts it, with its text, hint
  // and font.
  for (const norvane::TControlDesc& c : norvane::NorvaneForm().Controls) {
    const QString name = QString::fromUtf8(c.Name.data(), qsizetype(c.Name.size()));
    SCOPED_TRACE(name.toStdString());
    auto* w = window->centralWidget()->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->pos(), QPoint(c.Place.Left, c.Place.Top));
    EXPECT_EQ(w->height(), c.Place.Height);
    // A label a little narrow for its text in this font grows to the text.
    if (qobject_cast<QLabel*>(w) && w->width() != c.Place.Width) {
      EXPECT_GT(w->width(), c.Place.Width);
      EXPECT_EQ(w->width(), std::ceil(QFontMetricsF(w->font()).horizontalAdvance(TextOf(w))));
    } else {
      EXPECT_EQ(w->width(), c.Place.Width);
    }
    EXPECT_EQ(w->toolTip(), QString::fromStdString(std::string(norvane::Tr(c.Hint))));
    if (c.Kind == norvane::TControlKind::Bevel) continue;
    if (!c.Text.empty()) {
      EXPECT_EQ(TextOf(w), QString::fromStdString(std::string(norvane::Tr(c.Text))));
    }
    const bool textFont = c.Font == norvane::TFontRole::Text;
    EXPECT_EQ(w->font().family(), textFont ? "Tahoma" : "MS Sans Serif");
    EXPECT_EQ(w->font().pixelSize(), textFont ? 12 : 11);
    EXPECT_EQ(QFontInfo(w->font()).family(), w->font().family());
  }
  EXPECT_TRUE(window->edLog->isReadOnly());
  for (auto* field : {window->rseCW, window->rsePHONE, window->rseOTHER})
    EXPECT_EQ(field->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  // Without a settings file: skipping off, backup on, opening afterwards off.
  EXPECT_FALSE(window->chOnlyNew->isChecked());
  EXPECT_TRUE(window->chBackup->isChecked());
  EXPECT_FALSE(window->chOpenAfter->isChecked());
  EXPECT_FALSE(window->chAdifRecords->isChecked());
  EXPECT_FALSE(window->btApply->isEnabled());
  EXPECT_EQ(window->font().family(), "MS Sans Serif");
  EXPECT_EQ(window->font().pixelSize(), 11);
  // The bevel is a line along its top edge.
  EXPECT_EQ(window->Bevel1->frameShape(), QFrame::HLine);
  EXPECT_EQ(window->Bevel1->frameRect().top(), 0);
  EXPECT_LE(window->Bevel1->frameRect().height(), 2);
}

TEST_F(WindowTest, TabOrderRunsThroughTheControlsInItsOrder) {
  const testutil::TTempDir dir;
  testutil::WriteFile(dir / "log.adi", "<EOH>\r\n");
  Create(Q(dir / "log.adi"));  // so that btApply can take the focus
  ShowActive();
  ASSERT_EQ(QApplication::focusWidget(), window->btApply);
  const std::vector<QWidget*> expected = {
      window->rseCW,  window->rsePHONE, window->rseOTHER,    window->chOnlyNew, window->chBackup,
      window->Button1, window->Button2, window->btQRPp,      window->btExit,    window->chOpenAfter,
      window->chAdifRecords, window->edLog,  window->btSelect, window->btApply};
  for (QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), window->btSelect);
  EXPECT_TRUE(services.dialogs.empty());
}

TEST_F(WindowTest, MenuHasItsItemsShortcutsAndStates) {
  Create();
  const QList<QAction*> bar = window->MainMenu1->actions();
  ASSERT_EQ(bar.size(), 3);
  EXPECT_EQ(bar[0], window->NFile->menuAction());
  EXPECT_EQ(bar[1], window->NLanguage->menuAction());
  EXPECT_EQ(bar[2], window->NHelp->menuAction());
  // The language menu in both languages, its choices one at a time.
  EXPECT_EQ(window->NLanguage->title(), U("&Language / Язык"));
  EXPECT_EQ(window->NLanguage->actions(),
            (QList<QAction*>{window->NLanguageSystem, window->NLanguageEnglish, window->NLanguageRussian}));
  EXPECT_EQ(window->NLanguageSystem->text(), U("&System language / Язык системы"));
  EXPECT_EQ(window->NLanguageEnglish->text(), "&English");
  EXPECT_EQ(window->NLanguageRussian->text(), U("&Русский"));
  for (QAction* choice : window->NLanguage->actions()) EXPECT_TRUE(choice->isCheckable());
  EXPECT_TRUE(window->NLanguageSystem->isChecked());
  EXPECT_EQ(window->NFile->title(), U("&Файл"));
  EXPECT_EQ(window->NHelp->title(), U("&Справка"));
  EXPECT_EQ(window->NFile->actions(),
            (QList<QAction*>{window->NSelectFile, window->NApply, window->NConditions, window->NUndo, window->NFileSep1,
                             window->NExit}));
  EXPECT_EQ(window->NHelp->actions(), QList<QAction*>{window->NAbout});
  EXPECT_EQ(window->NSelectFile->text(), U("&Выбрать файл ADIF..."));
  EXPECT_EQ(window->NApply->text(), U("&Установить новые значения"));
  EXPECT_EQ(window->NConditions->text(), U("Усл&овия..."));
  EXPECT_EQ(window->NUndo->text(), U("О&тменить последнюю установку"));
  EXPECT_TRUE(window->NFileSep1->isSeparator());
  EXPECT_EQ(window->NExit->text(), U("В&ыход"));
  EXPECT_EQ(window->NAbout->text(), U("&О программе"));
  EXPECT_EQ(window->NApply->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F7));
  EXPECT_EQ(window->NExit->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
  EXPECT_FALSE(window->NSelectFile->isEnabled());
  EXPECT_FALSE(window->NApply->isEnabled());
  EXPECT_FALSE(window->NUndo->isEnabled());  // no log, so no backup to go back to
  EXPECT_TRUE(window->NExit->isEnabled());
  EXPECT_TRUE(window->NAbout->isEnabled());
}

TEST_F(WindowTest, WindowIsFixedCentredAndHasOnlyTheCloseBox) {
  Create();
  ShowActive();
  EXPECT_EQ(window->windowTitle(), "Norvane");
  EXPECT_EQ(window->centralWidget()->size(), QSize(540, 275));
  // The client area lies below the menu bar.
  EXPECT_EQ(window->centralWidget()->y(), window->MainMenu1->geometry().bottom() + 1);
  EXPECT_EQ(window->height(), window->MainMenu1->height() + 275);
  EXPECT_EQ(window->width(), 540);
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(std::abs(window->x() + window->width() / 2 - (desktop.x() + desktop.width() / 2)), 1);
  EXPECT_LE(std::abs(window->y() + window->height() / 2 - (desktop.y() + desktop.height() / 2)), 1);
  EXPECT_EQ(window->palette().color(QPalette::Window), window->palette().color(QPalette::Button));
}

// Also run at the scales of QT_SCALE_FACTOR (see tests/CMakeLists.txt).
TEST_F(WindowTest, NoTextIsClippedWithTheDesignFonts) {
  Create();
  ShowActive();
  if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
    EXPECT_EQ(window->devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
  }
  ExpectNothingClipped(*window);
}

TEST_F(WindowTest, NoTextIsClippedWithTheDesktopFonts) {
  const norvane::TWindowFonts desktop = norvane::DesktopFonts();
  ASSERT_NE(desktop.text.family(), "Tahoma");
  window = std::make_unique<TTestWindow>(services, QStringList{"norvane"}, SettingsPath(), desktop);
  ShowActive();
  EXPECT_EQ(window->Label4->font().family(), desktop.text.family());
  ExpectNothingClipped(*window);
}

TEST_F(WindowTest, NoTextIsClippedInEnglishNorAfterSwitchingBack) {
  testutil::WriteFile(SettingsFile(), "[Default]\nLanguage=en\n");
  Create();
  ShowActive();
  ASSERT_EQ(window->btExit->text(), "Close");
  ExpectNothingClipped(*window);
  window->NLanguageRussian->trigger();
  ASSERT_EQ(window->btExit->text(), U("Закрыть"));
  ExpectNothingClipped(*window);
  norvane::SetLanguage(norvane::TLanguage::Russian);
}

TEST_F(WindowTest, NoTextIsClippedWithALargeDesktopFont) {
  norvane::TWindowFonts large = norvane::DesktopFonts();
  large.window.setPixelSize(17);
  large.text.setPixelSize(19);
  window = std::make_unique<TTestWindow>(services, QStringList{"norvane"}, SettingsPath(), large);
  ShowActive();
  ExpectNothingClipped(*window);
}
