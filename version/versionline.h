// The version line in Qt's regional date formats, for the Linux window's
// about box. The record itself is read by versionrecord.h; builds without
// Qt use versiontext.h.
#pragma once

#include <QLocale>
#include <QString>

namespace norvane {

// "Версия 1.2.3 (сборка 4) от <date>": the version numbers of the file at
// `path` (ReadVersionNumbers) and the date of its last modification, in
// local time, as a short date in `locale`'s format. Throws
// TVersionReadError when the file has no readable version record.
QString BuildVersionLine(const QString& path, const QLocale& locale = QLocale::system());

// The version line of the running program's own executable, in the user's
// regional format.
QString BuildVersionLine();

// The running program's executable: the file the system started, even
// when its name has been taken by a newer build meanwhile.
QString OwnExecutablePath();

}  // namespace norvane
