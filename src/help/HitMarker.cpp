#include "help/HitMarker.h"

#include "help/HelpPageText.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace help {

HitMarker::HitMarker(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
    m_mark.setFontWeight(QFont::Bold);
    m_mark.setBackground(QColor(0xFF, 0xFF, 0x66));
    m_mark.setFontCapitalization(QFont::AllUppercase);
}

void HitMarker::SetTerm(const QString& term)
{
    m_term = FoldBlanks(term);
    m_hit = QStringMatcher(m_term, Qt::CaseInsensitive);
    m_foundChars = -1;
    m_foundBlocks = -1;
    m_hits.clear();
}

void HitMarker::highlightBlock(const QString&)
{
    if (m_term.isEmpty())
        return;
    // Found once for the whole document, at its first block: a hit may
    // begin in one block and end in another. A document changed since
    // (a page loaded in its place) is searched again.
    if (document()->characterCount() != m_foundChars || document()->blockCount() != m_foundBlocks)
        findHits();
    const auto hits = m_hits.constFind(currentBlock().blockNumber());
    if (hits == m_hits.constEnd())
        return;
    for (const auto& [start, length] : *hits)
        setFormat(start, length, m_mark);
}

void HitMarker::findHits()
{
    QTextDocument* doc = document();
    m_foundChars = doc->characterCount();
    m_foundBlocks = doc->blockCount();
    m_hits.clear();
    // The folded text, and for each of its characters the document's
    // stretch it stands for: a blank for a run of white space stands for
    // the whole run, one put between two blocks for none.
    QString folded;
    std::vector<int> from;
    std::vector<int> to;
    folded.reserve(m_foundChars);
    from.reserve(size_t(m_foundChars));
    to.reserve(size_t(m_foundChars));
    const auto blank = [&](int start, int end) {
        if (!folded.isEmpty() && folded.back() == QLatin1Char(' ')) {
            to.back() = std::max(to.back(), end);
            return;
        }
        folded += QLatin1Char(' ');
        from.push_back(start);
        to.push_back(end);
    };
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // Paragraphs, list items and table cells stand apart: a blank
        // between them, as the search has one for the tag between them.
        // A block's position is looked up in the document's tree: once a
        // block, not once a character.
        const int position = block.position();
        blank(position, position);
        const QString text = block.text();
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const int at = position + i;
            // A picture stands where its tag did.
            if (c.isSpace() || c == QChar::ObjectReplacementCharacter) {
                blank(at, at + 1);
                continue;
            }
            folded += c;
            from.push_back(at);
            to.push_back(at + 1);
        }
    }
    for (qsizetype at = m_hit.indexIn(folded, 0); at >= 0; at = m_hit.indexIn(folded, at + m_term.size()))
        mark(from[size_t(at)], to[size_t(at + m_term.size() - 1)]);
}

void HitMarker::mark(int from, int to)
{
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        const int start = std::max(from, block.position()) - block.position();
        const int end = std::min(to, block.position() + block.length() - 1) - block.position();
        if (end > start)
            m_hits[block.blockNumber()].emplace_back(start, end - start);
    }
}

} // namespace help
