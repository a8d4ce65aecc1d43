/*
 * Creates the named folder and has it filled with pictures or icons, reporting failure through the
 * exit code.
 */
#include "helppics/HelpPictures.h"

#include <QDir>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // `--icons FOLDER`: the program's icon for the desktop's icon theme.
    const bool icons = argc == 3 && std::strcmp(argv[1], "--icons") == 0;
    if (argc != 2 && !icons) {
        std::fprintf(stderr, "usage: vla-helppics <folder> | vla-helppics --icons <folder>\n");
        return 2;
    }
    // The folder comes last in both forms: argv[1] of 2, argv[2] of 3.
    const char* where = argv[argc - 1];
    const QString folder = QString::fromLocal8Bit(where);
    // mkpath also succeeds on an existing folder; if it fails, nothing is drawn.
    if (!QDir().mkpath(folder) || !(icons ? helppics::WriteAppIcons(folder) : helppics::WriteAll(folder))) {
        std::fprintf(stderr, "vla-helppics: cannot write the pictures into %s\n", where);
        return 1;
    }
    return 0;
}
