// The Qt file dialog as the window's requests set it up (without running
// it), the presenter's boxes as Qt shows them, and the desktop's opener.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QFileInfo>

#include "desktopopener.h"
#include "qtplatformservices.h"
#include "testutil.h"

TEST(QtOpenDialog, IsSetUpFromTheRequest) {
  const testutil::TTempDir dir;
  testutil::WriteFile(dir / "log.adi", "<EOH>\r\n");
  const norvane::TOpenRequest request{
      {{"ADIF files", "*.adi;*.adif"}, {"All files", "*.*"}}, 2, "adi", dir / "log.adi", ""};
  QFileDialog dialog;
  norvane::ConfigureOpenDialog(dialog, request);
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
  EXPECT_EQ(dialog.defaultSuffix(), "adi");
  // Every file shows under "All files", names without a dot too.
  EXPECT_EQ(dialog.nameFilters(), (QStringList{"ADIF files (*.adi *.adif)", "All files (*)"}));
  EXPECT_EQ(norvane::SelectedFilterIndex(dialog, request), 2);
  dialog.selectNameFilter(dialog.nameFilters()[0]);  // as the user picks another
  EXPECT_EQ(norvane::SelectedFilterIndex(dialog, request), 1);
  EXPECT_TRUE(dialog.testOption(QFileDialog::HideNameFilterDetails));
  EXPECT_TRUE(dialog.isSizeGripEnabled());
  EXPECT_EQ(dialog.directory().absolutePath(), QString::fromStdString(dir.Path()));
  EXPECT_EQ(dialog.selectedFiles(), QStringList{QString::fromStdString(dir / "log.adi")});
}

TEST(QtOpenDialog, FirstOpeningPreselectsTheFirstFilterAndNoName) {
  const norvane::TOpenRequest request{{{"ADIF files", "*.adi"}, {"All files", "*.*"}}, 1, "adi", "", ""};
  QFileDialog dialog;
  norvane::ConfigureOpenDialog(dialog, request);
  EXPECT_EQ(norvane::SelectedFilterIndex(dialog, request), 1);
  EXPECT_TRUE(dialog.selectedFiles().isEmpty() ||
              QFileInfo(dialog.selectedFiles().first()).isDir());
}

TEST(QtOpenDialog, OpensInTheFolderAskedForWithTheNameOffered) {
  const testutil::TTempDir folder;
  const norvane::TOpenRequest request{{{"ADIF files", "*.adi"}}, 1, "adi", "old.adi", folder.Path()};
  QFileDialog dialog;
  norvane::ConfigureOpenDialog(dialog, request);
  EXPECT_EQ(dialog.directory().absolutePath(), QString::fromStdString(folder.Path()));
  EXPECT_EQ(dialog.selectedFiles(), QStringList{QString::fromStdString(folder / "old.adi")});
}

// The desktop's program for a log is the one for its type by name, or for
// text: never the one a content sniffer picks. A log starting with "ADIF"
// reads as AAC audio by its content.
TEST(DesktopOpener, AsksForTheTypeByNameOrTextNeverByContent) {
  const testutil::TTempDir dir;
  const QString log = QString::fromStdString(dir / "log.adi");
  testutil::WriteFile(dir / "log.adi", "ADIF export\r\n<EOH>\r\n<CALL:4>DL1X <EOR>\r\n");
  EXPECT_EQ(norvane::OpenerType(log, norvane::TOpener::ForText), "text/plain");
  const QString byName = norvane::OpenerType(log, norvane::TOpener::ForItsType);
  EXPECT_NE(byName, "audio/x-hx-aac-adif");  // what its content would say
  EXPECT_NE(byName, "application/octet-stream");
  // A name that gives no type: the program for text.
  EXPECT_EQ(norvane::OpenerType(QString::fromStdString(dir / "log.zzq9"), norvane::TOpener::ForItsType),
            "text/plain");

  // The program asked for is the one for the type given; none: nothing is
  // started.
  QStringList asked;
  const auto none = [&asked](const QString& type) {
    asked << type;
    return QString();
  };
  EXPECT_FALSE(norvane::OpenWithDesktopProgram(log, byName, none));
  EXPECT_EQ(asked, QStringList{byName});
}

// The presenter's box as a Qt message box: its icon, texts and buttons;
// Enter presses the default button, Escape answers the escape one. A box
// with buttons and the information icon (the counts before writing) keeps
// its buttons.
TEST(QtBox, ShowsThePresentersBoxWithItsButtonsAndAnswers) {
  struct {
    const char* name;
    norvane::TBox box;
    QMessageBox::Icon icon;
    QStringList buttons;
    Qt::Key key;
    int answer;
  } cases[] = {
      {"PreviewEscape",
       {.icon = norvane::TBoxIcon::Information, .caption = "C", .text = "T", .buttons = {"Write", "Cancel"},
        .defaultButton = 0, .escapeButton = 1},
       QMessageBox::Information, {"Write", "Cancel"}, Qt::Key_Escape, 1},
      {"QuestionEnter",
       {.icon = norvane::TBoxIcon::Warning, .caption = "C", .text = "T", .buttons = {"A", "B", "Cancel"},
        .defaultButton = 0, .escapeButton = 2},
       QMessageBox::Warning, {"A", "B", "Cancel"}, Qt::Key_Return, 0},
      {"ErrorWithDetail",
       {.icon = norvane::TBoxIcon::Error, .caption = "C", .text = "T", .detail = "D"},
       QMessageBox::Critical, {"OK"}, Qt::Key_Escape, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QMessageBox* seen = nullptr;
    QStringList labels;
    QString detail;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer find;  // until the box is up, then the key
    QObject::connect(&find, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        seen = box;
        for (QAbstractButton* b : box->buttons()) labels << b->text().remove('&');
        detail = box->informativeText();
        icon = box->icon();
        find.stop();
        QTest::keyClick(box, c.key);
      }
    });
    find.start(10);
    norvane::TQtPlatformServices services;
    EXPECT_EQ(services.ShowBox(nullptr, c.box), c.answer);
    ASSERT_NE(seen, nullptr);
    labels.sort();
    QStringList expected = c.buttons;
    expected.sort();
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(detail, QString::fromStdString(c.box.detail));
    EXPECT_EQ(icon, c.icon);
  }
}
