// What the help window may open: only regular files whose real place lies
// in the help folder, by every route, with the kernel's own account of the
// files opened; a refused page leaves the history and the lists alone; a
// contents file nested without end is refused.
#include "ListsFixture.h"

#include "help/HelpBook.h"
#include "help/HelpFiles.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextObjectInterface>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

using helptest::ListsFixture;
using helptest::OpenWatch;
using helptest::Settle;
using helptest::ShowsBold;
using helptest::WriteFile;

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// A pipe nobody writes to: opening it for reading waits for a writer for
// ever. The watchdog frees a reader caught in that wait by opening the
// other end for a moment, and tells the test, so a fault fails the test
// instead of hanging it.
class PipeWatchdog {
public:
    explicit PipeWatchdog(const QString& path)
        : m_path(encoded(path))
    {
        EXPECT_EQ(::mkfifo(m_path.constData(), 0600), 0) << m_path.constData();
        m_thread = std::thread([this] {
            while (!m_done) {
                // Succeeds only while somebody has the pipe open to read.
                const int writer = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) {
                    m_opened = true;
                    ::close(writer);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~PipeWatchdog()
    {
        m_done = true;
        m_thread.join();
    }
    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;

    bool Opened() const { return m_opened; }

private:
    QByteArray m_path;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_opened{false};
    std::thread m_thread;
};

// A pseudo-terminal the test holds by its master: its slave stands for a
// serial device, whose opening would raise the modem lines.
class HeldTerminal {
public:
    HeldTerminal()
        : m_master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        EXPECT_GE(m_master, 0);
        EXPECT_EQ(::grantpt(m_master), 0);
        EXPECT_EQ(::unlockpt(m_master), 0);
        const char* name = ::ptsname(m_master);
        m_slave = name ? QFile::decodeName(name) : QString();
    }
    ~HeldTerminal() { ::close(m_master); }
    HeldTerminal(const HeldTerminal&) = delete;
    HeldTerminal& operator=(const HeldTerminal&) = delete;
    QString Slave() const { return m_slave; }

private:
    int m_master;
    QString m_slave;
};

// The size the document lays each picture out at, by its name: what the
// text layout itself asks for, the route by which the document would read
// a refused name on its own.
QHash<QString, QSize> LaidOutPictures(QTextDocument* doc)
{
    QHash<QString, QSize> out;
    QTextObjectInterface* images = doc->documentLayout()->handlerForObject(QTextFormat::ImageObject);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QTextImageFormat format = it.fragment().charFormat().toImageFormat();
                out.insert(format.name(), images->intrinsicSize(doc, it.fragment().position(), format).toSize());
            }
    return out;
}

using BookBounds = ListsFixture;

TEST_F(BookBounds, RefusedPicturesAndStyleSheetsAreAClearPixelAndNothingOutsideIsOpened)
{
    const QString outside = testsupport::TempRoot() + "/outside";
    QImage red(5, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QDir().mkpath(outside);
    ASSERT_TRUE(red.save(outside + "/out.png"));
    WriteFile(outside + "/out.css", "p { font-weight: bold; }");
    ASSERT_TRUE(QFile::link("../outside/out.png", book + "/link.png"));
    ASSERT_TRUE(QFile::link("../outside/out.css", book + "/out.css"));
    const PipeWatchdog pipe(book + "/fifo.png");
    OpenWatch watch;
    watch.Watch(outside + "/out.png");
    watch.Watch(outside + "/out.css");

    const QStringList refused = {book + "/fifo.png", "/dev/zero", outside + "/out.png", "link.png",
                                 "file://" + outside + "/out.png", "http://127.0.0.1:9/x.png"};
    QByteArray page = "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"out.css\"></head><body><p>Hostile</p>";
    for (const QString& name : refused)
        page += "<img src=\"" + name.toUtf8() + "\">";
    page += "<img src=\"pic.png\"></body></html>";
    WriteFile(book + "/hostile.htm", page);

    CorvaneViewer* v = Open("hostile.htm");
    ASSERT_TRUE(v);
    QTextDocument* doc = v->HelpView()->document();
    ASSERT_TRUE(doc->toPlainText().contains("Hostile"));
    const QHash<QString, QSize> laidOut = LaidOutPictures(doc);
    for (const QString& name : refused)
        EXPECT_EQ(laidOut.value(name), QSize(1, 1)) << qPrintable(name);
    EXPECT_EQ(laidOut.value("pic.png"), QSize(3, 2)) << "a picture of the book still shows";
    v->HelpView()->grab(); // painted, too
    EXPECT_FALSE(ShowsBold(doc)) << "the style sheet outside was applied";
    EXPECT_FALSE(pipe.Opened());
    EXPECT_EQ(watch.Opened().join(QLatin1Char(' ')).toStdString(), "");
    EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
    // The same style sheet in the book applies.
    ASSERT_TRUE(QFile::remove(book + "/out.css"));
    ASSERT_TRUE(QFile::copy(outside + "/out.css", book + "/out.css"));
    v->LoadHelpFile(book + "/hostile.htm", false, false, {});
    Settle();
    EXPECT_TRUE(ShowsBold(doc));
}

TEST_F(BookBounds, ARefusedPageSaysWhyAndNothingOutsideIsOpened)
{
    CorvaneViewer* v = Open("two.htm");
    ASSERT_TRUE(v);
    const QString outside = testsupport::TempRoot() + "/outside";
    WriteFile(outside + "/secret.htm", "<html><body><p>Secret</p></body></html>");
    const HeldTerminal terminal;
    ASSERT_FALSE(terminal.Slave().isEmpty());
    ASSERT_TRUE(QFile::link("/etc/passwd", book + "/passwd.htm"));
    ASSERT_TRUE(QFile::link(outside + "/secret.htm", book + "/secret.htm"));
    ASSERT_TRUE(QFile::link(terminal.Slave(), book + "/radio.htm"));
    ASSERT_TRUE(QFile::link(outside, book + "/doors"));
    v->UseFullTextSearch = true;
    v->ShowSearchHighlights = true;
    const PipeWatchdog pipe(book + "/pipe.htm");
    OpenWatch watch;
    watch.Watch(outside + "/secret.htm");
    watch.Watch(terminal.Slave());
    WriteFile(book + "/links.htm", "<html><body><a href=\"doors/secret.htm\">in</a><a href=\"../outside/secret.htm\">"
                                   "up</a></body></html>");

    const struct {
        QString page;
        const char* why;
        bool followed; // reached by a link in the page shown
    } cases[] = {
        {book + "/pipe.htm", " is not a regular file.", false},
        {book + "/passwd.htm", " lies outside the help folder.", false},
        {book + "/secret.htm", " lies outside the help folder.", false},
        {book + "/radio.htm", " lies outside the help folder.", false},
        {book + "/doors/secret.htm", " lies outside the help folder.", false},
        {"doors/secret.htm", " lies outside the help folder.", true},
        {"../outside/secret.htm", " lies outside the help folder.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        if (c.followed) {
            v->LoadHelpFile(book + "/links.htm", false, false, {});
            Settle();
        }
        testsupport::Prompts().Clear();
        const QString shown = v->HelpView()->CurrentFile();
        const QString text = v->HelpView()->toPlainText();
        if (c.followed)
            emit v->HelpView()->anchorClicked(QUrl(c.page));
        else
            v->LoadHelpFile(c.page, true, true, "e");
        Settle();
        const QStringList alerts = Alerts();
        EXPECT_EQ(alerts.size(), 1);
        const QString alert = alerts.value(0);
        EXPECT_TRUE(alert.startsWith("HTMLViewer.Error (-1102): ")) << qPrintable(alert);
        EXPECT_TRUE(alert.endsWith(c.why)) << qPrintable(alert);
        EXPECT_EQ(v->HelpView()->CurrentFile(), shown);
        EXPECT_EQ(v->HelpView()->toPlainText(), text);
    }
    // The search and its highlighting read none of them either.
    WriteFile(book + "/cvtoc.xml", "<helpbook><page name=\"P\" source=\"pipe.htm\"/><page name=\"S\" "
                                   "source=\"secret.htm\"/><page name=\"R\" source=\"radio.htm\"/></helpbook>");
    v->LoadTOC();
    v->SearchField()->setText("Secret");
    v->StartSearch();
    EXPECT_EQ(v->SearchList()->RowCount(), 0);
    EXPECT_TRUE(v->SearchHighlight("Secret", book + "/secret.htm").isEmpty());
    EXPECT_FALSE(pipe.Opened());
    EXPECT_EQ(watch.Opened().join(QLatin1Char(' ')).toStdString(), "");
}

TEST_F(BookBounds, ARefusedPageLeavesTheHistoryAndTheSelectionAsTheyWere)
{
    const PipeWatchdog pipe(book + "/tune.htm.pipe");
    CorvaneViewer* v = Open("two.htm");
    ASSERT_TRUE(v);
    // The page "Tuning the ATU" is listed in the contents and the index;
    // it becomes a pipe.
    ASSERT_TRUE(QFile::remove(book + "/tune.htm"));
    ASSERT_TRUE(QFile::link(book + "/tune.htm.pipe", book + "/tune.htm"));
    // Where the history stands, its pages, Back and Next, the contents
    // rows, the page shown.
    const auto state = [this, v] {
        const QStringList history(v->HistoryFile.begin(), v->HistoryFile.end());
        return QStringList{QString::number(v->HistoryNum), history.join(' '), v->IsBackHistory ? "back" : "",
                           v->IsNextHistory ? "next" : "", Rows(v->HelpList()).join('|'), v->HelpView()->CurrentFile()}
            .join(", ")
            .replace(book + "/", "")
            .toStdString();
    };
    const std::string before = state();
    ASSERT_NE(before.find("Two*"), std::string::npos) << before;

    // A click on its contents row, its index entry, a followed link, Home.
    Click(v->HelpList(), RowTitled(v->HelpList(), "Tuning the ATU"));
    EXPECT_EQ(state(), before);
    v->TabSelected(1);
    Click(v->IndexList(), RowTitled(v->IndexList(), "Apple"));
    EXPECT_EQ(state(), before);
    v->TabSelected(0);
    WriteFile(book + "/two.htm", "<html><body><a href=\"tune.htm\">tune</a></body></html>");
    v->LoadHelpFile(book + "/two.htm", false, false, {});
    Settle();
    const std::string linked = state();
    emit v->HelpView()->anchorClicked(QUrl("tune.htm"));
    Settle();
    EXPECT_EQ(state(), linked);
    v->HomePage = book + "/tune.htm";
    v->BtnHome_MouseDown(v->BtnHome(), 1, 1);
    Settle();
    EXPECT_EQ(state(), linked);
    // One alert for each refusal, and nothing else.
    EXPECT_EQ(Alerts().size(), 4) << qPrintable(Alerts().join('|'));

    // Back to a page that became a pipe: the history stays where it was.
    Click(v->HelpList(), RowTitled(v->HelpList(), "Welcome"));
    ASSERT_EQ(v->HistoryFile[1], book + "/two.htm");
    ASSERT_TRUE(QFile::remove(book + "/two.htm"));
    ASSERT_TRUE(QFile::link(book + "/tune.htm.pipe", book + "/two.htm"));
    const std::string atHome = state();
    v->BtnBack_MouseDown(v->BtnBack(), 1, 1);
    Settle();
    EXPECT_EQ(state(), atHome);
    EXPECT_FALSE(pipe.Opened());
}

TEST_F(BookBounds, AContentsFileNestedDeeperThanAnyBookIsRefused)
{
    // A page at the bottom of `depth` chapters.
    const auto nested = [this](int depth) {
        QByteArray toc = "<helpbook>";
        for (int i = 0; i < depth; ++i)
            toc += "<chapter name=\"c" + QByteArray::number(i) + "\">";
        toc += "<page name=\"Bottom\" source=\"two.htm\"/>";
        for (int i = 0; i < depth; ++i)
            toc += "</chapter>";
        WriteFile(book + "/cvtoc.xml", toc + "</helpbook>");
    };
    nested(64);
    CorvaneViewer* v = Open("two.htm");
    ASSERT_TRUE(v) << qPrintable(Alerts().join('|'));
    const QStringList rows = Rows(v->HelpList());
    EXPECT_EQ(rows.size(), 65);
    EXPECT_EQ(rows.last(), "Bottom*");
    v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    nested(10000);
    EXPECT_FALSE(Open("two.htm"));
    const QStringList alerts = Alerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0], "The contents file is nested too deeply to be shown: " + book + "/cvtoc.xml");
}

// A contents or index file within its size limit may still list more
// entries than the window's lists can carry in time and memory: it is
// refused with the viewer's alert, as a file nested too deeply is.
TEST_F(BookBounds, ABookFileWithMoreEntriesThanTheListsCarryIsRefused)
{
    const auto entries = [](const char* element, int count) {
        QByteArray out;
        out.reserve(count * 48);
        for (int i = 0; i < count; ++i)
            out += "<" + QByteArray(element) + " name=\"E" + QByteArray::number(i) + "\" source=\"two.htm\"/>";
        return out;
    };
    const QByteArray smallToc = "<helpbook><page name=\"Two\" source=\"two.htm\"/></helpbook>";
    const QByteArray smallIndex = "<helpindex><topic name=\"Two\" source=\"two.htm\"/></helpindex>";
    const int limit = help::kBookRowLimit;
    const struct {
        const char* what;
        QByteArray toc;
        QByteArray index;
        const char* alert; // "": the window opens
    } cases[] = {
        {"contents at the limit", "<helpbook>" + entries("page", limit) + "</helpbook>", smallIndex, ""},
        {"contents over the limit", "<helpbook><chapter name=\"C\">" + entries("page", limit) + "</chapter></helpbook>",
         smallIndex, "The contents file has too many entries to be shown: %1/cvtoc.xml"},
        {"index at the limit", smallToc, "<helpindex>" + entries("topic", limit) + "</helpindex>", ""},
        {"index over the limit", smallToc, "<helpindex>" + entries("topic", limit + 1) + "</helpindex>",
         "The index file has too many entries to be shown: %1/cvindex.xml"},
        {"index larger than a book file may be", smallToc,
         "<helpindex>" + QByteArray(qsizetype(help::kBookFileLimit), ' ') + "</helpindex>",
         "The cvindex.xml file is too large to be shown: %1/cvindex.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Prompts().Clear();
        WriteFile(book + "/cvtoc.xml", c.toc);
        WriteFile(book + "/cvindex.xml", c.index);
        CorvaneViewer* v = Open("two.htm");
        if (*c.alert) {
            EXPECT_FALSE(v);
            EXPECT_EQ(Alerts(), QStringList{QString::fromLatin1(c.alert).arg(book)});
            continue;
        }
        ASSERT_TRUE(v) << qPrintable(Alerts().join('|'));
        EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
        v->TabSelected(1);
        QCoreApplication::processEvents();
        v->ListIndexRows();
        const bool bigIndex = c.index.size() > smallIndex.size();
        EXPECT_EQ(v->HelpList()->RowCount(), bigIndex ? 1 : limit);
        EXPECT_EQ(v->IndexList()->RowCount(), bigIndex ? limit : 1);
        v->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Whatever is put in a file's place between its check and its hold is
// never opened nor read: a pipe there is not even opened, another file is
// not read.
TEST_F(BookBounds, AFileSwappedBetweenTheCheckAndTheHoldIsNotOpened)
{
    const QString page = book + "/swapped.htm";
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "a pipe" : "another file");
        WriteFile(page, "<html><body><p>Checked</p></body></html>");
        OpenWatch watch;
        help::SetCheckedHook([&](const QByteArray& place) {
            EXPECT_EQ(place, encoded(page));
            // Made beside it and moved over it, as another program would:
            // the new file never shares the checked one's number.
            const QByteArray aside = place + ".new";
            if (pipe)
                ASSERT_EQ(::mkfifo(aside.constData(), 0600), 0);
            else
                WriteFile(QFile::decodeName(aside), "<html><body><p>Swapped</p></body></html>");
            ASSERT_EQ(::rename(aside.constData(), place.constData()), 0);
            watch.Watch(page);
        });
        const help::FileBytes read = help::ReadBookFile(page, book, 1024 * 1024);
        help::SetCheckedHook({});
        EXPECT_EQ(read.status, help::ReadStatus::Failed);
        EXPECT_TRUE(read.bytes.isEmpty());
        EXPECT_EQ(watch.Opened().join(' ').toStdString(), "");
        ASSERT_TRUE(QFile::remove(page));
    }
}

} // namespace
