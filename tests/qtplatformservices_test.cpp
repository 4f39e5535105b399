// The Qt file dialog as the window's requests set it up (without running it).

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFileInfo>

#include "qtplatformservices.h"
#include "testutil.h"

// Checks how a request becomes dialog settings: ConfigureOpenDialog fills a QFileDialog that is
// never shown, and SelectedFilterIndex reads the chosen filter back. One test reopens at an
// existing log, the other opens with no earlier name.
TEST(QtOpenDialog, IsSetUpFromTheRequest) {
  const testutil::TTempDir dir;
  testutil::WriteFile(dir / "log.adi", "<EOH>\r\n");
  const norvane::TOpenFileRequest request{
      {{"ADIF files", "*.adi"}, {"All files", "*.*"}}, 2, "adi",
      QString::fromStdString(dir / "log.adi")};
  QFileDialog dialog;
  norvane::ConfigureOpenDialog(dialog, request);
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
  EXPECT_EQ(dialog.defaultSuffix(), "adi");
  // Every file shows under "All files", names without a dot too.
  EXPECT_EQ(dialog.nameFilters(), (QStringList{"ADIF files (*.adi)", "All files (*)"}));
  // The request counts filters from 1 while Qt's list starts at 0: index 2 is nameFilters()[1],
  // and picking nameFilters()[0] below must give 1.
  EXPECT_EQ(norvane::SelectedFilterIndex(dialog, request), 2);
  dialog.selectNameFilter(dialog.nameFilters()[0]);  // as the user picks another
  EXPECT_EQ(norvane::SelectedFilterIndex(dialog, request), 1);
  EXPECT_TRUE(dialog.testOption(QFileDialog::HideNameFilterDetails));
  EXPECT_TRUE(dialog.isSizeGripEnabled());
  EXPECT_EQ(dialog.directory().absolutePath(), QString::fromStdString(dir.Path()));
  EXPECT_EQ(dialog.selectedFiles(), QStringList{QString::fromStdString(dir / "log.adi")});
}

TEST(QtOpenDialog, FirstOpeningPreselectsTheFirstFilterAndNoName) {
  const norvane::TOpenFileRequest request{
      {{"ADIF files", "*.adi"}, {"All files", "*.*"}}, 1, "adi", QString()};
  QFileDialog dialog;
  norvane::ConfigureOpenDialog(dialog, request);
  EXPECT_EQ(norvane::SelectedFilterIndex(dialog, request), 1);
  // With nothing selected, Qt may report the current folder in this file mode, so an empty list
  // and a folder both mean no name.
  EXPECT_TRUE(dialog.selectedFiles().isEmpty() ||
              QFileInfo(dialog.selectedFiles().first()).isDir());
}
