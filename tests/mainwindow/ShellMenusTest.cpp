/*
 * Drives the main window's menu items and command keys as a user would, then checks what they
 * leave behind in the window, the shared Globals, the clipboard, the help viewers and the recorded
 * prompts. Most tests start a real window through the fixture, which resets the Globals before and
 * after each one. The prompt recorder stands in for message boxes and for opening documents or
 * URLs, and it keeps adding to its list, so tests that trigger several prompts clear it between
 * steps. Help tests must create the engine before the menu item can open a viewer.
 */
#include "ShellFixture.h"
#include "help/PageLayout.h"

#include "dialogs/AboutWindow.h"
#include "link/Identification.h"
#include "mainwindow/OSVersionInfo.h"
#include "platform/OnScreen.h"

#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>

#include "help/HelpView.h"
#include "support/HelpPages.h"
#include "support/Recorded.h"
#include <QTimer>

namespace {

class ShellMenus : public shelltest::ShellTest {};

// Keeps the recorded order, so comparing the result with a list checks the number, kind and
// sequence of the prompts at once.
QStringList RecordKinds()
{
    QStringList kinds;
    for (const auto& r : testsupport::Prompts().Records())
        kinds << r.kind;
    return kinds;
}

} // namespace

// Two menu items with separate check marks write the same Globals::m_Verbose flag, so a mark and
// the flag can disagree. The test ends in that state: Verbose Logging is still checked while the
// flag is false.
TEST_F(ShellMenus, TraceAndVerboseLoggingEachKeepTheirOwnMark)
{
    Window1& w = Start();
    // While start-up runs, Trace does nothing; Verbose Logging still works.
    w.mStartup = true;
    w.ViewTraceMenu()->trigger();
    EXPECT_FALSE(w.ViewTraceMenu()->isChecked());
    EXPECT_FALSE(Globals::m_Verbose);
    w.ViewVerboseLogging()->trigger();
    EXPECT_TRUE(w.ViewVerboseLogging()->isChecked());
    EXPECT_TRUE(Globals::m_Verbose);
    w.mStartup = false;

    // The flag is already true from Verbose Logging, so here it is Trace's own check mark that
    // shows the item now works.
    w.ViewTraceMenu()->trigger();
    EXPECT_TRUE(w.ViewTraceMenu()->isChecked());
    EXPECT_TRUE(Globals::m_Verbose);
    w.ViewTraceMenu()->trigger(); // the flag follows the item chosen last
    EXPECT_FALSE(w.ViewTraceMenu()->isChecked());
    EXPECT_TRUE(w.ViewVerboseLogging()->isChecked());
    EXPECT_FALSE(Globals::m_Verbose);
}

TEST_F(ShellMenus, AdvancedModeShowsTheAdvancedReadOuts)
{
    Window1& w = Start();
    // isVisible() is true only when the widget's parents are shown too, so without this the checks
    // below would fail whatever the mode.
    w.show();
    w.TabPanel1()->SetValue(2);
    platform::DoEvents(-1);
    EXPECT_FALSE(w.OperatePAVoltage()->isVisible());
    w.ViewAdvancedMode()->trigger();
    EXPECT_TRUE(w.ViewAdvancedMode()->isChecked());
    EXPECT_TRUE(Globals::m_AdvancedMode);
    EXPECT_TRUE(w.OperatePAVoltage()->isVisible());
    // With no amplifier there, Dissipated W and Efficiency % (which read
    // nothing then) give their rows to the reason.
    EXPECT_TRUE(w.OperateLinkReason()->isVisible());
    EXPECT_FALSE(w.OperateEfficiency()->isVisible());
    w.ViewAdvancedMode()->trigger();
    EXPECT_FALSE(Globals::m_AdvancedMode);
    EXPECT_FALSE(w.OperatePAVoltage()->isVisible());
    // Closing runs the shutdown that writes the preferences file, so it has to come before the
    // file is read.
    w.close();
    EXPECT_EQ(shelltest::ReadPrefs().value("AdvancedMode"), shelltest::ReadPrefs().value("Verbose"))
        << "both off, written the same way";
}

TEST_F(ShellMenus, WindowCommandsActOnTheMainWindow)
{
    Window1& w = Start();
    w.show();
    // Starts from a known place away from the default, so the command has to move the window for
    // the check to pass.
    w.move(5, 5);
    w.WindowSettodefaultposition()->trigger();
    const QScreen* first = QGuiApplication::screens().first();
    const QSize size = w.geometry().size();
    // Centred across the available width, and a third of the content height below the top of the
    // screen. With 800 available and a window 600 wide, x is (800 - 600) / 2 = 100; a content
    // height of 540 gives y = 180.
    EXPECT_EQ(w.geometry().topLeft(), QPoint((first->availableGeometry().width() - size.width()) / 2,
                                             first->geometry().top() + w.ContentSize().height() / 3));
    EXPECT_EQ(w.geometry().size(), size);
    // The example of the laid-out size on a 1440-wide screen.
    EXPECT_EQ(Window1::DefaultPosition(QSize(600, 540)).y() - first->geometry().top(), 180);

    w.WindowZoom()->trigger();
    // windowState() is a set of flags, so the one bit is tested instead of comparing the whole
    // value.
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    w.showNormal();
    w.WindowMinimize()->trigger();
    EXPECT_TRUE(w.windowState() & Qt::WindowMinimized);
}

TEST_F(ShellMenus, AboutShowsTheOneAboutWindow)
{
    Window1& w = Start();
    w.HelpAboutVLA2200Util()->setEnabled(false);
    w.HelpAboutVLA2200Util()->trigger(); // disabled actions do not trigger
    EXPECT_EQ(dialogs::AboutWindow::Current(), nullptr);
    w.HelpAboutVLA2200Util()->setEnabled(true);
    w.HelpAboutVLA2200Util()->trigger();
    w.HelpAboutVLA2200Util()->trigger();
    dialogs::AboutWindow* about = dialogs::AboutWindow::Current();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    int shown = 0;
    // The cast gives null for other kinds of window, so each visible About window adds 1 and
    // everything else adds 0. A second window made by the second trigger would bring the total to
    // 2.
    for (QWidget* top : QApplication::topLevelWidgets())
        shown += qobject_cast<dialogs::AboutWindow*>(top) && top->isVisible();
    EXPECT_EQ(shown, 1);
    about->close();
}

TEST_F(ShellMenus, ReleaseNotesOpenFromTheFirmwareFolder)
{
    Window1& w = Start();
    const QString folder = testsupport::TempRoot() + "/notes/";
    QDir().mkpath(folder);
    struct Case {
        const char* what;
        QString folderPath;
        bool notesPresent;
        QStringList kinds;
        QString text;
    };
    // The order matters: the last two cases use the same folder, and the notes file is created
    // only in the last one. Moving that case up would leave the file in place for "folder without
    // notes".
    const Case cases[] = {
        {"no folder", QString(), false, {"message"}, "ERROR: File not found! (vla2200fwnotes.rtf)"},
        {"folder gone", folder + "gone/", false, {"message"}, "ERROR: File not found! (vla2200fwnotes.rtf)"},
        {"folder without notes", folder, false, {"message"}, "ERROR: File not found! (vla2200fwnotes.rtf)"},
        {"notes present", folder, true, {"document"}, folder + "vla2200fwnotes.rtf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Prompts().Clear();
        if (c.notesPresent) {
            // Opening for writing creates an empty file, and the destructor closes it at the end
            // of this block, before the menu item looks for it.
            QFile notes(folder + "vla2200fwnotes.rtf");
            ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        }
        Globals::m_FolderPath = c.folderPath;
        w.HelpReleaseNotes()->trigger();
        EXPECT_EQ(RecordKinds(), c.kinds);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(testsupport::FirstOf(testsupport::Prompts().Records()).text, c.text);
        }
    }
}

TEST_F(ShellMenus, HelpOpensOneHelpWindowBesideTheMainWindow)
{
    Window1& w = Start();
    w.HelpVLA2200UtilHelp()->trigger(); // no help engine yet: nothing happens
    EXPECT_TRUE(CorvaneGlobals::OpenViewers().isEmpty());

    // What the help shows, not how fast: bounds no machine or build misses.
    const help::ScopedLayoutBounds bounds(help::kRoomyLayoutBounds);
    Globals::appHelpFolder = QStringLiteral(VLA_HELP_SOURCE);
    w.setGeometry(QRect(QPoint(100, 60), w.geometry().size()));
    // The engine is given the window's corner as it is now, (100, 60). The move that follows shows
    // that later positions do not count.
    CorvaneGlobals::Corvane = std::make_unique<CorvaneEngine>(w.geometry().topLeft());
    w.setGeometry(QRect(QPoint(300, 200), w.geometry().size())); // the first help window's place was fixed when the engine was made
    w.HelpVLA2200UtilHelp()->trigger();
    auto viewers = CorvaneGlobals::OpenViewers();
    ASSERT_EQ(viewers.size(), 1);
    // The pages load after the window appears, so the text and file checks below need this wait.
    ASSERT_TRUE(testsupport::WaitForHelpPages());
    CorvaneViewer* first = viewers.front();
    EXPECT_EQ(first->windowTitle(), "VLA2200 Utility Help");
    // Beside the main window, at its first size, 800x400: moved left as far
    // as the test's screen (800 wide) needs to hold it whole.
    const QRect available = first->screen()->availableGeometry();
    const QMargins frame = platform::FrameMargins(first);
    // 140 is 80 below the y of 60 the engine was given. Taken from the window's later y of 200,
    // the same offset would give 280.
    EXPECT_EQ(first->geometry().top(), 140);
    // The frame is taken off the available area first, so that the window fits with its borders.
    // If the borders took 4 of 800 pixels across, the width would be 796.
    EXPECT_EQ(first->size(), QSize(800, 400).boundedTo(available.size().shrunkBy(frame)));
    EXPECT_TRUE(available.contains(first->geometry().marginsAdded(frame)));
    EXPECT_TRUE(first->HelpView()->CurrentFile().endsWith("/VLA2200Utility.htm"));
    EXPECT_TRUE(first->HelpView()->toPlainText().contains("Getting started"));
    platform::DoEvents(50); // the page's own load notices
    EXPECT_FALSE(first->IsBackHistory) << "nothing to go back to on the first page";
    EXPECT_FALSE(first->IsNextHistory);

    // A second request replaces the window, where the user left it.
    first->setGeometry(50, 70, 640, 300);
    // QPointer turns null when the viewer is deleted, so the old window can be checked below
    // whether it was destroyed or only hidden.
    QPointer<CorvaneViewer> old(first);
    w.HelpVLA2200UtilHelp()->trigger();
    // An object released with deleteLater() goes only when its DeferredDelete event is delivered,
    // and no event loop is running here to do that.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull() || !old->isVisible());
    viewers = CorvaneGlobals::OpenViewers();
    ASSERT_EQ(viewers.size(), 1);
    EXPECT_EQ(viewers.front()->geometry(), QRect(50, 70, 640, 300));
    viewers.front()->close();
}

TEST_F(ShellMenus, HelpBookThatCannotBeReadIsReportedAndNoWindowShown)
{
    const QString book = testsupport::TempRoot() + "/book";
    QDir().mkpath(book);
    QFile toc(book + "/cvtoc.xml");
    ASSERT_TRUE(toc.open(QIODevice::WriteOnly));
    toc.write("<helpbook><page name='x'"); // cut short
    // Closing flushes the text to disk, so the engine reads the cut-off contents and not an empty
    // file.
    toc.close();
    struct Case {
        const char* what;
        QString folder;
        QStringList explanations;
    };
    // A missing folder gives one message and no complaints about single files. With the folder
    // there, the contents and the index are each reported, in that order, so one failure does not
    // hide the other.
    const Case cases[] = {
        {"no help folder",
         book + "/Help",
         {"The \"Help\" folder is missing! This folder must remain in the same directory as the application."}},
        {"broken contents, no index",
         book,
         {"Corvane cannot read the cvtoc.xml file. Please make sure that it is a valid XML file that is compatible "
          "with Corvane's TOC format.",
          "Corvane cannot read the cvindex.xml file. Please make sure that it is located in the help folder and that "
          "it is compatible with Corvane."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Prompts().Clear();
        Globals::appHelpFolder = c.folder;
        CorvaneEngine engine({0, 0});
        engine.Run(QString());
        QStringList explanations;
        for (const auto& r : testsupport::Prompts().Records())
            if (r.kind == "message") {
                EXPECT_EQ(r.text, "The Help System encounted a problem.");
                explanations << r.explanation;
            }
        EXPECT_EQ(explanations, c.explanations);
        EXPECT_TRUE(CorvaneGlobals::OpenViewers().isEmpty());
    }
}

TEST_F(ShellMenus, BrowserHelpHandsTheSystemThePageBesideTheBundle)
{
    Window1& w = Start();
    w.BrowserHelp()->trigger();
    // An ASSERT, because front() on an empty list would be undefined.
    ASSERT_EQ(RecordKinds(), QStringList({"url"}));
    EXPECT_EQ(testsupport::Prompts().Records().front().text,
              QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/Help/VLA2200Utility.htm").toString());

    // No browser on the machine: the user is told, and where the pages are.
    testsupport::Prompts().Clear();
    testsupport::Prompts().SetOpenResult(false);
    w.BrowserHelp()->trigger();
    // Restored before the assertions, since a failing ASSERT leaves the test at once and the
    // recorder would go on refusing for later tests.
    testsupport::Prompts().SetOpenResult(true);
    ASSERT_EQ(RecordKinds(), QStringList({"url", "message"}));
    EXPECT_EQ(testsupport::Prompts().Records()[1].text, "No web browser could be opened to show the help.");
    EXPECT_EQ(testsupport::Prompts().Records()[1].explanation,
              "The help pages are in " + QCoreApplication::applicationDirPath() + "/Help");
}

TEST_F(ShellMenus, CommandKeysCutAndCopyTheActivityLogOnTheFirmwareTabOnly)
{
    Window1& w = Start();
    w.show();
    w.StatusField()->setPlainText("one\ntwo\nthree\n");
    struct Case {
        int tab;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString clipboard;
        QString logAfter;
    };
    // The selection is the first seven characters, "one\ntwo" (3 + 1 + 3). Copy works with or
    // without Shift and leaves the log alone; cut removes the selection and leaves "\nthree\n". On
    // another tab, or without Control, neither the clipboard nor the log changes.
    const Case cases[] = {
        {1, Qt::Key_C, Qt::ControlModifier, "one\ntwo", "one\ntwo\nthree\n"},
        {1, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "one\ntwo", "one\ntwo\nthree\n"},
        {3, Qt::Key_X, Qt::ControlModifier, "(untouched)", "one\ntwo\nthree\n"},
        {1, Qt::Key_X, Qt::NoModifier, "(untouched)", "one\ntwo\nthree\n"},
        {1, Qt::Key_X, Qt::ControlModifier, "one\ntwo", "\nthree\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tab " << c.tab << " key " << c.key);
        // Set again for each case, because a cut changes the log.
        w.StatusField()->setPlainText("one\ntwo\nthree\n");
        QTextCursor select(w.StatusField()->document());
        select.setPosition(0);
        select.setPosition(7, QTextCursor::KeepAnchor);
        w.StatusField()->setTextCursor(select);
        // A marker that survives only if the key did not write to the clipboard.
        QApplication::clipboard()->setText("(untouched)");
        Globals::m_TabPanel = c.tab;
        // The key goes to the window itself, not to the log field.
        QTest::keyClick(&w, c.key, c.modifiers);
        EXPECT_EQ(QApplication::clipboard()->text(), c.clipboard);
        EXPECT_EQ(w.StatusField()->toPlainText(), c.logAfter);
    }
}

TEST(OSVersionInfo, VersionNumbersAreReadAndPrintedPlain)
{
    struct Case {
        const char* text;
        int major, minor, patch;
    };
    // Text after the third number is ignored, missing parts count as 0, and "09" is read as
    // decimal 9 despite its leading zero.
    const Case cases[] = {
        {"10.13.6", 10, 13, 6}, {"6.1.0-18-amd64", 6, 1, 0}, {"12", 12, 0, 0}, {"", 0, 0, 0}, {"10.09.5", 10, 9, 5},
    };
    for (const Case& c : cases) {
        const auto v = OSXVersionInfo::ParseVersion(c.text);
        EXPECT_EQ(v.Major, c.major) << c.text;
        EXPECT_EQ(v.Minor, c.minor) << c.text;
        EXPECT_EQ(v.Patch, c.patch) << c.text;
    }
    EXPECT_EQ(OSXVersionInfo::VersionLine("macOS", OSXVersionInfo::ParseVersion("10.09.5")), "macOS Version 10.9.5");
}

TEST_F(ShellMenus, ClosingTheMainWindowEndsTheProgramWithOtherWindowsOpen)
{
    Window1& w = Start();
    w.show();
    // With this second window open, Qt's own rule of quitting when the last window closes would
    // not end the loop.
    dialogs::AboutWindow::Instance().Show();
    bool timedOut = false;
    // Fires once exec() is running. Closing earlier would ask a loop that has not started to quit,
    // and exec() would then wait for the limit.
    QTimer::singleShot(0, &w, [&w] { w.close(); });
    QTimer limit;
    limit.setSingleShot(true);
    // Keeps a failure from hanging the test run: after 5 seconds the loop ends with code 2, which
    // cannot be mistaken for the expected 0.
    QObject::connect(&limit, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(2);
    });
    limit.start(5000);
    const int code = QApplication::exec();
    limit.stop();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(code, 0);
    if (dialogs::AboutWindow* about = dialogs::AboutWindow::Current())
        about->close();
}

// The line a tab shows while the amplifier is not answering is in the help
// book, and the book's search finds it.
TEST_F(ShellMenus, TheNotAnsweringLineIsFoundInTheHelpBook)
{
    Window1& w = Start();
    Globals::appHelpFolder = QStringLiteral(VLA_HELP_SOURCE);
    CorvaneGlobals::Corvane = std::make_unique<CorvaneEngine>(w.geometry().topLeft());
    w.HelpVLA2200UtilHelp()->trigger();
    const auto viewers = CorvaneGlobals::OpenViewers();
    ASSERT_EQ(viewers.size(), 1);
    CorvaneViewer* v = viewers.front();
    v->TabSelected(2);
    // The text comes from the function that supplies the line, not from a copy, so rewording it
    // without updating the help book makes this test fail.
    v->SearchField()->setText(devlink::NotAnsweringAdvice());
    v->SearchBtn()->click();
    platform::DoEvents(50);
    QStringList hits;
    for (int row = 0; row < v->SearchList()->RowCount(); ++row)
        hits << v->SearchList()->Cell(row, 0);
    // Compares the whole list, so a second matching page fails the test as well as no match.
    EXPECT_EQ(hits, QStringList{QStringLiteral("Connecting to the VLA2200")});
    v->close();
}
