// The desktop's program for a log (see desktopopener.h): its type by name,
// the desktop's default for it, and the desktop file's Exec line, in the
// user's terminal where the program needs one (desktoplaunch.h).
#include "desktopopener.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <string>
#include <vector>

#include "desktoplaunch.h"

namespace norvane {

namespace {

// The desktop file of that id in the desktop's application folders.
QString DesktopFilePath(const QString& id) {
  for (const std::string& name : DesktopFileNames(id.toStdString())) {
    const QString found = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, QString::fromStdString(name));
    if (!found.isEmpty()) return found;
  }
  return {};
}

// A desktop file's text; empty when it cannot be read.
std::string DesktopEntryText(const QString& desktopFile) {
  QFile file(desktopFile);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

}  // namespace

QString OpenerType(const QString& path, TOpener opener) {
  const QString byName = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
  return QString::fromStdString(OpenerMimeType(opener, byName.toStdString()));
}

QString DesktopDefaultFor(const QString& mimeType) {
  QProcess query;
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
  if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
    query.kill();
    return {};
  }
  return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

bool OpenWithDesktopProgram(const QString& path, const QString& mimeType, const TDefaultProgram& defaultFor) {
  const QString program = defaultFor(mimeType).trimmed();
  if (program.isEmpty()) return false;
  const QString desktopFile = DesktopFilePath(program);
  if (desktopFile.isEmpty()) return false;
  const auto onPath = [](std::string_view name) {
    return !QStandardPaths::findExecutable(QString::fromUtf8(name.data(), qsizetype(name.size()))).isEmpty();
  };
  const std::vector<std::string> command =
      DesktopCommand(DesktopEntryText(desktopFile), path.toStdString(),
                     QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toStdString(), onPath);
  if (command.empty()) return false;
  QStringList arguments;
  for (const std::string& word : command) arguments << QString::fromStdString(word);
  const QString executable = arguments.takeFirst();
  return QProcess::startDetached(executable, arguments);
}

}  // namespace norvane
