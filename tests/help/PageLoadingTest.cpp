#include "HelpFixture.h"
#include "help/HelpFiles.h"

#include <QBuffer>
#include <QImageWriter>
#include <QProcess>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using helptest::HelpFixture;
using helptest::Settle;
using helptest::ShowsBold;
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

// A PNG file declaring `width` x `height` clear RGBA pixels: a few hundred
// kilobytes that decode to width x height x 4 bytes.
QByteArray ClearPng(int width, int height)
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
    header += QByteArray("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, no interlace
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    const QByteArray row(1 + 4 * width, '\0'); // filter "none", clear pixels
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

// What the page probe printed when it opened `page` of `book` in a help
// window of its own: the alerts, one a line, then "opened in N ms". Empty
// when the window stalled past a generous bound (the probe is then ended):
// a page admitted or refused shows within seconds even on a loaded
// machine, a page that slips past the bounds takes minutes.
QStringList ProbePage(const QString& book, const QString& page)
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(VLA_PAGE_PROBE), {book, page});
    if (!probe.waitForStarted())
        return {};
    if (!probe.waitForFinished(120000)) {
        probe.kill();
        probe.waitForFinished();
        return {};
    }
    const QStringList lines = QString::fromLocal8Bit(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    std::printf("%-30s %s\n", qPrintable(page), qPrintable(lines.value(lines.size() - 1)));
    return lines;
}

// Writes `content` as `page` of `book`, opens it in the probe and expects
// the one alert that begins with `alert`, or none when `alert` is empty.
void ExpectProbedPage(const QString& book, const char* page, const QByteArray& content, const QByteArray& alert)
{
    SCOPED_TRACE(page);
    WriteFile(book + "/" + page, content);
    const QStringList lines = ProbePage(book, QString::fromLatin1(page));
    ASSERT_FALSE(lines.isEmpty()) << "the help window stalled";
    EXPECT_TRUE(lines.last().startsWith("opened in ")) << qPrintable(lines.join('|'));
    if (alert.isEmpty()) {
        EXPECT_EQ(lines.size(), 1) << qPrintable(lines.join('|'));
        return;
    }
    ASSERT_EQ(lines.size(), 2) << qPrintable(lines.join('|'));
    EXPECT_TRUE(lines[0].startsWith("HTMLViewer.Error (-1103): " + alert)) << qPrintable(lines[0]);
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
        bool loaded;    // the view shows it (IsCVLink set)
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
        EXPECT_EQ(viewer->HistoryFile.size(), before + (c.recorded ? 1 : 0));
        EXPECT_EQ(viewer->IsBackHistory, c.recorded);
        if (c.recorded) {
            EXPECT_EQ(viewer->HistoryFile[0], book + "/" + c.name);
        }
        const QTextDocument* doc = viewer->HelpView()->document();
        EXPECT_TRUE(doc->toPlainText().contains(QString::fromLatin1(c.shows))) << doc->toPlainText().toStdString();
        EXPECT_EQ(ShowsPicture(doc), c.picture);
        EXPECT_EQ(ShowsBold(doc), c.bold);
        Settle();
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

TEST_F(HelpFixture, APageTooLargeOrTooDeepIsRefusedWithTheViewersAlert)
{
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    // A page of `text` repeated `times`, then the word "fine".
    const auto page = [this](const char* name, const QByteArray& text, int times) {
        WriteFile(book + "/" + name, "<html><body>" + text.repeated(times) + "fine</body></html>");
    };
    page("large.htm", "<p>The amplifier holds its settings.</p>\n", 3 * 1024 * 1024 / 40);
    page("deep.htm", "<div>", 2000);
    page("tables.htm", "<table><tr><td>", 30);
    page("fine.htm", "<div><ul><li><p>", 100);

    const struct {
        const char* page;
        bool highlight;
        const char* alert;
    } cases[] = {
        {"large.htm", false, "The file is too large to be shown"},
        {"deep.htm", false, "The page is nested too deeply to be shown"},
        {"tables.htm", true, "The page is nested too deeply to be shown"},
        {"fine.htm", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        testsupport::Prompts().Clear();
        viewer->LoadHelpFile(book + "/" + c.page, false, c.highlight, "x");
        Settle();
        const QStringList alerts = Alerts();
        if (*c.alert) {
            ASSERT_EQ(alerts.size(), 1);
            EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("HTMLViewer.Error (-1103): ") + c.alert))
                << qPrintable(alerts[0]);
            EXPECT_TRUE(viewer->HelpView()->toPlainText().contains("Page two")) << "the view keeps its page";
        } else {
            EXPECT_TRUE(alerts.isEmpty()) << qPrintable(alerts.join('|'));
            EXPECT_TRUE(viewer->HelpView()->toPlainText().contains("fine"));
        }
    }
    // A highlighted text is held to the same bound.
    testsupport::Prompts().Clear();
    viewer->LoadHelpFile(book + "/large.htm", false, true, "amplifier");
    Settle();
    EXPECT_EQ(Alerts().size(), 1);
    // A page just within the size limit is shown with its hits marked.
    page("marked.htm", "<p>The amplifier holds its settings.</p>\n", int((help::kPageLimit - 1024) / 41));
    testsupport::Prompts().Clear();
    viewer->LoadHelpFile(book + "/marked.htm", false, true, "amplifier");
    Settle();
    EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
    EXPECT_EQ(viewer->CurrentPage(), book + "/marked.htm");
    EXPECT_EQ(helptest::MarkedHits(viewer->HelpView()->document()).value(0), QStringLiteral("AMPLIFIER"));
}

// Every spelling the text browser's reader takes for nesting is held to the
// bound: each page would stall a help window for minutes or hours, so each
// is opened in a process of its own under a watchdog. A page the bound
// misses shows as a probe that never finished.
TEST_F(HelpFixture, APageNestedDeeplyInAnySpellingGetsTheAlertInsteadOfStallingTheWindow)
{
    const auto repeat = [](const QByteArray& text, int times) { return text.repeated(times); };
    // `text` repeated as often as a page within the size limit holds it.
    const auto fill = [](const QByteArray& text) {
        return text.repeated(int((help::kPageLimit - 1024) / text.size()));
    };
    const struct {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"blank_after_lt.htm", fill("< div>")},
        {"end_tag_of_nothing.htm", fill("<div></i>")},
        {"comment_in_quotes.htm", fill("<div t=\"><!--\">") + "-->"},
        {"comment_in_single_quotes.htm", fill("<div t='><!--'>") + "-->"},
        {"option.htm", fill("<option>")},
        {"wbr.htm", fill("<wbr>")},
        {"embed.htm", fill("<embed>")},
        {"param.htm", fill("<param>")},
        {"source.htm", fill("<source>")},
        {"input.htm", fill("<input>")},
        {"col.htm", fill("<col>")},
        {"area.htm", fill("<area>")},
        {"base.htm", fill("<base>")},
        {"link.htm", fill("<link>")},
        {"quoted_name.htm", fill("<\"div\">")},
        {"referenced_name.htm", fill("<d&#105;v>")},
        {"paragraph_in_block.htm", fill("<p><div>")},
        {"fragment_in_quotes.htm", "<x t=\"<!--StartFragment-->" + fill("<div>") + "\">"},
        {"tables.htm", repeat("< table><tr><td>", 30)},
    };
    for (const auto& c : cases)
        ExpectProbedPage(book, c.name, "<html><body>" + c.body + "fine</body></html>",
                         "The page is nested too deeply to be shown");
}

// Pages of an ordinary depth whose layout would still take the text
// browser seconds or minutes: tables built deeper than they seem, text in
// nested tables, text that cannot be broken into lines, many elements or
// pictures. Each gets the alert, while pages of the same size in an
// ordinary shape are shown; each is opened in a process of its own under
// a watchdog, so a page the bounds miss shows as a stall.
TEST_F(HelpFixture, APageWhoseLayoutWouldStallTheWindowGetsTheAlertAndAnOrdinaryOneIsShown)
{
    const auto repeat = [](const QByteArray& text, int times) { return text.repeated(times); };
    // Words of ordinary text, `bytes` long.
    const auto words = [](qsizetype bytes) {
        return QByteArray("the amplifier holds its settings and tunes its antenna ").repeated(bytes / 56 + 1).left(bytes);
    };
    const QByteArray cells = repeat("<table><tr><td>", 8);
    const QByteArray chain = repeat("<div>", 500);
    const QByteArray chainEnd = repeat("</div>", 500);
    WriteFile(book + "/dot.png", ClearPng(2, 2));
    QByteArray pictures;
    for (int i = 0; i < 10000; ++i)
        pictures += "<img src=\"dot.png?" + QByteArray::number(i) + "\">";
    const QByteArray deep = "The page is nested too deeply to be shown";
    const QByteArray slow = "The page would take too long to lay out";
    const struct {
        const char* name;
        QByteArray body;
        QByteArray alert; // empty: shown
    } cases[] = {
        // Cells and captions outside an open table, built 15 tables deep.
        {"stray_cells.htm", repeat("<td><caption><td></table><td", 7) + words(1600), deep},
        {"tables_text.htm", cells + words(20 * 1024), slow},
        {"tables_small.htm", cells + words(1024), ""},
        {"long_word.htm", QByteArray(150000, 'a'), slow},
        {"no_break_run.htm", repeat("word&nbsp;", 30000), slow},
        {"no_break_element.htm", "<nobr>" + words(150000) + "</nobr>", slow},
        {"broken_run.htm", repeat("word ", 30000), ""},
        {"long_style_sheet.htm", "<style>" + repeat("p{margin:0}", 5000) + "</style>" + words(20000), ""},
        {"pictures.htm", pictures, slow},
        {"deep_chains.htm", repeat(chain + words(1024) + chainEnd, 50), slow},
        {"deep_chains_text.htm", repeat(chain + words(12 * 1024) + chainEnd, 20), ""},
        {"many_blocks.htm", repeat("<p>x", 90000), slow},
    };
    for (const auto& c : cases)
        ExpectProbedPage(book, c.name, "<html><body>" + c.body + "fine</body></html>", c.alert);
    // A text file is held to the same run.
    ExpectProbedPage(book, "long_word.txt", QByteArray(150000, 'a'), slow);
}

// Pictures are held to what they declare, whatever size they are shown
// at: eight small files declaring 5000 x 6000 pixels each would take a
// gigabyte decoded, and the readers decode every declared pixel also for
// a picture shown small.
TEST_F(HelpFixture, APictureIsBoundedByWhatItDeclaresNotByItsFileNorTheSizeShown)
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
    WriteFile(book + "/pictures.htm", "<html><body><p>Pictures</p>" + body + "</body></html>");

    CorvaneViewer* viewer = Open("pictures.htm");
    ASSERT_NE(viewer, nullptr);
    help::HelpView* view = viewer->HelpView();
    view->resize(800, 600);
    view->show();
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
    // Within it: decoded no larger than shown, counted as declared.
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
    EXPECT_EQ(whole, (128 * 1024 * 1024 - 30000000) / 16000000);
    EXPECT_EQ(view->PictureBytes(), 30 * 1000 * 1000 + whole * 16 * 1000 * 1000);
    EXPECT_EQ(view->PictureDecodes(), 8 + 1 + 1 + 12);
    EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
}

// A picture bomb of each kind, shown small under 60 names ("bomb?0",
// "./bomb?1", ...): its header is read once, and it is refused by what it
// declares without a pixel decoded. A picture within the budget under as
// many names is decoded once, into the form the screen draws from.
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
        {"fine.png", ClearPng(1000, 1000), 4 * 1000 * 1000, {100, 100}},
        {"fine.bmp", RleBmp(1000, 1000), 4 * 1000 * 1000, {1000, 1000}},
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
        EXPECT_TRUE(view->toPlainText().contains("Bombs"));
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
