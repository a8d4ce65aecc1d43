#pragma once
// One server directory of the tree that a directory-tree operation walks;
// the session keeps the nodes of one tree in its DirList.

#include <QString>
#include <QStringList>

class FTPDirectoryClass {
public:
    FTPDirectoryClass(const QString& name, const QString& parentName)
        : Name(name), CurrentSubDirectory(static_cast<int>(SubDirectories.size()) - 1), ParentDirectory(parentName)
    {
    }

    // The node's full server path, as its constructor received it.
    QString GetName() const { return Name; }
    QString GetParentDirectoryName() const { return ParentDirectory; }

protected:
    QStringList Files;
    QString Name;
    QStringList SubDirectories;
    int CurrentSubDirectory = -1;
    QString ParentDirectory;
};
