#pragma once
// The preferences file as the program writes it: each key on a line of its
// own, its value on the next.

#include <QFile>
#include <QMap>
#include <QString>

namespace testsupport {

// The file at `path` as key -> value; empty where it cannot be read.
inline QMap<QString, QString> ReadPrefsFile(const QString& path)
{
    QMap<QString, QString> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2)
        entries.insert(QString::fromUtf8(lines[i]), QString::fromUtf8(lines[i + 1]));
    return entries;
}

} // namespace testsupport
