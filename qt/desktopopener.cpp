// The desktop's program for a log (see desktopopener.h): its type by name,
// the desktop's default for it, and the desktop file's Exec line.
#include "desktopopener.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace norvane {

namespace {

// The desktop file of that id in the desktop's application folders.
QString DesktopFilePath(const QString& id) {
  QString found = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
  if (found.isEmpty() && id.contains(QLatin1Char('-'))) {
    // "vendor-app.desktop" may lie at "vendor/app.desktop".
    QString nested = id;
    nested.replace(id.indexOf(QLatin1Char('-')), 1, QLatin1Char('/'));
    found = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, nested);
  }
  return found;
}

// The Exec line of a desktop file's [Desktop Entry] group.
QString ExecLine(const QString& desktopFile) {
  QFile file(desktopFile);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QTextStream in(&file);
  bool inEntry = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inEntry = line == QLatin1String("[Desktop Entry]");
    } else if (inEntry && line.startsWith(QLatin1String("Exec="))) {
      return line.mid(5);
    }
  }
  return {};
}

// The Exec line's words, by its quoting rules: a word in double quotes may
// hold blanks, and "\" escapes the next character in it.
QStringList Words(const QString& exec) {
  QStringList words;
  QString word;
  bool quoted = false;
  bool any = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted) {
      if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
        word += exec[++i];
      } else if (c == QLatin1Char('"')) {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == QLatin1Char('"')) {
      quoted = any = true;
    } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      if (any) words << word;
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words << word;
  return words;
}

}  // namespace

QString OpenerType(const QString& path, TOpener opener) {
  const QString text = QStringLiteral("text/plain");
  if (opener == TOpener::ForText) return text;
  const QMimeType byName = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  return byName.isValid() && !byName.isDefault() ? byName.name() : text;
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

QStringList ExecArguments(const QString& exec, const QString& path) {
  QStringList arguments;
  bool fileGiven = false;
  for (const QString& word : Words(exec)) {
    if (word == QLatin1String("%f") || word == QLatin1String("%F")) {
      arguments << path;
      fileGiven = true;
    } else if (word == QLatin1String("%u") || word == QLatin1String("%U")) {
      arguments << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
      fileGiven = true;
    } else if (word.size() == 2 && word[0] == QLatin1Char('%')) {
      continue;  // %i, %c, %k and the deprecated codes give nothing here
    } else {
      QString text = word;
      text.replace(QLatin1String("%%"), QLatin1String("%"));
      arguments << text;
    }
  }
  if (!arguments.isEmpty() && !fileGiven) arguments << path;
  return arguments;
}

bool OpenWithDesktopProgram(const QString& path, const QString& mimeType, const TDefaultProgram& defaultFor) {
  const QString program = defaultFor(mimeType).trimmed();
  if (program.isEmpty()) return false;
  const QString desktopFile = DesktopFilePath(program);
  if (desktopFile.isEmpty()) return false;
  QStringList arguments = ExecArguments(ExecLine(desktopFile), path);
  if (arguments.isEmpty()) return false;
  const QString executable = arguments.takeFirst();
  return QProcess::startDetached(executable, arguments);
}

}  // namespace norvane
