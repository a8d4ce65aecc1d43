/*
 * Checks what happens to received bytes on their two ways: escaped and appended to the terminal
 * document, or joined in a buffer and parsed into the operate state. Each test builds its own
 * document, or its own buffer and state, so they can run in any order.
 */
#include "operate/ReceiveEvents.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Bytes 0x20 to 0x7E pass unchanged; those outside become a backslash, x and two upper-case hex
// digits.
TEST(ReceiveEvents, TerminalShowsControlBytesEscapedInTwoDigits)
{
    struct Case { QByteArray bytes; const char* shown; };
    const Case cases[] = {
        {"^RV01.60;\r\n", "^RV01.60;\\x0D\\x0A"},
        {QByteArray(1, '\0'), "\\x00"},
        // Two digits always: a line feed before a "3" is not 0xA3.
        {"\n3", "\\x0A3"},
        {"\x1f \x7e\x7f", "\\x1F ~\\x7F"},
        {"\xc8\xff", "\\xC8\\xFF"},
        {"a\\x41", "a\\x41"},   // a received backslash is shown as it came
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QString::fromLatin1(c.shown), Operate::EscapeForTerminal(c.bytes)) << c.shown;
}

TEST(ReceiveEvents, ReplyAppendedInTheTerminalsColourWithoutLineBreak)
{
    QTextDocument term;
    QTextCursor echo(&term);
    QTextCharFormat green;
    green.setForeground(QColor(0, 136, 0));
    echo.insertText("^rv;", green);

    Operate::AppendTesterReply(term, "^RV01.60;\r\n");
    EXPECT_EQ(QString("^rv;^RV01.60;\\x0D\\x0A"), term.toPlainText());

    // A cursor's charFormat describes the character before it: the echo fills positions 0 to 3, so
    // position 6 reads the reply's "R".
    QTextCursor at(&term);
    at.setPosition(6); // inside the reply
    EXPECT_FALSE(at.charFormat().hasProperty(QTextFormat::ForegroundBrush)) << "not the echo's green";
}

TEST(ReceiveEvents, TerminalTrimsItsOldestTextKeepingTheNewest)
{
    struct Case { int before; int after; };
    // Up to the limit nothing goes; one past it the newest 16000 remain.
    const Case cases[] = {
        {100, 100},
        {Operate::kTerminalTrimAbove, Operate::kTerminalTrimAbove},
        {Operate::kTerminalTrimAbove + 1, Operate::kTerminalKeep},
        {50000, Operate::kTerminalKeep},
    };
    for (const Case& c : cases) {
        QTextDocument term;
        // Old text 'o', then newest text 'n' that must survive.
        const int newest = std::min(c.before, 1000);
        term.setPlainText(QString(c.before - newest, u'o') + QString(newest, u'n'));
        Operate::AppendTesterReply(term, "R;");
        const QString text = term.toPlainText();
        // The 2 is the length of "R;": the limit is measured before the reply is added, so text
        // exactly at it stays whole and ends two characters longer.
        EXPECT_EQ(c.after + 2, text.size()) << c.before;
        EXPECT_TRUE(text.endsWith(QString(newest, u'n') + "R;")) << c.before;
    }
}

TEST(ReceiveEvents, PollRepliesJoinedAcrossReads)
{
    Operate::State state;
    QByteArray buffer;
    // False means no display reply has completed yet, though the antenna reply is already stored.
    EXPECT_FALSE(Operate::TakePollReplies(buffer, state, "^AN2;^D"));
    EXPECT_EQ(QByteArray("^D"), buffer);
    EXPECT_TRUE(Operate::TakePollReplies(buffer, state, "Sok;"));
    EXPECT_EQ(2, state.m_currentAntenna);
    EXPECT_EQ(QString("ok"), state.m_currentDisplay);
    EXPECT_TRUE(buffer.isEmpty());
}

} // namespace
