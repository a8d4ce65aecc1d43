// The readers of outside bytes on their worst cases at 1 MB and 10 MB:
// lines of blanks, lines of many fields, one line without an end, empty
// lines by the million, many sub-folders and deep trees. Each case prints
// its time per MB at both sizes; a reader that takes linear time shows
// about the same figure at both. The last line is "result ok" when no
// case's 10 MB time exceeds 15 times its 1 MB time, else
// "result superlinear <reader>" for the first reader that does.
//
//   bench_readers            every case
//   bench_readers <text>     only the cases whose reader or name holds it

#include "cfgedit/EditorProtocol.h"
#include "config/ConfigFile.h"
#include "faultlog/FaultLogReader.h"
#include "firmware/FirmwareDownload.h"
#include "firmware/MCULoader.h"
#include "ftp/FTPDirList.h"
#include "ftp/FTPSessionClass.h"
#include "ftp/FTPStatusClass.h"
#include "help/HelpBook.h"
#include "help/HelpPageText.h"
#include "help/UstarReader.h"
#include "link/Globals.h"
#include "link/Protocol.h"
#include "link/SaveRestoreConfig.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <pugixml.hpp>

#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr qsizetype kMB = 1024 * 1024;

// `unit` repeated up to `bytes` (whole units).
QByteArray Repeat(const QByteArray& unit, qsizetype bytes)
{
    QByteArray out;
    out.reserve(bytes);
    while (out.size() + unit.size() <= bytes)
        out += unit;
    return out;
}

QString g_folder;

QString PutFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(g_folder).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

// Counts nothing and lets no event loop run: the reply reader alone.
class QuietStatus : public FTPStatusClass {
public:
    using FTPStatusClass::FTPStatusClass;
    void Error_FTP(const QString&) override {}
    void Successful_FTP(const QString&) override {}
    void Response_FTP(const QString&) override {}
    void Status_FTP(const QString&) override {}
    void Progress_FTP(qint64) override {}
};

struct Case {
    const char* reader;
    const char* name;
    // Builds the input of about `bytes` and returns the work to time.
    std::function<std::function<void()>(qsizetype bytes)> make;
};

// --- the readers' work -------------------------------------------------------

std::function<void()> FtpReplies(QByteArray text)
{
    return [text] {
        FTPSessionClass session;
        session.SetStatusSink(std::make_unique<QuietStatus>(&session));
        session.Buffer = text;
        while (session.Buffer.contains("\r\n"))
            session.ParseCommandBuffer();
    };
}

std::function<void()> FtpListing(QByteArray text)
{
    return [text] {
        std::vector<ftp::FTPDirectoryClass> tree;
        tree.emplace_back(QStringLiteral("/t"), QString());
        ftp::ParseDirectoryList(QString::fromLatin1(text), tree, 0, QStringLiteral("/t"));
    };
}

// A folder of `count` sub-folders: the listing read into the tree, then
// each sub-folder's node found, and the parent's after it, as a walk does.
std::function<void()> ManySubFolders(qsizetype bytes)
{
    const QByteArray line = "drwxr-xr-x 2 u g 4096 Jan 01 12:00 folder";
    const qsizetype count = bytes / (line.size() + 8);
    QByteArray listing;
    for (qsizetype i = 0; i < count; ++i)
        listing += line + QByteArray::number(i).rightJustified(6, '0') + "\r\n";
    return [listing, count] {
        FTPSessionClass session;
        session.DirList.emplace_back(QStringLiteral("/t"), QString());
        ftp::ParseDirectoryList(QString::fromLatin1(listing), session.DirList, 0, QStringLiteral("/t"));
        qint64 found = 0;
        for (qsizetype i = 0; i < count; ++i) {
            found += session.GetCurrentDirectoryIndex(QStringLiteral("/t/folder") +
                                                      QString::number(i).rightJustified(6, QLatin1Char('0')));
            found += session.GetCurrentDirectoryIndex(QStringLiteral("//t/"));
        }
        if (found <= 0)
            std::printf("lookup failed\n");
    };
}

// A chain of folders, one inside the other, whose paths (as PWD gives
// them) add up to about `bytes`: each level's listing names the next, and
// each level's node is found again.
std::function<void()> DeepTree(qsizetype bytes)
{
    qsizetype depth = 0;
    for (qsizetype total = 0; total < bytes; total += 3 * ++depth) {
    }
    return [depth] {
        FTPSessionClass session;
        QString path = QStringLiteral("/t");
        session.DirList.emplace_back(path, QString());
        for (qsizetype level = 0; level < depth; ++level) {
            const int index = session.GetCurrentDirectoryIndex(path + QLatin1Char('/'));
            ftp::ParseDirectoryList(QStringLiteral("drwxr-xr-x 2 u g 4096 Jan 01 12:00 d\r\n"), session.DirList, index,
                                    path);
            path += QStringLiteral("/d");
        }
    };
}

std::function<void()> CurlPieces(QByteArray text)
{
    return [text] {
        firmware::CurlLines lines;
        qsizetype count = 0;
        for (qsizetype at = 0; at < text.size(); at += 4096)
            count += lines.Feed(text.mid(at, 4096)).size();
        count += lines.Feed("\n").size();
    };
}

std::function<void()> ConfigLines(QByteArray text)
{
    return [text] {
        Globals::m_dwCrc32 = 0;
        SaveRestoreConfig::LineReader reader(text);
        QString line;
        QByteArray block(SaveRestoreConfig::kBlockSize, '\0');
        quint32 address = 0;
        while (reader.GetLine(line))
            if (SaveRestoreConfig::IsMem(line))
                SaveRestoreConfig::ParseMemLine(line, address, block);
    };
}

std::function<void()> HexFile(QByteArray text)
{
    const QString path = PutFile(QStringLiteral("bench.hex"), text);
    return [path] {
        MCULoader::Verify(path);
        MCULoader::Reset();
    };
}

std::function<void()> PageText(QByteArray text, QString term)
{
    return [text, term] {
        const QString page = QString::fromUtf8(text);
        help::StripHTML(page);
        help::HighlightSource(page, term);
    };
}

std::function<void()> HelpXml(QByteArray text)
{
    return [text] {
        pugi::xml_document doc;
        doc.load_buffer(text.constData(), size_t(text.size()));
        // Every level opened, as the contents tree does, and the title path
        // of the deepest page.
        std::vector<pugi::xml_node> toOpen{doc.document_element()};
        while (!toOpen.empty()) {
            const pugi::xml_node node = toOpen.back();
            toOpen.pop_back();
            for (const help::TocRow& row : help::TocChildren(node))
                if (row.chapter)
                    toOpen.push_back(row.node);
        }
        help::TitlePathOf(doc, QStringLiteral("last.htm"));
        help::IndexTopics(doc);
    };
}

std::function<void()> Ustar(QByteArray archive)
{
    const QString path = PutFile(QStringLiteral("bench.vv"), archive);
    return [path] {
        help::UstarReader reader;
        reader.Open(path);
    };
}

// One ustar header block for a file of `size` bytes named `name`.
QByteArray UstarHeader(const QByteArray& name, qsizetype size)
{
    QByteArray h(512, '\0');
    h.replace(0, name.size(), name);
    h.replace(100, 7, "0000644");
    h.replace(124, 11, QByteArray::number(size, 8).rightJustified(11, '0'));
    h.replace(136, 11, "00000000000");
    h[156] = '0';
    h.replace(257, 6, QByteArray("ustar\0", 6));
    h.replace(263, 2, "00");
    h.replace(148, 8, "        ");
    unsigned sum = 0;
    for (const char c : h)
        sum += quint8(c);
    h.replace(148, 7, QByteArray::number(sum, 8).rightJustified(6, '0') + '\0');
    return h;
}

std::function<void()> EditorReplies(QByteArray text)
{
    return [text] {
        const QString input = QString::fromLatin1(text);
        const QString prefix = QStringLiteral("^TS");
        devlink::AskedWords asked;
        asked.Note("^ts;");
        const QString reply = QString::fromLatin1(devlink::AnswerTo("^ts;", text, asked).reply);
        const QString value = cfgedit::ReplyValue(reply, prefix);
        cfgedit::ThresholdValues(input);
        cfgedit::ElevenCodes(value);
        cfgedit::ReadTenths(input);
    };
}

// A stream of fault-log and clock replies, each read as the readers read
// one: checked, decoded into an entry and listed, or cut into the clock.
std::function<void()> FaultReplies(QByteArray text)
{
    return [text] {
        const QString request = SaveRestoreConfig::FormatERCommand(faultlog::kRingAddress, 32);
        const QString all = QString::fromLatin1(text);
        QString data;
        qsizetype listed = 0;
        for (qsizetype at = 0; at + 80 <= all.size(); at += 80) {
            const QString reply = all.mid(at, 80);
            if (faultlog::ParseResponse(request, reply, data))
                listed += faultlog::FaultLine(quint16(at % 1024), faultlog::ParseFaultEntry(data)).size();
            listed += devlink::ClockTextFromReply(text.mid(at, 21)).size();
        }
        if (listed == 0)
            std::printf("nothing read\n");
    };
}

std::function<void()> Listing(QByteArray text)
{
    return [text] { firmware::ChooseNewerFile(QString::fromLatin1(text).split(QLatin1Char('\n')), QStringLiteral("0100")); };
}

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"ftp_replies", "empty lines", [](qsizetype n) { return FtpReplies(Repeat("\r\n", n)); }},
        {"ftp_replies", "lines of blanks", [](qsizetype n) { return FtpReplies(Repeat(QByteArray(78, ' ') + "\r\n", n)); }},
        {"ftp_replies", "multi-line reply", [](qsizetype n) { return FtpReplies("211-start\r\n" + Repeat(" inner line of the reply\r\n", n)); }},
        {"ftp_listing", "empty lines", [](qsizetype n) { return FtpListing(Repeat("\n", n)); }},
        {"ftp_listing", "lines of blanks", [](qsizetype n) { return FtpListing(Repeat(QByteArray(78, ' ') + "\r\n", n)); }},
        {"ftp_listing", "many fields", [](qsizetype n) { return FtpListing("-rw-r--r-- 1 u g 10 Jan 01 12:00 " + Repeat("a ", n)); }},
        {"ftp_listing", "line without an end", [](qsizetype n) { return FtpListing("-rw-r--r-- 1 u g 10 Jan 01 12:00 " + Repeat("a", n)); }},
        {"ftp_tree", "many sub-folders", ManySubFolders},
        {"ftp_tree", "deep tree", DeepTree},
        {"curl_lines", "line without an end", [](qsizetype n) { return CurlPieces(Repeat("#", n)); }},
        {"curl_lines", "empty lines", [](qsizetype n) { return CurlPieces(Repeat("\n", n)); }},
        {"curl_lines", "lines of blanks", [](qsizetype n) { return CurlPieces(Repeat(QByteArray(78, ' ') + "\r", n)); }},
        {"config_file", "empty lines", [](qsizetype n) { return ConfigLines(Repeat("\r", n)); }},
        {"config_file", "line without an end", [](qsizetype n) { return ConfigLines(Repeat("MEM4", n)); }},
        {"config_file", "memory lines", [](qsizetype n) { return ConfigLines(Repeat("MEM4 00000040 40 " + QByteArray(128, 'A') + "\r\n", n)); }},
        {"hex_reader", "records", [](qsizetype n) { return HexFile(Repeat(":10000000000102030405060708090A0B0C0D0E0F78\r\n", n) + ":00000001FF\r\n"); }},
        {"hex_reader", "empty lines", [](qsizetype n) { return HexFile(":0100000000FF" + Repeat("\r\n", n) + ":00000001FF"); }},
        {"page_text", "lines of blanks", [](qsizetype n) { return PageText("<body>" + Repeat(QByteArray(78, ' ') + "\r\n", n), QStringLiteral("tune")); }},
        {"page_text", "many tags", [](qsizetype n) { return PageText("<body>" + Repeat("<b>tune</b> ", n), QStringLiteral("tune")); }},
        {"page_text", "tags never closed", [](qsizetype n) { return PageText("<body>" + Repeat("< a\n", n), QStringLiteral("a")); }},
        {"page_text", "references", [](qsizetype n) { return PageText("<body>" + Repeat("&amp; a ", n), QStringLiteral("a")); }},
        {"help_xml", "many pages", [](qsizetype n) { return HelpXml("<helpbook>" + Repeat("<page name=\"p\" source=\"p.htm\"/>", n) + "</helpbook>"); }},
        {"help_xml", "deep tree", [](qsizetype n) {
             const QByteArray open = "<chapter name=\"c\">";
             const qsizetype depth = n / 30;
             return HelpXml("<helpbook>" + Repeat(open, depth * open.size()) + "<page name=\"p\" source=\"last.htm\"/>" +
                            Repeat("</chapter>", depth * 10) + "</helpbook>");
         }},
        {"ustar", "many entries", [](qsizetype n) {
             QByteArray archive;
             for (qsizetype i = 0; archive.size() + 1024 <= n; ++i)
                 archive += UstarHeader("page" + QByteArray::number(i) + ".htm", 10) + QByteArray(512, 'x');
             return Ustar(archive + QByteArray(1024, '\0'));
         }},
        {"editor_reply", "many stale replies", [](qsizetype n) { return EditorReplies(Repeat("^TS 020;", n)); }},
        {"editor_reply", "many fields", [](qsizetype n) { return EditorReplies("^TS" + Repeat(" 020", n) + ";"); }},
        {"fault_clock", "many replies", [](qsizetype n) {
             // A measurement entry of slot 0 in its reply, 80 characters.
             const QByteArray entry = QByteArray::fromHex("9100170523140359") + QByteArray(24, '\x11');
             quint8 sum = 0x03 + 0x80 + 0x20;
             for (const char c : entry)
                 sum = quint8(sum + quint8(c));
             const QByteArray reply = "^ER00038000" + QByteArray("20") + entry.toHex().toUpper() +
                                      QByteArray::number(quint8(-sum), 16).rightJustified(2, '0').toUpper() + ";";
             return FaultReplies(Repeat(reply, n));
         }},
        {"firmware_listing", "many names", [](qsizetype n) { return Listing(Repeat("vla2200fw0123.hex\n", n)); }},
    };
    return cases;
}

// The best of `repeats` runs (while a run takes under five seconds), in
// seconds: the machine's other work only ever adds time.
double Seconds(const std::function<void()>& work, int repeats)
{
    double best = 1e12;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, double(t.nsecsElapsed()) / 1e9);
        if (best > 5.0)
            break;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Freed memory stays with the program, so that a 10 MB run reuses the
    // pages of the run before it as a 1 MB run does: the figures compare the
    // readers' work, not the first touch of fresh pages (which the C library
    // would otherwise ask of the system again for every block above 32 MB).
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    QApplication app(argc, argv);
    platform::SetPrompts(std::make_unique<platform::ScriptedPrompts>());
    QTemporaryDir folder;
    g_folder = folder.path();

    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QString superlinear;
    for (const Case& c : Cases()) {
        if (!only.isEmpty() && !QString::fromLatin1(c.reader).contains(only) && !QString::fromLatin1(c.name).contains(only))
            continue;
        const double one = Seconds(c.make(kMB), 5);
        const std::function<void()> tenWork = c.make(10 * kMB);
        tenWork(); // the warm-up that the 1 MB runs get from each other
        const double ten = Seconds(tenWork, 3);
        const double ratio = one > 0 ? ten / one : 0;
        std::printf("%-16s %-22s 1MB %9.2f ms/MB   10MB %9.2f ms/MB   ratio %5.1f\n", c.reader, c.name, one * 1e3,
                    ten * 1e3 / 10, ratio);
        std::fflush(stdout);
        if (superlinear.isEmpty() && ten > 15 * one)
            superlinear = QString::fromLatin1(c.reader);
    }
    if (superlinear.isEmpty())
        std::printf("result ok\n");
    else
        std::printf("result superlinear %s\n", qPrintable(superlinear));
    return 0;
}
