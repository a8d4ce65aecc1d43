/*
 * Drives the About window and the licence viewer through their static accessors: Instance() hands
 * out the window, and Current() is null once it has closed. The fixture moves the help folder
 * under the test's temporary root, so a test decides for itself whether License.rtf is there and
 * what it holds. The viewer takes the file's name from Globals::fileToDisplay, which therefore has
 * to be set before LicenseView::Instance() opens one; the About window's licence button does this
 * itself. Messages about a missing file are read back from the scripted prompts.
 */
#include "DialogTestSupport.h"

#include "dialogs/AboutWindow.h"
#include "dialogs/LicenseView.h"
#include "platform/Events.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>

#include <algorithm>
#include <optional>

using dialogs::AboutWindow;
using dialogs::LicenseView;
using dialogtest::DialogTest;

namespace {

// Holds what the tests change outside their windows: the application version, put back in
// TearDown, and the help folder, into which the helpers copy or write a licence.
class About : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Saved before a test can set its own, since the version belongs to the whole process and
        // would carry over into later tests.
        m_savedVersion = QCoreApplication::applicationVersion();
        Globals::appHelpFolder = testsupport::TempRoot() + QStringLiteral("/Help");
        QDir().mkpath(Globals::appHelpFolder);
    }
    void TearDown() override
    {
        QCoreApplication::setApplicationVersion(m_savedVersion);
        DialogTest::TearDown();
    }

    // The licence the program ships, from the source tree.
    static QString shippedLicence()
    {
        // VLA_SOURCE_ROOT has to expand to a string literal, because it is joined to the path at
        // compile time.
        return QStringLiteral(VLA_SOURCE_ROOT "/resources/Help/License.rtf");
    }
    QString licencePath() const { return Globals::appHelpFolder + QStringLiteral("/License.rtf"); }
    // QFile::copy does not overwrite, so this fails if a licence is already in place. A failed
    // ASSERT here leaves only the helper, and the test runs on.
    void installLicence() const { ASSERT_TRUE(QFile::copy(shippedLicence(), licencePath())); }
    void writeLicence(const QByteArray& rtf) const
    {
        // Truncating lets a test replace a longer licence with a shorter one without a leftover
        // tail. The file is flushed and closed when f goes out of scope, before the caller opens a
        // viewer on it.
        QFile f(licencePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(rtf);
    }

    // The point is in the coordinates of the widget given, and both events go to that widget, not
    // to a child lying under the point.
    static void click(QWidget* on, QPoint at)
    {
        QTest::mousePress(on, Qt::LeftButton, {}, at);
        QTest::mouseRelease(on, Qt::LeftButton, {}, at);
    }

private:
    QString m_savedVersion;
};

} // namespace

TEST_F(About, LayoutAsDesigned)
{
    // Set before the window is built, because the revision line takes its text then.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    AboutWindow& about = AboutWindow::Instance();
    EXPECT_EQ(about.size(), QSize(398, 213));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    EXPECT_TRUE(about.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(about.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    // The maker's lines are ours to word; their places are fixed.
    const QString makers = QStringLiteral("(maker's line)");
    auto dump = platform::LayoutDump(about.Builder());
    for (QLabel* line : {about.StaticText3(), about.StaticText4(), about.StaticText5(), about.StaticText6()}) {
        // An empty line would also spoil the replacement below: its pattern would be a bare pair
        // of quotes, which the GroupBox1 row contains too.
        EXPECT_FALSE(line->text().isEmpty());
        dump.replace(QStringLiteral("\"%1\"").arg(line->text()), makers);
    }
    // Positions count from the window's corner. StaticText2 is centred: 127 + 144 / 2 = 199, half
    // of the width 398. The Ok button ends at 288 + 90 = 378, in line with the group box's right
    // edge at 20 + 358.
    EXPECT_EQ(dump, QStringLiteral(
                  "GroupBox1 GroupBox 20,20 358x141 visible enabled size=0 text=\"\"\n"
                  "StaticText2 Label 127,54 144x20 visible enabled size=12 fg=000000 text=\"Revision 1.0.0\"\n"
                  "StaticText3 Label 92,94 214x20 visible enabled size=12 fg=000000 text=(maker's line)\n"
                  "StaticText4 Label 68,74 262x20 visible enabled size=12 fg=000000 text=(maker's line)\n"
                  "Canvas1 Canvas 37,34 51x51 visible enabled size=0\n"
                  "StaticText1 Label 113,34 179x20 visible enabled size=13 fg=000000 text=\"Vantorel VLA2200 Utility\"\n"
                  "StaticText5 Label 102,114 194x20 visible enabled size=12 fg=000000 text=(maker's line)\n"
                  "StaticText6 Label 40,133 319x20 visible enabled size=12 fg=000000 text=(maker's line)\n"
                  "PushButton1 PushButton 288,176 90x20 visible enabled size=0 text=\"Ok\"\n"
                  "PushButton2 PushButton 20,176 182x20 visible enabled size=0 text=\"View License Agreement\"\n"));
    for (QLabel* label : about.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(label->alignment() & Qt::AlignHCenter) << label->objectName().toStdString();
    EXPECT_TRUE(about.StaticText6()->text().contains(dialogs::PlatformName()));
    // Fails only if the line says "Mac" while the platform's name is something other than macOS.
    EXPECT_FALSE(about.StaticText6()->text().contains(QStringLiteral("Mac")) && dialogs::PlatformName() != QStringLiteral("macOS"));
    // The Tab order starts at the licence button, the reverse of the two buttons' order in the
    // dump.
    EXPECT_EQ(about.Builder().TabChain(), (QList<QWidget*>{about.PushButton2(), about.PushButton1()}));
    about.Show();
    dialogtest::SavePicture(about, QStringLiteral("AboutWindow"));
}

TEST_F(About, RevisionLineIsTheShortVersionAfterRevision)
{
    // The last case is an empty version, for which the line is expected to be "Revision " with its
    // trailing space.
    for (const QString& version : {QStringLiteral("1.0.0"), QStringLiteral("2.3"), QString()}) {
        QCoreApplication::setApplicationVersion(version);
        EXPECT_EQ(AboutWindow::Instance().StaticText2()->text(), QStringLiteral("Revision ") + version);
        // A new window builds the line anew.
        AboutWindow::Instance().PushButton1()->click();
        // Checked before CloseAllWindows(), so that it is the Ok button that must have closed the
        // window.
        EXPECT_EQ(AboutWindow::Current(), nullptr);
        dialogtest::CloseAllWindows();
    }
}

TEST_F(About, OpenedTwiceIsOneWindow)
{
    AboutWindow& first = AboutWindow::Instance();
    first.Show();
    AboutWindow& second = AboutWindow::Instance();
    second.Show();
    EXPECT_EQ(&first, &second);
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Comparing addresses would not reveal a stray second window, so the visible ones are counted.
    // Hidden ones are left out because topLevelWidgets() lists them as well.
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](QWidget* w) { return qobject_cast<AboutWindow*>(w) && w->isVisible(); }),
              1);
}

TEST_F(About, AClickOnTheSurfaceClosesOnReleaseAndAClickOnAControlDoesNot)
{
    AboutWindow& about = AboutWindow::Instance();
    about.Show();
    // Shows at the end that the window closed by itself and not by way of its Ok button.
    QSignalSpy ok(about.PushButton1(), &QPushButton::clicked);

    // On the group box, on a label inside it, on the icon: nothing closes.
    for (const QPoint at : {QPoint(30, 150), QPoint(200, 64), QPoint(60, 60)}) {
        // By the designed layout, (30,150) is on the box but left of StaticText6, which starts at
        // x 40; (200,64) is in StaticText2, 127 to 271 across and 54 to 74 down; (60,60) is in
        // Canvas1, which starts at 37,34 and is 51 wide and high.
        click(&about, at);
        // An ASSERT, because the next round clicks through the same reference and needs the window
        // still there.
        ASSERT_EQ(AboutWindow::Current(), &about) << at.x() << "," << at.y();
    }
    // The margin around the group box: the press alone keeps it open.
    QTest::mousePress(&about, Qt::LeftButton, {}, QPoint(8, 8));
    // (8,8) is in the margin, since the group box begins at 20,20.
    EXPECT_EQ(AboutWindow::Current(), &about);
    QTest::mouseRelease(&about, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(AboutWindow::Current(), nullptr);
    EXPECT_EQ(ok.count(), 0);
}

// A keyboard user closes it as a click on it does: Return, Enter and
// Escape each close it, pressing no button (with the focus on "View License
// Agreement", the first in the Tab order, as on either).
TEST_F(About, ReturnEnterAndEscapeCloseItAndPressNoButton)
{
    // Without the file a viewer would not stay open, and the check below that none is there would
    // hold even if the key had pressed the licence button.
    installLicence();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        for (const bool onOk : {false, true}) {
            AboutWindow& about = AboutWindow::Instance();
            // A widget gets the keyboard focus only in an active window, so this comes before
            // setFocus().
            dialogtest::Activate(about);
            QPushButton* focus = onOk ? about.PushButton1() : about.PushButton2();
            focus->setFocus();
            QSignalSpy pressed(focus, &QPushButton::clicked);
            QTest::keyClick(focus, key);
            EXPECT_EQ(AboutWindow::Current(), nullptr) << QKeySequence(key).toString().toStdString();
            EXPECT_EQ(pressed.count(), 0);
            EXPECT_EQ(LicenseView::Current(), nullptr);
            platform::DoEvents(-1);
        }
    }
}

TEST_F(About, ViewLicenseOpensOneViewerAndReusesIt)
{
    installLicence();
    AboutWindow& about = AboutWindow::Instance();
    about.Show();
    about.PushButton2()->click();

    LicenseView* viewer = LicenseView::Current();
    ASSERT_NE(viewer, nullptr);
    // The name travels from the button to the viewer through this global.
    EXPECT_EQ(Globals::fileToDisplay, QStringLiteral("License.rtf"));
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("VLA2200 Utility License Agreement"));
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(AboutWindow::Current(), &about) << "the About window stays open";
    // Kept before the file is rewritten, to compare with after the second press.
    const QString shown = viewer->TextArea1()->toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("VLA2200 Utility License Agreement")));

    // Pressed again: the same viewer, and the file is not read again.
    writeLicence("{\\rtf1 changed}");
    about.PushButton2()->click();
    EXPECT_EQ(LicenseView::Current(), viewer);
    // Had the file been read again, the text would now be "changed".
    EXPECT_EQ(viewer->TextArea1()->toPlainText(), shown);
    EXPECT_TRUE(testsupport::Prompts().Records().empty());

    // Closing the About window leaves the viewer open.
    about.PushButton1()->click();
    EXPECT_EQ(LicenseView::Current(), viewer);
}

TEST_F(About, MissingLicenceIsReportedOnceAndNoViewerStays)
{
    AboutWindow& about = AboutWindow::Instance();
    about.Show();
    about.PushButton2()->click();
    // Comparing the whole list also proves that the message came only once.
    EXPECT_EQ(testsupport::Prompts().Texts(QStringLiteral("message")),
              QStringList{QStringLiteral("ERROR: File not found! (License.rtf)")});
    EXPECT_EQ(LicenseView::Current(), nullptr);
    EXPECT_EQ(AboutWindow::Current(), &about);
}

namespace {

// Adds nothing to the fixture; the type gives the viewer's tests a suite name of their own with
// the same set-up and helpers.
class LicenseViewer : public About {};

} // namespace

TEST_F(LicenseViewer, LayoutAndReadOnlyFormattedText)
{
    installLicence();
    // Instance() reads the file as it opens the viewer, so the name has to be there first.
    Globals::fileToDisplay = QStringLiteral("License.rtf");
    LicenseView& viewer = LicenseView::Instance();
    EXPECT_EQ(viewer.size(), QSize(765, 503));
    EXPECT_EQ(viewer.minimumSize(), viewer.maximumSize());
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("VLA2200 License Agreement")) << "until the opener sets its own";
    EXPECT_TRUE(viewer.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(viewer.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    auto dump = platform::LayoutDump(viewer.Builder());
    // Only the start is compared, as the row goes on with the rest of the licence's text.
    EXPECT_TRUE(dump.startsWith(QStringLiteral("TextArea1 TextArea 13,14 739x438 visible enabled size=0 "
                                               "fg=000000 bg=FFFFFF text=\"VLA2200 Utility License Agreement")))
        << dump.left(200).toStdString();
    // Drops the text area's row; the + 1 steps over the line break. If the wheel's row were
    // absent, indexOf would give -1 and mid(0) would keep the whole dump, so the comparison below
    // would fail.
    dump = dump.mid(dump.indexOf(QLatin1String("\nProgressWheel1")) + 1);
    EXPECT_EQ(dump, QStringLiteral("ProgressWheel1 BusyWheel 366,217 32x32 hidden enabled size=0\n"
                                   "PushButton1 PushButton 654,466 80x20 visible enabled size=0 text=\"Close\"\n"));

    platform::TextArea* text = viewer.TextArea1();
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(viewer.PushButton1()->isDefault());
    // Formatted: the title line is bold, the body is not.
    const QTextBlock title = text->document()->begin();
    EXPECT_EQ(title.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    // Three steps on from the title is the fourth block, taken as a sample of the body.
    EXPECT_NE(title.next().next().next().begin().fragment().charFormat().fontWeight(), QFont::Bold);

    // Typing changes nothing.
    const QString before = text->toPlainText();
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("xyz"));
    // Delete is tried as well as letters, since a text could refuse insertion and still allow
    // removal.
    QTest::keyClick(text, Qt::Key_Delete);
    EXPECT_EQ(text->toPlainText(), before);
    dialogtest::SavePicture(viewer, QStringLiteral("LicenseView"));
}

TEST_F(LicenseViewer, CloseEscapeAndCloseBoxCloseIt)
{
    installLicence();
    Globals::fileToDisplay = QStringLiteral("License.rtf");
    const std::function<void(LicenseView&)> ways[] = {
        [](LicenseView& v) { v.PushButton1()->click(); },
        [](LicenseView& v) {
            dialogtest::Activate(v);
            // Sent to the text area, not the window, so Escape must work while the reader is in
            // the text.
            QTest::keyClick(v.TextArea1(), Qt::Key_Escape);
        },
        [](LicenseView& v) { v.close(); },
    };
    for (const auto& closeIt : ways) {
        LicenseView& viewer = LicenseView::Instance();
        // Instance() alone must show the viewer: there is no call to Show() here.
        ASSERT_TRUE(viewer.isVisible());
        closeIt(viewer);
        // Looked at before the clean-up below, which would otherwise hide a way that failed to
        // close it.
        EXPECT_EQ(LicenseView::Current(), nullptr);
        dialogtest::CloseAllWindows();
    }
}

TEST_F(LicenseViewer, ReopenedReadsTheFileAnew)
{
    Globals::fileToDisplay = QStringLiteral("License.rtf");
    writeLicence("{\\rtf1 first}");
    EXPECT_EQ(LicenseView::Instance().TextArea1()->toPlainText(), QStringLiteral("first"));
    // Instance() still gives the open viewer here, so this closes the one that read "first"; the
    // next call opens another, which reads the file anew.
    LicenseView::Instance().close();
    writeLicence("{\\rtf1 second}");
    EXPECT_EQ(LicenseView::Instance().TextArea1()->toPlainText(), QStringLiteral("second"));
}

TEST_F(LicenseViewer, FilesThatAreNotThereOrNotRtf)
{
    struct Case {
        const char* what;
        QString name;
        // Optional, so that no file at all differs from a file with nothing in it.
        std::optional<QByteArray> content; // none: no file
        QStringList messages;
        std::optional<QString> shown; // none: the viewer closed
    };
    // The "name in other case" row writes no file either, so its result does not depend on whether
    // the file system tells case apart; the message must repeat the name as given. The broken RTF
    // leaves its groups unclosed, and the text read up to there still shows.
    const Case cases[] = {
        {"missing", QStringLiteral("License.rtf"), std::nullopt,
         {QStringLiteral("ERROR: File not found! (License.rtf)")}, std::nullopt},
        {"name in other case", QStringLiteral("license.RTF"), std::nullopt,
         {QStringLiteral("ERROR: File not found! (license.RTF)")}, std::nullopt},
        {"plain text", QStringLiteral("License.rtf"), QByteArray("Just text."), {}, QStringLiteral("Just text.")},
        {"broken RTF", QStringLiteral("License.rtf"), QByteArray("{\\rtf1 {\\b cut"), {}, QStringLiteral("cut")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages of the case before would otherwise count towards this one.
        testsupport::Prompts().Clear();
        // Removes what the case before wrote. Where there is no file, remove() just returns false,
        // which is ignored.
        QFile::remove(licencePath());
        if (c.content)
            writeLicence(*c.content);
        Globals::fileToDisplay = c.name;
        // A reference comes back even when the file could not be read, and Ended() is asked
        // through it below, so the windows are cleaned up only after the checks.
        LicenseView& viewer = LicenseView::Instance();
        EXPECT_EQ(testsupport::Prompts().Texts(QStringLiteral("message")), c.messages);
        if (c.shown) {
            EXPECT_EQ(LicenseView::Current(), &viewer);
            EXPECT_EQ(viewer.TextArea1()->toPlainText(), *c.shown);
            EXPECT_TRUE(viewer.ProgressWheel1()->isHidden());
        } else {
            EXPECT_TRUE(viewer.Ended());
            EXPECT_EQ(LicenseView::Current(), nullptr);
        }
        dialogtest::CloseAllWindows();
    }
}
