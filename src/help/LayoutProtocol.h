#pragma once
// What the help window and its page-layout helper say to each other: the
// helper's command line, the request the window writes for each page, the
// lines the helper answers with and the exit codes it ends with. Both
// sides build and read them here, so that neither spells a word the other
// does not.
//
// The window writes, for each page: a head of eight bytes (the request's
// length, then the processor time the layout may take in milliseconds,
// each four bytes, high byte first) and the request itself (the view's
// setting and the page, EncodeLayoutRequest). The helper answers with
// lines: "ready" once it waits for a page (at its start and after each
// answer), "got" once a page's head has come, "unstyled" when it cannot
// take the view's widget style, and then "laid MS W H" (the processor time
// its layout took and the document's size) or "failed" (it could not read
// the request).

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QProcessEnvironment>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QStringEncoder>
#include <QUrl>

#include <csignal>


namespace help {

// The argument that starts the program as a page-layout helper; the next
// one is the memory a page may take, in bytes.
inline constexpr char kPageLayoutArgument[] = "--help-page-layout";

// What the helper may take beyond what it holds when it is ready: the most
// address space a page's layout (its text, its tables, its pictures) may
// reserve, when the window names none. Address space, not memory filled:
// the threads' stacks and the allocator's arenas count toward it too.
inline constexpr qint64 kLayoutMemory = 320 * 1024 * 1024;

// The exit codes of a helper that ended on a page's own cost: its layout
// used up its processor time, or its memory ran out. Exit codes, never
// signals: a helper ended by signal 3 or 4 was ended from outside.
inline constexpr int kHelperOverTime = 3;
inline constexpr int kHelperOutOfMemory = 4;
// The exit code the sanitizers end a helper with when they report a fault
// in it (set in its environment): a fault of the program, neither the
// page's cost nor an end from outside.
inline constexpr int kHelperFaultReport = 23;

namespace wire {

// What a helper's end says of the page it had.
enum class Ending {
    Fault,         // a sanitizer's report: the program's fault
    OverTime,      // the page's layout used up its processor time
    OutOfMemory,   // the page's layout ran out of the helper's memory
    CrashedOnPage, // a fault of its own as it laid the page out
    Outside,       // ended from outside, or before it had the page
};

// The end of a helper that ended with `code` (a signal's number when
// `crashed`), and was `laying` a page out (it had said it had it).
inline Ending EndingOf(int code, bool crashed, bool laying)
{
    if (!crashed)
        return code == kHelperFaultReport                  ? Ending::Fault
               : laying && code == kHelperOverTime         ? Ending::OverTime
               : laying && code == kHelperOutOfMemory      ? Ending::OutOfMemory
                                                           : Ending::Outside;
    // The signals a process raises on a fault of its own, as against those
    // sent to it from outside.
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        if (laying && code == fault)
            return Ending::CrashedOnPage;
    return Ending::Outside;
}

} // namespace wire

// A page as the view shows it: HTML or plain text, against a base URL, with
// a search's term marked (empty: none).
struct PageContent {
    bool plain = false;
    QString text;
    QUrl base;
    QString term;
};

// How the view lays out: its size, its fonts, where it reads resources,
// and its widget style (whose frame and scroll bar take their share of the
// width; the desktop may set another for the window than a helper on no
// desktop would have).
struct ViewSetting {
    QSize size;
    QString font;
    QString documentFont;
    QString folder;
    QString style;
    friend bool operator==(const ViewSetting&, const ViewSetting&) = default;
};

namespace wire {

// The helper's command line, after the program.
inline QStringList HelperArguments(qint64 memory)
{
    return {QString::fromLatin1(kPageLayoutArgument), QString::number(memory)};
}

// The helper's environment: the window's `environment`, on no display,
// and with a sanitizer's report ending it with the code of its own.
inline QProcessEnvironment HelperEnvironment(QProcessEnvironment environment)
{
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Each thread's malloc arena reserves address space the helper's
    // limit counts; two are plenty for one thread and Qt's few.
    environment.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("2"));
    // Told apart from the page's bounds and from an end from outside
    // (their default, 1, is any failure's).
    for (const QString& tool :
         {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("LSAN_OPTIONS")}) {
        const QString before = environment.value(tool);
        environment.insert(tool, (before.isEmpty() ? QString() : before + QLatin1Char(':'))
                                     + QStringLiteral("exitcode=%1").arg(kHelperFaultReport));
    }
    return environment;
}

// The request's head: its length and the layout's processor time.
inline constexpr int kHeadBytes = 8;

inline QByteArray Head(quint32 requestBytes, quint32 processorMs)
{
    QByteArray out(kHeadBytes, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = char((requestBytes >> (24 - 8 * i)) & 0xFF);
        out[4 + i] = char((processorMs >> (24 - 8 * i)) & 0xFF);
    }
    return out;
}

inline void ReadHead(const unsigned char (&head)[kHeadBytes], quint32& requestBytes, quint32& processorMs)
{
    const auto number = [](const unsigned char* bytes) {
        return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
    };
    requestBytes = number(head);
    processorMs = number(head + 4);
}

// The helper's lines, without their end of line.
inline constexpr char kReady[] = "ready";
inline constexpr char kGot[] = "got";
inline constexpr char kUnstyled[] = "unstyled";
inline constexpr char kLaid[] = "laid";
inline constexpr char kFailed[] = "failed";

inline QByteArray LaidLine(qint64 ms, const QSizeF& size)
{
    return QByteArray(kLaid) + ' ' + QByteArray::number(ms) + ' ' + QByteArray::number(size.width()) + ' '
           + QByteArray::number(size.height());
}

// One line of the helper's, read.
struct Line {
    enum class Kind { Ready, Got, Unstyled, Laid, Failed, Unknown };
    Kind kind = Kind::Unknown;
    qint64 ms = -1;     // Laid: the layout's processor time
    QSizeF size;        // Laid: the document's size
};

inline Line ReadLine(const QByteArray& text)
{
    Line line;
    const QList<QByteArray> words = text.split(' ');
    const QByteArray& first = words.front();
    if (text == kReady) {
        line.kind = Line::Kind::Ready;
    } else if (text == kGot) {
        line.kind = Line::Kind::Got;
    } else if (text == kUnstyled) {
        line.kind = Line::Kind::Unstyled;
    } else if (first == kLaid) {
        line.kind = Line::Kind::Laid;
        line.ms = words.value(1).toLongLong();
        line.size = QSizeF(words.value(2).toDouble(), words.value(3).toDouble());
    } else if (text == kFailed) {
        line.kind = Line::Kind::Failed;
    }
    return line;
}

} // namespace wire

// The request and the view's setting, as the helper reads them.
inline QByteArray EncodeLayoutRequest(const PageContent& page, const ViewSetting& view)
{
    QByteArray out;
    {
        QDataStream stream(&out, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_6_4);
        stream << page.plain << page.base << page.term << view.size << view.font << view.documentFont << view.folder
               << view.style;
    }
    // The text last, as UTF-8 written once straight into the request: a
    // stream would write it as UTF-16 (twice the bytes of most pages),
    // byte-swapped through a copy and grown a copy at a time, all on the
    // window's own processor time before the helper has the page.
    QStringEncoder utf8(QStringEncoder::Utf8);
    const qsizetype head = out.size();
    out.resize(head + utf8.requiredSpace(page.text.size()));
    const char* end = utf8.appendToBuffer(out.data() + head, page.text);
    out.truncate(end - out.constData());
    return out;
}

// The helper's reading of EncodeLayoutRequest; false when it cannot.
inline bool DecodeLayoutRequest(const QByteArray& request, PageContent& page, ViewSetting& view)
{
    QDataStream in(request);
    in.setVersion(QDataStream::Qt_6_4);
    in >> page.plain >> page.base >> page.term >> view.size >> view.font >> view.documentFont >> view.folder
        >> view.style;
    if (in.status() != QDataStream::Ok)
        return false;
    // The rest is the page's text in UTF-8.
    const qint64 at = in.device()->pos();
    page.text = QString::fromUtf8(request.constData() + at, request.size() - at);
    return true;
}

} // namespace help
