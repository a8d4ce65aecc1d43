// The RTF reader on arbitrary bytes: it must never crash, hang or read out
// of bounds, it accepts exactly what looks like RTF, and reading the same
// input twice gives the same text.

#include "FuzzTarget.h"
#include "platform/RtfReader.h"

#include <QGuiApplication>
#include <QTextDocument>
#include <cstdlib>

int FuzzInitialize(int* argc, char*** argv)
{
    // Fonts need an application object; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int appArgc = 1;
    static char* appArgv[] = {argc && *argc > 0 ? (*argv)[0] : const_cast<char*>("fuzz"), nullptr};
    static QGuiApplication app(appArgc, appArgv);
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    const QByteArray rtf(reinterpret_cast<const char*>(data), qsizetype(size));
    QTextDocument first;
    const bool read = platform::ReadRtf(rtf, first);
    if (read != platform::LooksLikeRtf(rtf))
        std::abort();
    if (!read)
        return 0;
    QTextDocument second;
    second.setPlainText(QStringLiteral("old content"));
    platform::ReadRtf(rtf, second);
    if (first.toPlainText() != second.toPlainText())
        std::abort();
    return 0;
}
