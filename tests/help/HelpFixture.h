#pragma once
// A small help book in a temporary folder, the scripted prompts, a
// recorder behind the system's URL handler, and an engine whose script
// hook records what it is given.

#include "help/CorvaneEngine.h"
#include "help/CorvaneViewer.h"
#include "help/PageLayout.h"
#include "help/Pictures.h"
#include "link/Globals.h"
#include "platform/Clock.h"
#include "platform/WindowBuilder.h"
#include "support/HelpPages.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

// Whether this build runs under AddressSanitizer, whichever compiler built
// it (gcc names it by a macro, clang by a feature).
#if defined(__SANITIZE_ADDRESS__)
#define HELPTEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HELPTEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace helptest {

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QStringList urls;
public slots:
    void open(const QUrl& url) { urls << QString::fromUtf8(url.toEncoded()); }
};

class RecordingEngine : public CorvaneEngine {
public:
    using CorvaneEngine::CorvaneEngine;
    QStringList scripts;
    void RunScript(const QString& script) override { scripts << script; }
};

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Whether any text of `doc` is shown bold.
inline bool ShowsBold(const QTextDocument* doc)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() > QFont::Normal)
                return true;
    return false;
}

// The runs of `doc` marked as a search's hits (drawn bold upper case on
// light yellow), upper-cased as they are shown; hits side by side read as
// one.
inline QStringList MarkedHits(const QTextDocument* doc)
{
    QStringList hits;
    int end = -1;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
            if (r.format.fontWeight() != QFont::Bold || r.format.background().color() != QColor(0xFF, 0xFF, 0x66)
                || r.format.fontCapitalization() != QFont::AllUppercase)
                continue;
            const QString text = b.text().mid(r.start, r.length).toUpper();
            if (b.position() + r.start == end && !hits.isEmpty())
                hits.last() += text;
            else
                hits << text;
            end = b.position() + r.start + r.length;
        }
    return hits;
}

// The files among those watched that anybody opened, as the kernel saw it
// (a link is watched at its target).
class OpenWatch {
public:
    OpenWatch()
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0);
    }
    ~OpenWatch() { ::close(m_fd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    void Watch(const QString& path)
    {
        // Closes too: the kernel merges like events in a row, and a file
        // opened again after each close still counts each opening.
        const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE_NOWRITE);
        EXPECT_GE(wd, 0) << path.toStdString();
        m_names.insert(wd, path);
    }

    // The watched files opened since the last call (or OpenCounts), each
    // once.
    QStringList Opened() const
    {
        QStringList out = opens();
        out.removeDuplicates();
        return out;
    }

    // How many times each watched file was opened since the last call.
    QHash<QString, int> OpenCounts() const
    {
        QHash<QString, int> counts;
        for (const QString& name : opens())
            ++counts[name];
        return counts;
    }

private:
    // Every opening since the last look, in order.
    QStringList opens() const
    {
        QStringList out;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN)
                    out << m_names.value(event->wd);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return out;
    }

    int m_fd;
    QHash<int, QString> m_names;
};

// Lets the page views prepare the pages asked for and report the loads
// they have started.
inline void Settle()
{
    EXPECT_TRUE(testsupport::WaitForHelpPages()) << "a page was still being prepared";
}

// Runs the event loop until `done` holds; false if it does not within a
// minute.
inline bool WaitFor(const std::function<bool()>& done)
{
    return testsupport::RunEventsUntil(done, 60000);
}

inline constexpr help::LayoutBounds kRoomyBounds = help::kRoomyLayoutBounds;

// The program's clock, standing at `at` (20:13:05 local time) until
// moved, while it lives; the clock before after it.
class StandingClock {
public:
    explicit StandingClock(const QDateTime& at = QDateTime(QDate(2026, 12, 15), QTime(20, 13, 5)))
    {
        auto clock = std::make_unique<platform::FixedClock>(at);
        m_clock = clock.get();
        m_before = platform::SetClock(std::move(clock));
    }
    ~StandingClock() { platform::SetClock(std::move(m_before)); }
    StandingClock(const StandingClock&) = delete;
    StandingClock& operator=(const StandingClock&) = delete;

    void Advance(qint64 seconds) { m_clock->Advance(seconds); }

private:
    platform::FixedClock* m_clock = nullptr; // the program's while this lives
    std::unique_ptr<platform::Clock> m_before;
};

class HelpFixture : public testing::Test {
protected:
    void SetUp() override
    {
        book = testsupport::TempRoot() + "/Help";
        WriteFile(book + "/cvtoc.xml",
                  "<helpbook><chapter name=\"Start\">"
                  "<page name=\"Welcome\" source=\"home.htm\"/>"
                  "<page name=\"Second Page\" source=\"two.htm\"/>"
                  "<page name=\"O'Brien's Page\" source=\"o'brien.htm\"/>"
                  "<page name=\"Colon Page\" source=\"a:b.htm\"/>"
                  "<page name=\"Deep Page\" source=\"sub/page.htm\"/>"
                  "</chapter></helpbook>");
        WriteFile(book + "/cvindex.xml", "<helpindex><topic name=\"Welcome\" source=\"home.htm\"/></helpindex>");
        WriteFile(book + "/home.htm",
                  "<html><head><title>Home</title></head><body><h1>Welcome home</h1>"
                  "<a href=\"two.htm\">two</a> <a name=\"end\">end</a></body></html>");
        WriteFile(book + "/VLA2200Utility.html", "<html><body><p>Home page</p></body></html>");
        WriteFile(book + "/two.htm", "<html><body><p>Page two</p></body></html>");
        WriteFile(book + "/o'brien.htm", "<html><body><p>Apostrophe</p></body></html>");
        WriteFile(book + "/a:b.htm", "<html><body><p>Colon</p></body></html>");
        WriteFile(book + "/sub/page.htm", "<html><body><a href=\"near.htm\">near</a><img src=\"dot.png\"></body></html>");
        WriteFile(book + "/sub/near.htm", "<html><body><p>Near</p></body></html>");
        QImage dot(3, 2, QImage::Format_RGB32);
        dot.fill(Qt::red);
        dot.save(book + "/sub/dot.png");
        dot.save(book + "/pic.png");
        for (const char* scheme : {"http", "https", "ftp", "mailto", "cvscript"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
        Globals::appHelpFolder = book;
        engine = new RecordingEngine(QPoint(100, 50));
        CorvaneGlobals::Corvane.reset(engine);
        CorvaneGlobals::CVViewerStatusHook = nullptr;
        // A page's verdict must not turn on the speed of the machine or of
        // the build: tests of ordinary pages lay them out under bounds no
        // build misses, and a test of the deadline sets its own, with a
        // page that never ends or a helper that never answers.
        help::SetLayoutBounds(kRoomyBounds);
    }

    void TearDown() override
    {
        for (CorvaneViewer* viewer : CorvaneGlobals::OpenViewers())
            delete viewer;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const char* scheme : {"http", "https", "ftp", "mailto", "cvscript"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        CorvaneGlobals::Corvane.reset();
        CorvaneGlobals::CVViewerStatusHook = nullptr;
        Globals::appHelpFolder.clear();
        // A fixture that chose its own pictures leaves them to no test after.
        pictures::UseBundleFolder();
        help::SetLayoutBounds({});
    }

    // The one help window after a Run on `page` (a name in the book).
    CorvaneViewer* Open(const QString& page = QStringLiteral("home.htm"))
    {
        engine->Run(book + "/" + page);
        Settle();
        const auto viewers = CorvaneGlobals::OpenViewers();
        return viewers.size() == 1 ? viewers.front() : nullptr;
    }

    // Opens `page` in `viewer`'s window and expects it shown, with no alert.
    void ExpectShown(CorvaneViewer* viewer, const QString& page)
    {
        testsupport::Prompts().Clear();
        viewer->LoadHelpFile(page, false, false, {});
        Settle();
        EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
        EXPECT_EQ(viewer->CurrentPage(), page);
    }

    QStringList Alerts() const
    {
        QStringList out;
        for (const auto& r : testsupport::Prompts().Records())
            if (r.kind == "message") {
                // Every alert of the help component carries the caution icon.
                EXPECT_TRUE(r.caution) << r.text.toStdString();
                out << r.explanation;
            }
        return out;
    }

    QString book;
    UrlRecorder recorder;
    RecordingEngine* engine = nullptr;
};

} // namespace helptest
