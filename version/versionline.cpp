// The version line in Qt's regional date formats (see versionline.h).
#include "versionline.h"

#include <QDateTime>
#include <QFileInfo>

#include "versionrecord.h"
#include "texts.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>
#endif

namespace norvane {

QString BuildVersionLine(const QString& path, const QLocale& locale) {
  const QFileInfo file(path);
  const TVersionNumbers v = ReadVersionNumbers(file.filesystemFilePath());
  const QDate date = file.lastModified().date();  // local time
  const std::string_view format = Tr("Версия %1.%2.%3 (сборка %4) от %5");
  return QString::fromUtf8(format.data(), qsizetype(format.size()))
      .arg(QString::number(v.Major), QString::number(v.Minor), QString::number(v.Release),
           QString::number(v.Build), locale.toString(date, QLocale::ShortFormat));
}

QString BuildVersionLine() { return BuildVersionLine(OwnExecutablePath()); }

// The window and the command line both read the file that is running.
QString OwnExecutablePath() {
#ifdef _WIN32
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    if (n < name.size()) return QString::fromWCharArray(name.data(), static_cast<qsizetype>(n));
    name.resize(name.size() * 2);
  }
#else
  // Opened and dated through the link, this is the running file even when
  // its name has been taken by a newer build meanwhile.
  return QStringLiteral("/proc/self/exe");
#endif
}

}  // namespace norvane
