// The command tester: typed commands go out as typed, in one write, with
// their echo in green at the end of the terminal; replies follow in black.
// The activity log's and the terminal's clipboard commands.

#include "TesterFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTextCursor>

using namespace testertab;

namespace {

struct TypedCase {
    const char* typed;    // the entry line's text
    Qt::Key key;          // Return, keypad Enter or ";"
    const char* sent;     // "" : nothing goes out
    const char* reply;    // what the simulator answers, "" for nothing
    const char* echoed = nullptr; // the echo's text where it is not the typed text
};

QByteArray AllReceived(const testsupport::SimHarness& sim, int* writes)
{
    QByteArray all;
    *writes = 0;
    for (const ampsim::ReceivedRecord& r : sim.receivedRecords()) {
        all += r.bytes;
        ++*writes;
    }
    return all;
}

} // namespace

TEST_P(OverEachLink, TypedCommandGoesOutAsTypedWithItsEchoThenTheReply)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    Window1& win = Open(sim, GetParam());

    // Unterminated commands last: the amplifier waits for their ";".
    const TypedCase cases[] = {
        {"^rv;", Qt::Key_Return, "^rv;", "^RV01.60;"},
        {"^rv", Qt::Key_Semicolon, "^rv;", "^RV01.60;"},
        {"  ^x y ", Qt::Key_Semicolon, "^x y ;", ""}, // outer spaces go, inner ones stay
        {"", Qt::Key_Return, "", ""},
        {"^fq", Qt::Key_Return, "^fq", ""},
        {"^fq", Qt::Key_Enter, "^fq", ""}, // keypad Enter is Return: no control byte
        // A letter and its combining accent, as pasted text and some input
        // methods give it: the one byte of the sign, echoed as replies show it.
        {"^x Cafe\u0301", Qt::Key_Semicolon, "^x Caf\xe9;", "", "^x Caf\\xE9"},
        {"^x\tb", Qt::Key_Semicolon, "^x\tb;", "", "^x\\x09b"},
    };
    for (const TypedCase& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        const QString keyChar = c.key == Qt::Key_Semicolon ? QStringLiteral(";") : QStringLiteral("\n");
        win.ClearButton()->click();
        sim.clearLog();
        // The text as pasted: typing a ";" would send at once.
        win.TesterField()->setFocus();
        win.TesterField()->setText(typed);
        QTest::keyClick(win.TesterField(), c.key);

        const QByteArray sent(c.sent);
        if (!sent.isEmpty()) {
            EXPECT_TRUE(sim.waitForReceived(sent)) << c.typed;
        }
        QTest::qWait(100); // anything more would have arrived by now
        int writes = 0;
        EXPECT_EQ(AllReceived(sim, &writes), sent) << c.typed;
        EXPECT_EQ(writes, sent.isEmpty() ? 0 : 1) << c.typed;

        // A new line, the text and the key, in green; the entry line is
        // empty and the send key was not typed into it.
        const QString echoed = c.echoed ? QString::fromUtf8(c.echoed) : typed;
        const QString echo = QStringLiteral("\n") + echoed + keyChar;
        if (*c.reply) {
            EXPECT_TRUE(WaitForTerminalEnding(QString::fromUtf8(c.reply))) << c.typed;
        }
        const QTextDocument& doc = *win.TesterTermField()->document();
        EXPECT_EQ(doc.toPlainText(), echo + QString::fromUtf8(c.reply)) << c.typed;
        EXPECT_EQ(TextIn(doc, kGreen), echoed + (keyChar == QLatin1String(";") ? keyChar : QString())) << c.typed;
        EXPECT_EQ(TextIn(doc, kBlack), QString::fromUtf8(c.reply)) << c.typed;
        EXPECT_TRUE(win.TesterField()->text().isEmpty()) << c.typed;
    }
}

TEST_P(OverEachLink, RepliesAreShownInBlackWithControlCharactersEscaped)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    Window1& win = Open(sim, GetParam());
    // One exchange first, so the simulator knows the connection.
    win.DataIO1()->Write(QStringLiteral(";"));
    ASSERT_TRUE(WaitForTerminalEnding(QStringLiteral(";")));
    sim.inject(QByteArray("^XX1;\r\n\x00\x7F", 9), GetParam());
    ASSERT_TRUE(WaitForTerminalEnding(QStringLiteral("^XX1;\\x0D\\x0A\\x00\\x7F")));
    EXPECT_EQ(TextIn(*win.TesterTermField()->document(), kBlack), ";^XX1;\\x0D\\x0A\\x00\\x7F");
}

INSTANTIATE_TEST_SUITE_P(Links, OverEachLink, testing::Values(Channel::Pty, Channel::Tcp),
                         [](const testing::TestParamInfo<Channel>& info) { return ChannelName(info.param); });

TEST_F(TesterTab, EchoGoesAtTheEndAndLeavesTheUsersSelectionAlone)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    Window1& win = Open(sim, Channel::Pty);
    platform::TextArea* term = win.TesterTermField();
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("reply %1").arg(i);
    const QString before = lines.join(QLatin1Char('\n'));
    term->setPlainText(before);
    // The user selects "reply 3" and looks at the top.
    QTextCursor selection(term->document());
    selection.setPosition(before.indexOf(QLatin1String("reply 3\n")));
    selection.setPosition(before.indexOf(QLatin1String("reply 3\n")) + 7, QTextCursor::KeepAnchor);
    term->setTextCursor(selection);
    term->verticalScrollBar()->setValue(0);

    win.mCommandMacroCommandText = QStringList(16, QString());
    win.mCommandMacroCommandText[0] = QStringLiteral("^sn;");
    win.TesterField()->setFocus();
    QTest::keyClicks(win.TesterField(), QStringLiteral("^rv"));
    QTest::keyClick(win.TesterField(), Qt::Key_Semicolon);
    win.ProcessCommandMacro(0);
    ASSERT_TRUE(sim.waitForReceived("^rv;^sn;"));

    const QString text = term->toPlainText();
    EXPECT_TRUE(text.startsWith(before + QStringLiteral("\n^rv;"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n^sn;"))) << text.toStdString();
    EXPECT_EQ(term->textCursor().selectedText(), "reply 3");
    EXPECT_EQ(TextIn(*term->document(), kGreen), "^rv;^sn;");
    EXPECT_EQ(term->verticalScrollBar()->value(), term->verticalScrollBar()->maximum());
    EXPECT_GT(term->verticalScrollBar()->maximum(), 0);
}

TEST_F(TesterTab, ClearEmptiesTheTerminalToItsTopAndKeepsTheEntryLine)
{
    Window1 win;
    win.show();
    platform::TextArea* term = win.TesterTermField();
    term->setPlainText(QString(QStringLiteral("line\n")).repeated(80));
    term->verticalScrollBar()->setValue(term->verticalScrollBar()->maximum());
    win.TesterField()->setText(QStringLiteral("^rv"));
    win.ClearButton()->click();
    EXPECT_TRUE(term->toPlainText().isEmpty());
    EXPECT_EQ(term->verticalScrollBar()->value(), 0);
    EXPECT_EQ(win.TesterField()->text(), "^rv");
}

namespace {

enum class Area { Log, Terminal };

struct ClipCase {
    const char* name;
    Area area;
    bool selectBeta;     // "beta" selected, else the caret at the start
    const char* menu;    // right click and this choice ("" dismisses); nullptr: a key
    Qt::Key key;         // with Ctrl
    const char* textAfter;
    const char* clipboardAfter;
    const char* selectedAfter;
};

} // namespace

TEST_F(TesterTab, ClipboardCommandsOfTheLogAndTheTerminal)
{
    const char* const text = "alpha\nbeta\ngamma";
    const ClipCase cases[] = {
        {"log: menu, nothing selected", Area::Log, false, "Copy", Qt::Key_unknown, text, "old", ""},
        {"log: menu Copy", Area::Log, true, "Copy", Qt::Key_unknown, text, "beta", "beta"},
        {"log: menu Cut", Area::Log, true, "Cut", Qt::Key_unknown, "alpha\n\ngamma", "beta", ""},
        {"log: menu Delete", Area::Log, true, "Delete", Qt::Key_unknown, "alpha\n\ngamma", "old", ""},
        {"log: menu dismissed", Area::Log, true, "", Qt::Key_unknown, text, "old", "beta"},
        {"log: Ctrl-C", Area::Log, true, nullptr, Qt::Key_C, text, "beta", "beta"},
        {"log: Ctrl-X", Area::Log, true, nullptr, Qt::Key_X, "alpha\n\ngamma", "beta", ""},
        {"log: Ctrl-X, nothing selected", Area::Log, false, nullptr, Qt::Key_X, text, "old", ""},
        {"log: Ctrl-A with a selection", Area::Log, true, nullptr, Qt::Key_A, text, "old", "alpha\u2029beta\u2029gamma"},
        {"terminal: menu Cut", Area::Terminal, true, "Cut", Qt::Key_unknown, "alpha\n\ngamma", "beta", ""},
        {"terminal: menu Delete", Area::Terminal, true, "Delete", Qt::Key_unknown, "alpha\n\ngamma", "old", ""},
        {"terminal: Ctrl-A, nothing selected", Area::Terminal, false, nullptr, Qt::Key_A, text, "old",
         "alpha\u2029beta\u2029gamma"},
        {"terminal: Ctrl-X", Area::Terminal, true, nullptr, Qt::Key_X, "alpha\n\ngamma", "beta", ""},
        {"terminal: Ctrl-C, nothing selected", Area::Terminal, false, nullptr, Qt::Key_C, text, "old", ""},
    };
    Window1 win;
    win.show();
    win.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win));
    platform::ScriptedPrompts& prompts = testsupport::Prompts();
    for (const ClipCase& c : cases) {
        win.TabPanel1()->SetValue(c.area == Area::Log ? 1 : 4);
        platform::TextArea* area = c.area == Area::Log ? win.StatusField() : win.TesterTermField();
        area->setPlainText(QString::fromUtf8(text));
        QTextCursor cursor(area->document());
        if (c.selectBeta) {
            cursor.setPosition(6);
            cursor.setPosition(10, QTextCursor::KeepAnchor);
        }
        area->setTextCursor(cursor);
        area->setFocus();
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        if (c.menu) {
            const size_t menus = prompts.Menus().size();
            prompts.QueueMenuChoice(QString::fromUtf8(c.menu));
            QTest::mouseClick(area->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
            ASSERT_EQ(prompts.Menus().size(), menus + 1) << c.name;
            const auto& items = prompts.Menus().back();
            ASSERT_EQ(items.size(), 3u) << c.name;
            const char* const names[] = {"Copy", "Cut", "Delete"};
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(items[size_t(i)].text, names[i]) << c.name;
                EXPECT_EQ(items[size_t(i)].enabled, c.selectBeta) << c.name;
            }
        } else {
            QTest::keyClick(area, c.key, Qt::ControlModifier);
        }
        EXPECT_EQ(area->toPlainText(), QString::fromUtf8(c.textAfter)) << c.name;
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.clipboardAfter)) << c.name;
        EXPECT_EQ(area->textCursor().selectedText(), QString::fromUtf8(c.selectedAfter)) << c.name;
    }

    // A plain click is the area's own: no menu.
    const size_t menus = prompts.Menus().size();
    QTest::mouseClick(win.TesterTermField()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(prompts.Menus().size(), menus);
}

TEST_F(TesterTab, ActivityLogKeepsItsCaretAfterTheLastLine)
{
    Window1 win;
    platform::TextArea* log = win.StatusField();
    log->setPlainText(QStringLiteral("first\nsecond"));
    QTextCursor start(log->document());
    start.setPosition(0);
    log->setTextCursor(start);
    QTextCursor end(log->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("\nthird"));
    EXPECT_EQ(log->textCursor().position(), log->toPlainText().size());
}
