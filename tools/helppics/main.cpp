#include "helppics/HelpPictures.h"

#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vla-helppics <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder) || !helppics::WriteAll(folder)) {
        std::fprintf(stderr, "vla-helppics: cannot write the pictures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
