// The Qt file dialog as the window's requests set it up (without running it).

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFileInfo>

#include "desktopopener.h"
#include "qtplatformservices.h"
#include "testutil.h"

TEST(QtOpenDialog, IsSetUpFromTheRequest) {
  const testutil::TTempDir dir;
  testutil::WriteFile(dir / "log.adi", "<EOH>\r\n");
  const norvane::TOpenRequest request{
      {{"ADIF files", "*.adi"}, {"All files", "*.*"}}, 2, "adi", dir / "log.adi", ""};
  QFileDialog dialog;
  norvane::ConfigureOpenDialog(dialog, request);
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
  EXPECT_EQ(dialog.defaultSuffix(), "adi");
  // Every file shows under "All files", names without a dot too.
  EXPECT_EQ(dialog.nameFilters(), (QStringList{"ADIF files (*.adi)", "All files (*)"}));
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

TEST(QtOpenDialog, OpensInTheFolderAskedForWithTheLastNameOfferedByItsName) {
  const testutil::TTempDir folder;
  const testutil::TTempDir elsewhere;
  const norvane::TOpenRequest request{{{"ADIF files", "*.adi"}}, 1, "adi", elsewhere / "old.adi",
                                      folder.Path()};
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

TEST(DesktopOpener, ExecLineGetsTheFile) {
  const QString path = "/logs/my log.adi";
  struct {
    const char* exec;
    QStringList arguments;
  } cases[] = {
      {"gedit --new-window %U", {"gedit", "--new-window", "file:///logs/my%20log.adi"}},
      {"\"/opt/My Editor/ed\" -n %f %i", {"/opt/My Editor/ed", "-n", path}},
      {"mousepad", {"mousepad", path}},
      {"sh -c \"echo 100%%\" %F", {"sh", "-c", "echo 100%", path}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(norvane::ExecArguments(c.exec, path), c.arguments) << c.exec;
}
