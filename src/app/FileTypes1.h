#pragma once
// The two kinds of configuration file the save and restore dialogs offer:
// both use the extension "VLA2200Config"; the second names files made on
// Windows. Type and creator codes mean nothing here and are kept only as
// data.

#include <QString>
#include <QStringList>

namespace FileTypes1 {

struct FileType {
    QString Name;
    QString Extensions;
    QString MacType;
    QString MacCreator;
};

// Sets up both types; runs once in early start-up.
void _Initialize();

const FileType& VLA2200ConfigFile();
const FileType& WindowsVLA2200Config();

// "VLA2200 Configuration File;Windows VLA2200 Config File;"
QString All();

// A file-chooser filter for the types named in `names` (a text such as
// All() returns): "VLA2200 Configuration File (*.VLA2200Config)" and so on,
// separated by ";;".
QString ChooserFilter(const QString& names);

} // namespace FileTypes1
