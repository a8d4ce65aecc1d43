// The main window's loose ends as a desktop user meets them: members bound
// by name, the stored and default place measured from the content.

#include "ShellFixture.h"

#include "dialogs/MyMsgBoxWin.h"
#include "macros/CommandMacroWin.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QMetaMethod>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

using shelltest::ReadPrefs;
using shelltest::WritePrefs;

namespace {

class Window1Desktop : public shelltest::ShellTest {};

bool hasMember(const QObject& object, const QString& name)
{
    const QMetaObject* mo = object.metaObject();
    for (int i = 0; i < mo->methodCount(); ++i)
        if (QString::fromLatin1(mo->method(i).name()) == name)
            return true;
    return false;
}

} // namespace

// Every command bound to an item name has its member, the three that no
// item of the bar carries included; and the help-folder timer has its
// handler.
TEST_F(Window1Desktop, MembersBoundByNameExistAndAct)
{
    Window1& w = Start();
    for (const QString& member : w.MenuHandlers())
        EXPECT_TRUE(hasMember(w, member)) << member.toStdString();
    EXPECT_TRUE(hasMember(w, QStringLiteral("KillTimer_Action")));

    EXPECT_FALSE(w.FileSaveAs_Action());
    EXPECT_TRUE(testsupport::Prompts().Records().empty()) << "Save As does nothing";

    EXPECT_FALSE(w.EditCommandMacros_Action());
    macros::CommandMacroWin* editor = macros::CommandMacroWin::Current();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible()) << "shown without waiting for it to close";
    editor->close();

    w.KillTimer()->setSingleShot(true);
    w.KillTimer()->start(0);
    QTest::qWait(50);
    EXPECT_EQ(testsupport::Prompts().Texts("message"),
              QStringList({"ERROR: The HELP folder must be in the\nsame location as the VLA2200 Utility app."}));

    w.show();
    EXPECT_FALSE(w.FileExit_Action());
    EXPECT_FALSE(w.isVisible()) << "Exit closes the main window";
}

// The stored height is the content's (the menu bar held in the window is
// not part of it), and "Set To Default Position" measures a third of the
// content's height: 180 below the first screen's top at the design size.
TEST_F(Window1Desktop, StoredHeightAndDefaultPositionAreTheContents)
{
    Window1& w = Start();
    ASSERT_GT(w.MenuBarHeight(), 0);
    EXPECT_EQ(w.ContentSize(), QSize(600, 540));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.move(5, 5);
    w.WindowSettodefaultposition()->trigger();
    const QScreen* first = QGuiApplication::screens().first();
    EXPECT_EQ(w.geometry().top() - first->geometry().top(), 180);
    EXPECT_EQ(w.geometry().left(), (first->availableGeometry().width() - 600) / 2);
    w.close();
    EXPECT_EQ(ReadPrefs().value("winHEIGHT"), "540");
    EXPECT_EQ(ReadPrefs().value("winTOP").toInt(), first->geometry().top() + 180);

    TearDown();
    SetUp();
    WritePrefs({{"winLEFT", "40"}, {"winTOP", "60"}, {"winWIDTH", "640"}, {"winHEIGHT", "600"}});
    Window1& again = Start();
    EXPECT_EQ(again.ContentSize(), QSize(640, 600));
    EXPECT_EQ(again.geometry().height(), 600 + again.MenuBarHeight());
}

// Network mode at start-up: the serial-port menu, though it lists a port,
// selects none; stored settings the Port tab refuses are marked as such.
TEST_F(Window1Desktop, NetworkModeStartUpSelectsNoPortAndMarksInvalidSettings)
{
    struct Case {
        const char* ip;
        const char* port;
        bool ipMarked;
        bool portMarked;
    };
    const Case cases[] = {
        {"127.1", "1500", true, false},
        {"127.0.0.1", "70000", false, true},
        {"300.1.1.1", "abc", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ip) + ":" + c.port);
        TearDown();
        SetUp();
        qputenv("VLA2200_EXTRA_PORTS", "/dev/null/ttyNONE");
        WritePrefs({{"Network", "true"}, {"NetworkIP", c.ip}, {"NetworkPort", c.port}});
        Window1& w = Start();
        ASSERT_GE(w.SerialPortMenu()->count(), 1);
        EXPECT_EQ(w.SerialPortMenu()->currentIndex(), -1);
        EXPECT_EQ(w.InvalidIPLabel()->isVisibleTo(w.TabPanel1()), c.ipMarked);
        EXPECT_EQ(w.InvalidPortLabel()->isVisibleTo(w.TabPanel1()), c.portMarked);
        if (dialogs::MyMsgBoxWin* box = dialogs::MyMsgBoxWin::Current())
            box->close();
    }
}

// Ctrl-A in the activity log acts only through the log's own handling: with
// nothing selected it selects nothing (the terminal's selects all).
TEST_F(Window1Desktop, ActivityLogSelectsAllOnlyWithASelection)
{
    Window1& w = Start();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.TabPanel1()->SetValue(1);
    platform::TextArea* log = w.StatusField();
    log->setPlainText("one\ntwo\nthree");
    log->setFocus();
    QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(log->textCursor().hasSelection()) << "nothing was selected: Ctrl-A does nothing";

    QTextCursor some(log->document());
    some.setPosition(0);
    some.setPosition(3, QTextCursor::KeepAnchor);
    log->setTextCursor(some);
    QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(log->textCursor().selectedText().size(), log->toPlainText().size()) << "with a selection: all";

    w.TabPanel1()->SetValue(4);
    platform::TextArea* terminal = w.TesterTermField();
    terminal->setPlainText("reply");
    terminal->setFocus();
    QTest::keyClick(terminal, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(terminal->textCursor().selectedText(), "reply");
}

// After the window is resized, the log and the terminal that showed their
// last lines still show them; lines too long for the log scroll across
// under its horizontal bar rather than wrap; the log hides its selection
// when it loses the focus, the terminal keeps it visible.
TEST_F(Window1Desktop, LogAndTerminalKeepTheirLastLinesAndTheirScrollBars)
{
    Window1& w = Start();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.resize(700, 760);
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    struct Area {
        int tab;
        platform::TextArea* area;
        bool wraps; // the activity log's lines wrap; the terminal's run on under a horizontal bar
    };
    for (const Area a : {Area{1, w.StatusField(), true}, Area{4, w.TesterTermField(), false}}) {
        SCOPED_TRACE(a.area->objectName().toStdString());
        w.resize(700, 760);
        w.TabPanel1()->SetValue(a.tab);
        a.area->setPlainText(lines.join('\n'));
        QTest::qWait(20);
        a.area->verticalScrollBar()->setValue(a.area->verticalScrollBar()->maximum());
        w.resize(620, w.MenuBarHeight() + 560);
        QTest::qWait(20);
        EXPECT_TRUE(a.area->AtEnd()) << a.area->verticalScrollBar()->value() << " of "
                                     << a.area->verticalScrollBar()->maximum();
        const QRect last = a.area->cursorRect(QTextCursor(a.area->document()->lastBlock()));
        EXPECT_TRUE(a.area->viewport()->rect().contains(last.center())) << "the last line is in view";

        EXPECT_EQ(a.area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(a.area->horizontalScrollBarPolicy(), a.wraps ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(a.area->lineWrapMode(), a.wraps ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    }
    EXPECT_EQ(w.OperateDisplay()->lineWrapMode(), QTextEdit::WidgetWidth) << "no bars: lines wrap";

    // The selection's look while the area has no focus.
    for (platform::TextArea* area : {w.StatusField(), w.TesterTermField()}) {
        const QPalette look = area->palette();
        const bool hidden = look.brush(QPalette::Inactive, QPalette::Highlight).color().alpha() == 0;
        EXPECT_EQ(hidden, area == w.StatusField()) << area->objectName().toStdString();
    }
}
