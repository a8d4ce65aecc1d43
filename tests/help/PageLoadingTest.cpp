#include "HelpFixture.h"
#include "help/HelpFiles.h"
#include "support/ProcessSignal.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImageWriter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTest>
#include <QTimer>

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using helptest::HelpFixture;
using helptest::Settle;
using helptest::StandingClock;
using helptest::ShowsBold;
using helptest::WaitFor;
using helptest::WriteFile;

namespace {

// Whether the document shown holds a picture (an image object).
bool ShowsPicture(const QTextDocument* doc)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                return true;
    return false;
}

// A PNG file declaring `width` x `height` clear RGBA pixels of `bits` a
// sample: a few hundred kilobytes that decode to width x height x 4 bytes
// (x 8 for 16 bits a sample).
QByteArray ClearPng(int width, int height, int bits = 8)
{
    const auto chunk = [](const char* type, const QByteArray& data) {
        QByteArray out;
        const auto be32 = [&out](quint32 v) {
            for (int shift = 24; shift >= 0; shift -= 8)
                out += char((v >> shift) & 0xFF);
        };
        be32(quint32(data.size()));
        const QByteArray body = QByteArray(type) + data;
        out += body;
        be32(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
        return out;
    };
    QByteArray header;
    for (const int v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += char((v >> shift) & 0xFF);
    header += char(bits);
    header += QByteArray("\x06\x00\x00\x00", 4); // RGBA, no interlace
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    const QByteArray row(1 + 4 * width * bits / 8, '\0'); // filter "none", clear pixels
    QByteArray packed;
    std::vector<char> out(1 << 16);
    for (int y = 0; y <= height; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        z.avail_in = y < height ? uInt(row.size()) : 0;
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            packed.append(out.data(), qsizetype(out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", {});
}

// A BMP file of 8-bit run-length codes declaring `width` x `height`
// pixels: a hundred bytes whose one code ends the picture at once.
QByteArray RleBmp(int width, int height)
{
    const auto le = [](QByteArray& out, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    };
    const QByteArray palette("\x00\x00\x00\x00\xFF\xFF\xFF\x00", 8);
    const QByteArray codes("\x10\x01\x00\x00\x00\x01", 6); // 16 white pixels, line end, picture end
    QByteArray info;
    for (const quint32 v : {40u, quint32(width), quint32(height)})
        le(info, v, 4);
    le(info, 1, 2);  // planes
    le(info, 8, 2);  // bits a pixel
    le(info, 1, 4);  // run-length coded, 8 bits
    le(info, quint32(codes.size()), 4);
    for (const quint32 v : {2835u, 2835u, 2u, 0u})
        le(info, v, 4);
    const quint32 offset = 14 + quint32(info.size() + palette.size());
    QByteArray file("BM");
    le(file, offset + quint32(codes.size()), 4);
    le(file, 0, 4);
    le(file, offset, 4);
    return file + info + palette + codes;
}

// A progressive JPEG file of a few hundred bytes whose frame header
// declares `width` x `height` pixels (the scans hold an 8 x 8 picture).
QByteArray ProgressiveJpeg(int width, int height)
{
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(small)) << qPrintable(writer.errorString());
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC2", 2));
    EXPECT_GT(frame, 0) << "no progressive frame header";
    if (frame <= 0)
        return {};
    // Marker, length, precision, then height and width, high byte first.
    bytes[frame + 5] = char(height >> 8);
    bytes[frame + 6] = char(height & 0xFF);
    bytes[frame + 7] = char(width >> 8);
    bytes[frame + 8] = char(width & 0xFF);
    return bytes;
}

// A GIF file of a few dozen bytes whose logical screen is `screen` x
// `screen` pixels and whose one frame is a single pixel: its decoder
// allocates the whole screen.
QByteArray LargeScreenGif(int screen)
{
    QByteArray gif("GIF89a");
    for (int i = 0; i < 2; ++i) {
        gif += char(screen & 0xFF);
        gif += char(screen >> 8);
    }
    gif += QByteArray("\x80\x00\x00", 3);                         // a palette of two colours
    gif += QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6);             // black, white
    gif += QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10); // one 1 x 1 frame at 0, 0
    gif += QByteArray("\x02\x02\x44\x01\x00", 5);                 // its codes: clear, 0, end
    return gif + ';';
}

// Words of ordinary text, `bytes` long.
QByteArray Words(qsizetype bytes)
{
    const QByteArray words = "the amplifier holds its settings and tunes its antenna ";
    return words.repeated(bytes / words.size() + 1).left(bytes);
}

// The most memory the hostile pages may take the process to. The
// sanitizer build holds freed memory back for a while (a quarantine of up
// to 256 MB) and keeps an eighth more as its shadow: its bound is its own.
#ifdef VLA_SANITIZED
constexpr long kPeakMegabytes = 1000;
#else
constexpr long kPeakMegabytes = 500;
#endif

// The peak memory of this process so far, in megabytes.
long PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The processor time this thread has taken, in milliseconds.
qint64 ThreadProcessorMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether a process of this id still runs (or waits to be reaped).
bool Running(qint64 pid)
{
    return testsupport::SignalProcess(pid, 0);
}

bool Kill(qint64 pid)
{
    return testsupport::SignalProcess(pid, SIGKILL);
}

} // namespace

TEST_F(HelpFixture, LoadHelpFileTakesTheKindFromTheNameAndShowsByTheRealSuffix)
{
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    WriteFile(book + "/a.txt", "plain <b>not bold</b>");
    QImage pic(4, 4, QImage::Format_RGB32);
    pic.fill(Qt::blue);
    pic.save(book + "/a.PNG", "PNG");
    WriteFile(book + "/Y.HTML", "<html><body><b>Bold Y</b></body></html>");
    WriteFile(book + "/faq.txt.htm", "<html><body><b>FAQ</b></body></html>");
    WriteFile(book + "/chart.png.htm", "<html><body><p>Chart</p></body></html>");
    WriteFile(book + "/notes.rtf", "{\\rtf1 notes}");
    WriteFile(book + "/readme", "readme");
    WriteFile(book + "/clip.mov", "movie");

    struct Case {
        const char* name;
        bool recorded;  // added to the history when asked
        bool loaded;    // the view is given it (IsCVLink set until it ends)
        const char* shows; // text expected in the view ("" for a picture)
        bool picture;
        bool bold;
    };
    const Case cases[] = {
        {"a.txt", true, true, "plain <b>not bold</b>", false, false},
        {"a.PNG", false, true, "", true, false},
        {"Y.HTML", true, true, "Bold Y", false, true},
        {"faq.txt.htm", true, true, "FAQ", false, true},
        {"chart.png.htm", false, true, "Chart", false, false},
        {"notes.rtf", false, false, "Page two", false, false},
        {"readme", false, false, "Page two", false, false},
        {"clip.mov", false, true, "clip.mov", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewer->LoadHelpFile(book + "/two.htm", false, false, {});
        Settle();
        const size_t before = viewer->HistoryFile.size();
        viewer->IsBackHistory = false;
        viewer->LoadHelpFile(book + "/" + c.name, true, false, {});
        EXPECT_EQ(viewer->IsCVLink, c.loaded);
        Settle();
        EXPECT_EQ(viewer->HistoryFile.size(), before + (c.recorded ? 1 : 0));
        EXPECT_EQ(viewer->IsBackHistory, c.recorded);
        if (c.recorded) {
            EXPECT_EQ(viewer->HistoryFile[0], book + "/" + c.name);
        }
        const QTextDocument* doc = viewer->HelpView()->document();
        EXPECT_TRUE(doc->toPlainText().contains(QString::fromLatin1(c.shows))) << doc->toPlainText().toStdString();
        EXPECT_EQ(ShowsPicture(doc), c.picture);
        EXPECT_EQ(ShowsBold(doc), c.bold);
        EXPECT_FALSE(viewer->IsCVLink);
    }
    // A missing file or none: nothing happens, nothing is said.
    viewer->LoadHelpFile(book + "/gone.htm", true, false, {});
    viewer->LoadHelpFile(QString(), true, false, {});
    EXPECT_FALSE(viewer->IsCVLink);
    EXPECT_TRUE(Alerts().isEmpty());
}

TEST_F(HelpFixture, ATextShownAgainstAPageResolvesItsLinksAndPicturesInThePagesFolder)
{
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    help::HelpView* view = viewer->HelpView();
    view->LoadPage("<html><body><a href=\"near.htm\">near</a><img src=\"dot.png\"></body></html>", book + "/sub/page.htm");
    Settle();
    const QVariant image = view->document()->resource(QTextDocument::ImageResource, QUrl("dot.png"));
    ASSERT_TRUE(image.canConvert<QImage>());
    EXPECT_EQ(image.value<QImage>().size(), QSize(3, 2));
    emit view->anchorClicked(QUrl("near.htm"));
    Settle();
    EXPECT_TRUE(view->toPlainText().contains("Near"));
    EXPECT_EQ(viewer->HistoryFile[0], book + "/sub/near.htm");
}

// A plain text page is drawn in plain text's own format however it was
// opened: followed from a link drawn large and underlined, it takes none
// of the link's format (the cursor a click leaves in the link), and the
// window lays out what the helper laid out.
TEST_F(HelpFixture, APlainTextPageFollowedFromAStyledLinkIsDrawnPlain)
{
    WriteFile(book + "/styled.htm", "<html><body><p><a href=\"notes.txt\" style=\"font-size: 60pt\">Notes</a></p>"
                                    "</body></html>");
    const QByteArray notes = QByteArray("Tune the amplifier before you transmit.\n").repeated(40);
    WriteFile(book + "/notes.txt", notes);
    CorvaneViewer* viewer = Open("styled.htm");
    ASSERT_NE(viewer, nullptr);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    help::HelpView* view = viewer->HelpView();
    QTextCursor link(view->document());
    link.setPosition(2);
    ASSERT_TRUE(link.charFormat().isAnchor());
    const QPoint at = view->cursorRect(link).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    Settle();
    ASSERT_EQ(viewer->CurrentPage(), book + "/notes.txt");
    ASSERT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));

    // What the helper lays out: the same text in a view no link was
    // clicked in, at the same size and fonts.
    help::HelpView helper;
    helper.resize(view->size());
    helper.setFont(view->font());
    helper.document()->setDefaultFont(view->document()->defaultFont());
    helper.show();
    helper.Present(help::PageContent{true, QString::fromUtf8(notes),
                                     QUrl::fromLocalFile(book + "/notes.txt"), {}});
    QCoreApplication::sendPostedEvents();
    // Every run of text in the document's own format: no link, no
    // underline, no size or colour of its own.
    int fragments = 0;
    QStringList styled;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it, ++fragments) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() || format.fontUnderline() || format.hasProperty(QTextFormat::FontPointSize)
                || format.hasProperty(QTextFormat::ForegroundBrush))
                styled << it.fragment().text().left(20);
        }
    EXPECT_GT(fragments, 0);
    EXPECT_TRUE(styled.isEmpty()) << qPrintable(styled.join('|'));
    EXPECT_EQ(view->document()->size(), helper.document()->size());
}

// A page and the files it loads count toward one budget in bytes as
// stored (Chinese text takes three a character), and each file once,
// whatever name it is loaded under: a sheet loaded again under another
// name when less is left than it takes is not refused, and a sheet beyond
// what the bytes leave is.
TEST_F(HelpFixture, APageAndItsFilesCountTheirBytesEachFileOnce)
{
    const QByteArray cjk = QString::fromUtf8("增幅器は天線を整合します。").toUtf8().repeated(16000); // 600 KB
    const auto sheet = [](const QByteArray& rule, qint64 bytes) {
        const QByteArray head = rule + "\n/* ";
        return head + QByteArray(bytes - head.size() - 3, 'x') + " */";
    };
    WriteFile(book + "/red.css", sheet("p { color: #ff0000 }", 1024 * 1024));
    WriteFile(book + "/margin.css", "p { margin: 0 }");
    WriteFile(book + "/bold.css", sheet("p { font-weight: bold }", 600 * 1024));
    ASSERT_TRUE(QFile::link(book + "/red.css", book + "/again.css"));
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    help::HelpView* view = viewer->HelpView();
    for (const char* again : {"again.css", "red.css?again"}) {
        SCOPED_TRACE(again);
        const QByteArray page = "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"red.css\">"
                                "<link rel=\"stylesheet\" type=\"text/css\" href=\"margin.css\">"
                                "<link rel=\"stylesheet\" type=\"text/css\" href=\"" + QByteArray(again) + "\">"
                                "<link rel=\"stylesheet\" type=\"text/css\" href=\"bold.css\">"
                                "</head><body><p>Counted</p><!-- " + cjk + " --></body></html>";
        WriteFile(book + "/counted.htm", page);
        testsupport::Prompts().Clear();
        viewer->LoadHelpFile(book + "/counted.htm", false, false, {});
        Settle();
        ASSERT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
        ASSERT_EQ(viewer->CurrentPage(), book + "/counted.htm");
        // What the document was given for the second name: the sheet
        // itself, not the empty text a refused one stands for.
        const QString second = view->document()->resource(QTextDocument::StyleSheetResource, QUrl(again)).toString();
        EXPECT_TRUE(second.startsWith("p { color: #ff0000 }")) << qPrintable(second.left(40));
        EXPECT_EQ(view->document()->findBlock(0).text(), "Counted");
        EXPECT_LE(QTextCursor(view->document()->findBlock(0)).charFormat().fontWeight(), QFont::Normal)
            << "the sheet beyond the bytes left";
        EXPECT_EQ(view->PageBytes(), page.size() + QFileInfo(book + "/red.css").size()
                                         + QFileInfo(book + "/margin.css").size());
    }
    // A text given to the view is counted the same way: 2.25 MB of
    // Chinese, 0.75 million characters, is refused unread.
    const QByteArray large = "<html><body><p>Large</p><!-- " + cjk.repeated(4) + " --></body></html>";
    ASSERT_GT(large.size(), help::kPageLimit);
    testsupport::Prompts().Clear();
    EXPECT_FALSE(view->LoadPage(QString::fromUtf8(large), book + "/large.htm"));
    Settle();
    EXPECT_EQ(Alerts().join('|').toStdString(),
              ("HTMLViewer.Error (-1103): The page is too large to be shown: " + book + "/large.htm").toStdString());
}

// What the window sends its helper for a page is the page's text in its
// own bytes and the view's setting: no more than a page of English or of
// Chinese takes in UTF-8, nor twice that as UTF-16. Closing the window
// ends its helper.
TEST_F(HelpFixture, TheHelperIsSentThePagesBytesAndEndsWithTheWindow)
{
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    help::HelpView* view = viewer->HelpView();
    const QByteArray english = Words(1024 * 1024);
    const QByteArray chinese = QString::fromUtf8("增幅器は天線を整合します。").toUtf8().repeated(27000);
    for (const QByteArray& text : {english, chinese}) {
        const help::PageContent page{false, QString::fromUtf8("<p>" + text + "</p>"),
                                     QUrl::fromLocalFile(book + "/page.htm"), QStringLiteral("amplifier")};
        const QByteArray request = help::EncodeLayoutRequest(page, view->Setting());
        EXPECT_LE(request.size(), text.size() + 1024);
    }
    // The helper reads such a request (one it cannot read refuses the
    // page).
    WriteFile(book + "/chinese.htm", "<html><body><p>" + chinese.left(3000) + "</p></body></html>");
    viewer->LoadHelpFile(book + "/chinese.htm", false, false, {});
    Settle();
    EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
    EXPECT_EQ(view->toPlainText(), QString::fromUtf8(chinese.left(3000)));

    viewer->show();
    const qint64 helper = view->LayoutHelper()->ProcessId();
    ASSERT_TRUE(Running(helper));
    QTest::keyClick(viewer, Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(CorvaneGlobals::OpenViewers().isEmpty());
    EXPECT_TRUE(WaitFor([&] { return !Running(helper); }));
}

TEST_F(HelpFixture, AddToHistoryInsertsAtTheCurrentEntryWithTheContentsTitle)
{
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    viewer->AddToHistory(book + "/two.htm");
    viewer->AddToHistory(book + "/pic.png");
    viewer->AddToHistory(book + "/o'brien.htm");
    viewer->AddToHistory(book + "/a:b.htm");
    viewer->AddToHistory(book + "/sub/page.htm");
    viewer->AddToHistory(book + "/nothere.htm");
    viewer->AddToHistory(QString());
    EXPECT_EQ(viewer->HistoryTitle,
              (QStringList{"Deep Page", "Colon Page", "O'Brien's Page", "pic.png", "Second Page", "Welcome", ""}));
    EXPECT_TRUE(Alerts().isEmpty());

    viewer->HistoryNum = 2;
    viewer->AddToHistory(book + "/two.htm");
    EXPECT_EQ(viewer->HistoryNum, 2);
    EXPECT_EQ(viewer->HistoryFile[2], book + "/two.htm");
    EXPECT_EQ(viewer->HistoryFile[3], book + "/o'brien.htm");
    EXPECT_EQ(viewer->HistoryFile.back(), QString());

    // The help folder's path standing again deeper down is part of the name.
    EXPECT_EQ(viewer->TopicSourceOf(book + "/sub" + book + "/x.htm"), "sub" + book + "/x.htm");
}

namespace {

// A pipe in the book that holds a few bytes nobody has read, and whose
// opening never waits: the test keeps both of its ends.
class HeldPipe {
public:
    explicit HeldPipe(const QString& path)
    {
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
        EXPECT_GE(m_fd, 0);
        EXPECT_EQ(::write(m_fd, "unread", 6), 6);
    }
    ~HeldPipe() { ::close(m_fd); }
    HeldPipe(const HeldPipe&) = delete;
    HeldPipe& operator=(const HeldPipe&) = delete;
    // What is still in the pipe.
    QByteArray Left() const
    {
        char buffer[64];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        return n > 0 ? QByteArray(buffer, static_cast<qsizetype>(n)) : QByteArray();
    }

private:
    int m_fd = -1;
};

} // namespace

TEST_F(HelpFixture, DevicesPipesAndFilesOutsideTheBookAreNeverRead)
{
    HeldPipe picture(book + "/pipe.png");
    HeldPipe sheet(book + "/pipe.css");
    HeldPipe page(book + "/pipe.htm");
    ASSERT_TRUE(QFile::link("/dev/zero", book + "/zero.png"));
    WriteFile(book + "/hostile.htm",
              "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"pipe.css\"></head><body><p>Hostile</p>"
              "<img src=\"/dev/zero\"><img src=\"pipe.png\"><img src=\"zero.png\"><img src=\"../../outside.png\">"
              "<img src=\"pic.png\"></body></html>");
    QImage dot(3, 2, QImage::Format_RGB32);
    dot.fill(Qt::red);
    dot.save(testsupport::TempRoot() + "/outside.png");
    WriteFile(book + "/cvtoc.xml", "<helpbook><page name=\"Pipe\" source=\"pipe.htm\"/></helpbook>");

    CorvaneViewer* viewer = Open("hostile.htm");
    ASSERT_NE(viewer, nullptr);
    help::HelpView* view = viewer->HelpView();
    EXPECT_TRUE(view->toPlainText().contains("Hostile"));
    QTextDocument* doc = view->document();
    // Only the picture of the book is there; the others are a clear pixel.
    for (const char* refused : {"/dev/zero", "pipe.png", "zero.png", "../../outside.png"})
        EXPECT_EQ(doc->resource(QTextDocument::ImageResource, QUrl(refused)).value<QImage>().size(), QSize(1, 1))
            << refused;
    EXPECT_EQ(doc->resource(QTextDocument::ImageResource, QUrl("pic.png")).value<QImage>().size(), QSize(3, 2));
    EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));

    // A pipe as the page, in the page view, the highlighting and the search.
    viewer->LoadHelpFile(book + "/pipe.htm", true, true, "x");
    Settle();
    EXPECT_TRUE(view->toPlainText().contains("Hostile"));
    viewer->SearchField()->setText("x");
    viewer->StartSearch();
    EXPECT_EQ(picture.Left(), "unread");
    EXPECT_EQ(sheet.Left(), "unread");
    EXPECT_EQ(page.Left(), "unread");
}

namespace {

// Refused at 20:13:05 by a StandingClock.
const char kTooSlow[] = "HTMLViewer.Error (-1103): The page would take too long to lay out; it will be measured "
                        "again from 20:14:05 on: ";

} // namespace

// A page over the size limit is refused unread; a page whose layout never
// ends (tables 30 deep take the text browser minutes) is refused when its
// helper does not finish it in time: the helper is killed and a fresh one
// shows the next ordinary page. The view keeps its page meanwhile.
TEST_F(HelpFixture, APageTooLargeOrNeverLaidOutIsRefusedAndTheNextPageIsShown)
{
    const StandingClock clock;
    // A deadline no build misses for an ordinary page, long passed by one
    // that never ends.
    help::SetLayoutBounds({2000, 120000, help::kLayoutMemory});
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    help::HelpView* view = viewer->HelpView();
    WriteFile(book + "/large.htm", "<html><body>" + Words(help::kPageLimit + 1024) + "</body></html>");
    WriteFile(book + "/never.htm", "<html><body>" + QByteArray("<table><tr><td>").repeated(30) + "fine</body></html>");
    WriteFile(book + "/fine.htm", "<html><body>" + QByteArray("<div><ul><li><p>").repeated(100) + "fine</body></html>");
    WriteFile(book + "/never_again.htm",
              "<html><body>" + QByteArray("<table><tr><td>").repeated(31) + "fine</body></html>");
    const struct {
        const char* page;
        bool highlight;
        QString alert; // empty: shown
    } cases[] = {
        {"large.htm", false, "HTMLViewer.Error (-1103): The file is too large to be shown: " + book + "/large.htm"},
        {"large.htm", true, "HTMLViewer.Error (-1103): The file is too large to be shown: " + book + "/large.htm"},
        {"never.htm", false, kTooSlow + book + "/never.htm"},
        {"never.htm", true, kTooSlow + book + "/never.htm"},
        {"fine.htm", false, {}},
        {"two.htm", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + (c.highlight ? " marked" : ""));
        testsupport::Prompts().Clear();
        const QString before = viewer->CurrentPage();
        const qint64 helper = view->LayoutHelper()->ProcessId();
        viewer->LoadHelpFile(book + "/" + c.page, false, c.highlight, "fine");
        Settle();
        if (c.alert.isEmpty()) {
            EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
            EXPECT_EQ(viewer->CurrentPage(), book + "/" + c.page);
            EXPECT_EQ(view->LayoutHelper()->ProcessId(), helper) << "an ordinary page keeps its helper";
            continue;
        }
        EXPECT_EQ(Alerts().join('|').toStdString(), c.alert.toStdString());
        EXPECT_EQ(viewer->CurrentPage().toStdString(), before.toStdString()) << "the view keeps its page";
        if (QLatin1String(c.page) == QLatin1String("never.htm")) {
            // Killed, not left to run: nothing keeps a processor busy.
            EXPECT_FALSE(Running(helper));
            EXPECT_NE(view->LayoutHelper()->ProcessId(), helper);
            EXPECT_TRUE(Running(view->LayoutHelper()->ProcessId())) << "a fresh helper is ready";
        }
    }
    // A helper killed while it works is not the page's verdict: the page
    // goes to a fresh helper, whose own deadline refuses it; a fresh one
    // shows the next.
    testsupport::Prompts().Clear();
    const qint64 helper = view->LayoutHelper()->ProcessId();
    ASSERT_GT(helper, 0);
    bool killed = false;
    QTimer::singleShot(20, [helper, &killed] { killed = Kill(helper); });
    viewer->LoadHelpFile(book + "/never_again.htm", false, false, {});
    Settle();
    EXPECT_TRUE(killed);
    EXPECT_EQ(Alerts().join('|').toStdString(), (kTooSlow + book + "/never_again.htm").toStdString());
    EXPECT_EQ(viewer->CurrentPage(), book + "/two.htm");
    EXPECT_NE(view->LayoutHelper()->ProcessId(), helper);
    testsupport::Prompts().Clear();
    viewer->LoadHelpFile(book + "/fine.htm", false, false, {});
    Settle();
    EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
    EXPECT_EQ(viewer->CurrentPage(), book + "/fine.htm");

    // An ordinary page is shown with its hits marked.
    WriteFile(book + "/marked.htm", "<html><body>" + QByteArray("<p>The amplifier holds its settings.</p>\n").repeated(1000)
                                        + "</body></html>");
    testsupport::Prompts().Clear();
    viewer->LoadHelpFile(book + "/marked.htm", false, true, "amplifier");
    Settle();
    EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
    EXPECT_EQ(viewer->CurrentPage(), book + "/marked.htm");
    EXPECT_EQ(helptest::MarkedHits(viewer->HelpView()->document()).value(0), QStringLiteral("AMPLIFIER"));
}

// Pages that stalled the window or took its memory, from every shape a
// guess at the layout's cost missed. Each is held to the outcome no
// machine's speed can change: one the helper lays out in a fraction of a
// second is shown under bounds no machine misses; one whose layout takes
// the helper seconds is refused with the alert under a deadline a
// hundredth of that, and the view keeps its page. The process's memory
// stays bounded throughout. The helper's and the window's times are
// printed, not held: bench_help holds them.
TEST_F(HelpFixture, AHostilePageGetsItsPageOrTheAlertWithTheMemoryBounded)
{
    const StandingClock clock;
    const auto fill = [](const QByteArray& text) {
        return text.repeated(int((help::kPageLimit - 1024) / text.size()));
    };
    const auto files = [this](const char* stem, const QByteArray& bytes, int count, const char* attributes = "") {
        QByteArray tags;
        for (int i = 0; i < count; ++i) {
            const QByteArray name = stem + QByteArray::number(i) + QByteArray(std::strchr(stem, '.') ? "" : ".png");
            WriteFile(book + "/" + name, bytes);
            tags += "<img src=\"" + name + "\"" + attributes + ">";
        }
        return tags;
    };
    WriteFile(book + "/big.css", QByteArray("p { margin: 0 }\n").repeated(8 * 1024 * 1024 / 16));
    QByteArray links;
    for (int i = 0; i < 200; ++i)
        links += "<link rel=\"stylesheet\" type=\"text/css\" href=\"big.css?" + QByteArray::number(i) + "\">";
    WriteFile(book + "/small.css", "p { margin: 0 }\n");
    QByteArray smallLinks;
    for (int i = 0; i < 2000; ++i)
        smallLinks += "<link rel=\"stylesheet\" type=\"text/css\" href=\"small.css?" + QByteArray::number(i) + "\">";
    WriteFile(book + "/dot.png", ClearPng(2, 2));
    QByteArray dots;
    for (int i = 0; i < 10000; ++i)
        dots += "<img src=\"dot.png?" + QByteArray::number(i) + "\">";
    QByteArray strayEnds;
    for (const char* end : {"</p>", "</div>", "</li>", "</br>"})
        strayEnds += QByteArray(2000, 'a') + end;
    const QByteArray chain = QByteArray("<div>").repeated(500) + Words(1024) + QByteArray("</div>").repeated(500);
    enum Outcome { Shown, Refused };
    const struct {
        const char* name;
        QByteArray body;
        Outcome outcome;
    } cases[] = {
        {"orphan_cells.htm", fill("<td/><d/><tr/><td/></table><td<tr/><td/></table><td<li></table><td>"), Refused},
        {"stray_cells.htm", QByteArray("<td><caption><td></table><td").repeated(7) + Words(1600), Shown},
        {"stray_end_tags.htm", strayEnds.repeated(48), Refused},
        {"list_items.htm", "<ul>" + QByteArray("<li>x").repeated(35000) + "</ul>", Refused},
        {"large_style_sheet.htm", links + Words(1000), Shown},
        {"style_sheet_many_names.htm", smallLinks + Words(1000), Refused},
        {"colspan.htm", QByteArray("<table><tr><td colspan=\"65535\" rowspan=\"65535\">x</td></tr></table>").repeated(50), Refused},
        {"gif_screens.htm", files("screen", LargeScreenGif(5000), 12), Shown},
        {"png_16_bit.htm", files("deep", ClearPng(2200, 2200, 16), 4), Shown},
        {"progressive_jpeg.htm", files("progressive.jpg", ProgressiveJpeg(16000, 16000), 4), Shown},
        {"many_pictures.htm", dots, Refused},
        {"deep_chains.htm", chain.repeated(50), Shown},
        {"long_word.htm", QByteArray(help::kPageLimit - 1024, 'a'), Refused},
        {"no_break_run.htm", fill("word&nbsp;"), Refused},
        {"nobr.htm", "<nobr>" + Words(help::kPageLimit - 1024) + "</nobr>", Refused},
        {"text_in_tables.htm", QByteArray("<table><tr><td>").repeated(8) + Words(200 * 1024), Refused},
        {"many_blocks.htm", fill("<p>x"), Refused},
        {"blank_after_lt.htm", fill("< div>"), Refused},
        {"end_tag_of_nothing.htm", fill("<div></i>"), Refused},
        {"comment_in_quotes.htm", fill("<div t=\"><!--\">") + "-->", Refused},
        {"quoted_name.htm", fill("<\"div\">"), Refused},
        {"referenced_name.htm", fill("<d&#105;v>"), Refused},
        {"paragraph_in_block.htm", fill("<p><div>"), Refused},
        {"fragment_in_quotes.htm", "<x t=\"<!--StartFragment-->" + fill("<div>") + "\">", Refused},
        {"option.htm", fill("<option>"), Refused},
        {"deep_tables.htm", QByteArray("< table><tr><td>").repeated(30), Refused},
    };
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    help::HelpView* view = viewer->HelpView();
    view->resize(800, 600);
    viewer->show();
    const auto open = [&](const QString& name, const QByteArray& content, Outcome outcome) {
        SCOPED_TRACE(name.toStdString());
        WriteFile(book + "/" + name, content);
        // A deadline a hundredth of what a refused page takes the helper
        // here.
        const help::ScopedLayoutBounds bounds(outcome == Shown ? helptest::kRoomyBounds
                                                               : help::LayoutBounds{40, helptest::kRoomyBounds.stallMs,
                                                                                    help::kLayoutMemory});
        testsupport::Prompts().Clear();
        const QString before = viewer->CurrentPage();
        const qint64 started = ThreadProcessorMs();
        viewer->LoadHelpFile(book + "/" + name, false, false, {});
        Settle();
        QCoreApplication::processEvents();
        view->viewport()->repaint();
        const qint64 window = ThreadProcessorMs() - started;
        const QStringList alerts = Alerts();
        if (outcome == Shown) {
            EXPECT_TRUE(alerts.isEmpty()) << qPrintable(alerts.join('|'));
            EXPECT_EQ(viewer->CurrentPage(), book + "/" + name);
            EXPECT_GE(view->LastLayout().ms, 0);
        } else {
            EXPECT_EQ(alerts.join('|').toStdString(), (kTooSlow + book + "/" + name).toStdString());
            EXPECT_EQ(view->LastLayout().why, help::Refusal::Slow);
            EXPECT_EQ(viewer->CurrentPage(), before);
        }
        std::printf("%-28s %s, helper %lld ms, window %lld ms, peak %ld MB\n", qPrintable(name),
                    alerts.isEmpty() ? "shown" : "refused", static_cast<long long>(view->LastLayout().ms),
                    static_cast<long long>(window), PeakMegabytes());
    };
    for (const auto& c : cases)
        open(QString::fromLatin1(c.name), "<html><body>" + c.body + "fine</body></html>", c.outcome);
    open(QStringLiteral("long_word.txt"), QByteArray(help::kPageLimit - 1024, 'a'), Refused);
    EXPECT_LT(PeakMegabytes(), kPeakMegabytes);
    // The next ordinary page is shown.
    testsupport::Prompts().Clear();
    viewer->LoadHelpFile(book + "/two.htm", false, false, {});
    Settle();
    EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
    EXPECT_EQ(viewer->CurrentPage(), book + "/two.htm");
}

// The window lays out the page it shows next, never the one it showed
// once more: the helper's measure, which lays out only the new page, is
// then the window's own cost. (A document given a new base address is laid
// out again whole: a page of tables left in it cost its layout twice.)
TEST_F(HelpFixture, APageChangeDoesNotLayTheOldPageOutAgain)
{
    WriteFile(book + "/tables.htm", "<html><body>" + QByteArray("<table><tr><td>old cell</td></tr></table>").repeated(50)
                                        + "</body></html>");
    CorvaneViewer* viewer = Open("tables.htm");
    ASSERT_NE(viewer, nullptr);
    help::HelpView* view = viewer->HelpView();
    view->document()->documentLayout()->documentSize();
    ASSERT_TRUE(view->toPlainText().contains("old cell"));
    // Every layout the document's layout reports while the window changes
    // pages, and what the document held then.
    int oldLaidOut = 0;
    int laidOut = 0;
    const auto counting = QObject::connect(view->document()->documentLayout(), &QAbstractTextDocumentLayout::update,
                                           view, [&] {
                                               ++laidOut;
                                               if (view->document()->toPlainText().contains("old cell"))
                                                   ++oldLaidOut;
                                           });
    viewer->LoadHelpFile(book + "/two.htm", false, false, {});
    Settle();
    view->document()->documentLayout()->documentSize();
    QObject::disconnect(counting);
    EXPECT_EQ(viewer->CurrentPage(), book + "/two.htm");
    EXPECT_GT(laidOut, 0) << "the new page was laid out";
    EXPECT_EQ(oldLaidOut, 0) << "the old page was laid out again";
}

// Ordinary pages of the kinds a guess at the layout's cost once refused:
// each takes the text browser milliseconds, and each is shown.
TEST_F(HelpFixture, OrdinaryPagesOfTheKindsOnceRefusedAreShown)
{
    WriteFile(book + "/manual.css", "body { font-family: sans-serif } pre { white-space: pre } .opt { font-weight: bold }\n");
    QByteArray manual = "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"manual.css\"><style>p { margin: 0.5em }</style>"
                        "</head><body><h1>calc(1)</h1>";
    while (manual.size() < 40 * 1024)
        manual += "<h2>OPTIONS</h2><p><span class=\"opt\">-l</span> " + Words(600) + "</p><pre>calc -l 2+2\n4</pre>\n";
    // Its members listed in a table, then each told in a table of its own
    // that holds a table of its arguments.
    QByteArray api = "<html><body><h1>Class reference</h1><table class=\"memberdecls\">";
    for (int i = 0; i < 150; ++i)
        api += "<tr><td>int</td><td><a href=\"#m" + QByteArray::number(i) + "\">member" + QByteArray::number(i)
               + "</a>(int count, const char *name)</td></tr>\n";
    api += "</table>";
    for (int i = 0; api.size() < 300 * 1024; ++i)
        api += "<table class=\"memitem\"><tr><td><a name=\"m" + QByteArray::number(i) + "\">int member"
               + QByteArray::number(i) + "(int count, const char *name)</a></td></tr><tr><td><p>" + Words(1200)
               + "</p><table class=\"params\"><tr><td>count</td><td>" + Words(100) + "</td></tr><tr><td>name</td><td>"
               + Words(100) + "</td></tr></table><pre>int n = member(3, \"x\");</pre></td></tr></table>\n";
    QByteArray cjk = "<html><body>";
    while (cjk.size() < 60 * 1024)
        cjk += "<p>" + QString::fromUtf8("增幅器は天線を整合します。設定を保存します。").repeated(20).toUtf8() + "</p>\n";
    const QByteArray soft = "<html><body><p>" + QByteArray("ampli&shy;fier an&shy;ten&shy;na tu&shy;ner ").repeated(2000)
                            + "</p></body></html>";
    const QByteArray zeroWidth = "<html><body><p>" + QByteArray("settings\xE2\x80\x8B").repeated(4000) + "</p></body></html>";
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"styled_manual.htm", manual + "</body></html>"},
        {"api_reference.htm", api + "</body></html>"},
        {"cjk.htm", cjk + "</body></html>"},
        {"soft_hyphens.htm", soft},
        {"zero_width_spaces.htm", zeroWidth},
    };
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(book + "/" + c.name, c.content);
        testsupport::Prompts().Clear();
        viewer->LoadHelpFile(book + "/" + c.name, false, false, {});
        Settle();
        EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
        EXPECT_EQ(viewer->CurrentPage(), book + "/" + c.name);
        std::printf("%-24s %lld KB, helper %lld ms\n", c.name, static_cast<long long>(c.content.size() / 1024),
                    static_cast<long long>(viewer->HelpView()->LastLayout().ms));
    }
}

// Pictures are held to what decoding them takes, whatever size they are
// shown at: eight small files declaring 5000 x 6000 pixels each would take
// a gigabyte decoded, and the readers decode every declared pixel also for
// a picture shown small. The page is charged what its pictures hold.
TEST_F(HelpFixture, APictureIsBoundedByWhatItsDecodingTakesNotByItsFileNorTheSizeShown)
{
    const QByteArray huge = ClearPng(5000, 6000);
    ASSERT_LT(huge.size(), 1024 * 1024);
    const QByteArray large = ClearPng(2000, 2000); // 16 MB decoded
    QByteArray body;
    for (int i = 0; i < 8; ++i) {
        const QByteArray name = "huge" + QByteArray::number(i) + ".png";
        WriteFile(book + "/" + name, huge);
        body += "<img src=\"" + name + "\">";
    }
    WriteFile(book + "/thumb.png", huge);
    body += "<img src=\"thumb.png\" width=\"100\" height=\"120\">";
    WriteFile(book + "/wide.png", ClearPng(2500, 3000)); // 30 MB decoded
    body += "<img src=\"wide.png\" width=\"250\">";
    for (int i = 0; i < 12; ++i) {
        const QByteArray name = "large" + QByteArray::number(i) + ".png";
        WriteFile(book + "/" + name, large);
        body += "<img src=\"" + name + "\">";
    }
    const QByteArray page = "<html><body><p>Pictures</p>" + body + "</body></html>";

    // Shown as the view shows what its helper admitted: decoding a page's
    // whole budget of pictures takes about as long as the deadline gives a
    // page, and here the budget is what is looked at.
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    help::HelpView* view = viewer->HelpView();
    view->resize(800, 600);
    view->show();
    view->Present({false, QString::fromUtf8(page), QUrl::fromLocalFile(book + "/pictures.htm"), {}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->toPlainText().contains("Pictures"));
    QTextDocument* doc = view->document();
    const auto picture = [doc](const QString& name) {
        return doc->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
    };
    // Over the budget of one picture: a clear pixel, shown small or not.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(picture(QStringLiteral("huge%1.png").arg(i)).size(), QSize(1, 1)) << i;
    EXPECT_EQ(picture("thumb.png").size(), QSize(1, 1));
    // Within it: decoded no larger than shown, counted as held.
    EXPECT_EQ(picture("wide.png").size(), QSize(250, 300));
    // Pictures within their own budget, until the page's is spent.
    int whole = 0;
    for (int i = 0; i < 12; ++i) {
        const QImage image = picture(QStringLiteral("large%1.png").arg(i));
        if (image.size() == QSize(2000, 2000))
            ++whole;
        else
            EXPECT_EQ(image.size(), QSize(1, 1)) << i;
    }
    // 16 MB each, while the page's 128 MiB leave room for one: eight
    // beside the small copy of the wide one.
    EXPECT_EQ(whole, 8);
    EXPECT_EQ(view->PictureBytes(), 250 * 300 * 4 + whole * 16 * 1000 * 1000);
    EXPECT_LE(view->PictureBytes(), help::HelpView::kPageBytes);
    EXPECT_EQ(view->PictureDecodes(), 8 + 1 + 1 + 12);
    EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
}

// A picture bomb of each kind, shown small under 60 names ("bomb?0",
// "./bomb?1", ...): its header is read once, and it is refused by what it
// declares without a pixel decoded, or by what its decoder would allocate
// (the decoder's own limit) where the header declares less. A picture
// within the budget under as many names is decoded once, into the form
// the screen draws from, and charged what it holds.
TEST_F(HelpFixture, APictureUnderManyNamesIsReadOnceAndABombIsNeverDecoded)
{
    const struct {
        const char* file;
        QByteArray bytes;
        qint64 decodedBytes; // what the page's pictures are counted at
        QSize shown;         // each name's picture
    } cases[] = {
        {"bomb.png", ClearPng(5000, 6000), 0, {1, 1}},
        {"bomb.bmp", RleBmp(5000, 6000), 0, {1, 1}},
        {"bomb.jpg", ProgressiveJpeg(16000, 16000), 0, {1, 1}},
        {"fine.png", ClearPng(1000, 1000), 100 * 100 * 4, {100, 100}},
        {"fine.bmp", RleBmp(1000, 1000), 4 * 1000 * 1000, {1000, 1000}},
        // Declaring less than their decoders allocate: a GIF's screen
        // around a frame of one pixel, a PNG of 16-bit samples (eight
        // bytes a pixel, then converted to four).
        {"screen.gif", LargeScreenGif(5000), 0, {1, 1}},
        {"deep.png", ClearPng(2200, 2200, 16), 0, {1, 1}},
        {"screen_fine.gif", LargeScreenGif(1000), 4 * 1000 * 1000, {1000, 1000}},
        {"deep_fine.png", ClearPng(700, 700, 16), 700 * 700 * 4, {700, 700}},
    };
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    help::HelpView* view = viewer->HelpView();
    view->resize(800, 600);
    view->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_FALSE(c.bytes.isEmpty());
        ASSERT_LT(c.bytes.size(), 1024 * 1024);
        WriteFile(book + "/" + c.file, c.bytes);
        QByteArray body = "<html><body><p>Bombs</p>";
        for (int i = 0; i < 60; ++i)
            body += "<img src=\"" + QByteArray(i % 2 ? "./" : "") + c.file + "?" + QByteArray::number(i) + "\""
                    + (c.shown.width() == 100 ? " width=\"100\" height=\"100\">" : ">");
        WriteFile(book + "/bombs.htm", body + "</body></html>");
        viewer->LoadHelpFile(book + "/bombs.htm", false, false, {});
        Settle();
        QCoreApplication::processEvents();
        EXPECT_TRUE(view->toPlainText().contains("Bombs"))
            << "helper: " << help::RefusalWords(view->LastLayout(), "bombs.htm").toStdString() << " " << view->LastLayout().ms << " ms";
        std::printf("%-16s helper %lld ms\n", c.file, static_cast<long long>(view->LastLayout().ms));
        EXPECT_EQ(view->PictureDecodes(), 1);
        EXPECT_EQ(view->PictureBytes(), c.decodedBytes);
        for (int i = 0; i < 60; ++i) {
            const QString name = QStringLiteral("%1%2?%3").arg(i % 2 ? "./" : "").arg(c.file).arg(i);
            const QImage image = view->document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
            EXPECT_EQ(image.size(), c.shown) << i;
            // Held as the screen draws it: a palette picture converted
            // once, not at every paint.
            if (c.decodedBytes > 0) {
                EXPECT_TRUE(image.format() == QImage::Format_RGB32
                            || image.format() == QImage::Format_ARGB32_Premultiplied)
                    << i << " " << image.format();
            }
        }
        EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
    }
}

// A page reads at most so many picture files, however small: the rest
// show as missing pictures.
TEST_F(HelpFixture, APageDecodesABoundedNumberOfPictures)
{
    const int files = help::HelpView::kPageDecodes + 20;
    QImage dot(2, 2, QImage::Format_RGB32);
    dot.fill(Qt::red);
    QByteArray body = "<html><body><p>Dots</p>";
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("dot%1.png").arg(i);
        ASSERT_TRUE(dot.save(book + "/" + name, "PNG"));
        body += "<img src=\"" + name.toUtf8() + "\">";
    }
    WriteFile(book + "/dots.htm", body + "</body></html>");
    CorvaneViewer* viewer = Open("dots.htm");
    ASSERT_NE(viewer, nullptr);
    help::HelpView* view = viewer->HelpView();
    view->resize(800, 600);
    view->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->PictureDecodes(), help::HelpView::kPageDecodes);
    int shown = 0;
    for (int i = 0; i < files; ++i)
        if (view->document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("dot%1.png").arg(i)))
                .value<QImage>()
                .size()
            == QSize(2, 2))
            ++shown;
    EXPECT_EQ(shown, help::HelpView::kPageDecodes);
}
