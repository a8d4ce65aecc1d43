#pragma once
// What the main window's data-available handlers do with arriving bytes, by
// the tab shown: on the Operate tab they feed the poll's reply parser, on the
// Command Tester tab they show the raw reply in the terminal; on every other
// tab the bytes stay in the port for the tools' request/reply loops.

#include "operate/OperateState.h"

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace Operate {

// Appends the bytes read to the poll reply buffer and parses it; returns
// true when a display reply closed a batch (the poll may send the next one).
bool TakePollReplies(QByteArray& m_VLAdata, State& state, const QByteArray& bytes);

// Bytes as the Command Tester's terminal shows them, the replies and the
// echo of what was sent alike: bytes 32..126 unchanged, every other byte
// as "\x" and its value in two upper-case hex digits (CR LF -> "\x0D\x0A",
// 0 -> "\x00", 200 -> "\xC8"), so that a line feed before a "3" is not
// read as 0xA3.
QString EscapeForTerminal(const QByteArray& bytes);

// The terminal keeps at most this many characters before an append; past
// that, the oldest text is cut so that the newest kTerminalKeep remain.
inline constexpr int kTerminalTrimAbove = 32000;
inline constexpr int kTerminalKeep = 16000;

// Cuts the oldest text of the terminal when it has grown past
// kTerminalTrimAbove characters, keeping the newest kTerminalKeep.
void TrimTerminal(QTextDocument& terminal);

// Shows a reply in the command tester's terminal: trims, then appends the
// escaped bytes at the end in the terminal's own text colour (echoed
// commands are green), with no line break of its own.
void AppendTesterReply(QTextDocument& terminal, const QByteArray& bytes);

} // namespace Operate
