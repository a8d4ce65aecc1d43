#include "operate/ReceiveEvents.h"

#include "operate/ReplyParser.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace Operate {

bool TakePollReplies(QByteArray& m_VLAdata, State& state, const QByteArray& bytes)
{
    m_VLAdata += bytes;
    return processVLAdata(m_VLAdata, state);
}

QString EscapeForTerminal(const QByteArray& bytes)
{
    QString shown;
    shown.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte <= 126)
            shown += QLatin1Char(char(byte));
        else // always two digits: "\\xA" before a "3" would read as 0xA3
            shown += QStringLiteral("\\x") + QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return shown;
}

namespace {
// Characters of the text, without the document's closing paragraph mark.
int TextLength(const QTextDocument& doc)
{
    return doc.characterCount() - 1;
}
} // namespace

void TrimTerminal(QTextDocument& terminal)
{
    const int length = TextLength(terminal);
    if (length <= kTerminalTrimAbove)
        return;
    QTextCursor cursor(&terminal);
    cursor.movePosition(QTextCursor::Start);
    cursor.setPosition(length - kTerminalKeep, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void AppendTesterReply(QTextDocument& terminal, const QByteArray& bytes)
{
    TrimTerminal(terminal);
    QTextCursor cursor(&terminal);
    cursor.movePosition(QTextCursor::End);
    // No colour of its own: the terminal's text colour, which reads on the
    // terminal's background whatever the palette.
    cursor.insertText(EscapeForTerminal(bytes), QTextCharFormat());
}

} // namespace Operate
