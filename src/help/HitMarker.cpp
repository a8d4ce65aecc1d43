#include "help/HitMarker.h"

#include "help/HelpPageText.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace help {

HitMarker::HitMarker(QTextDocument* document)
    : QObject(document)
    , m_document(document)
{
    m_mark.setFontWeight(QFont::Bold);
    // The mark is yellow on every palette: the words on it are dark.
    m_mark.setBackground(QColor(0xFF, 0xFF, 0x66));
    m_mark.setForeground(QColor(Qt::black));
    m_mark.setFontCapitalization(QFont::AllUppercase);
    // Told of a page as it goes in, before its layout: the marks are laid
    // out with it, not after it.
    connect(document, &QTextDocument::contentsChange, this, &HitMarker::changed);
}

void HitMarker::SetTerm(const QString& term)
{
    m_term = FoldBlanks(term);
    m_hit = QStringMatcher(m_term, Qt::CaseInsensitive);
}

void HitMarker::changed()
{
    if (m_term.isEmpty())
        return;
    for (const auto& [number, stretches] : findHits()) {
        const QTextBlock block = m_document->findBlockByNumber(number);
        QList<QTextLayout::FormatRange> marks;
        marks.reserve(qsizetype(stretches.size()));
        for (const auto& [start, length] : stretches)
            marks.append({start, length, m_mark});
        block.layout()->setFormats(marks);
        // Within the change the document is telling: its layout, which
        // comes next, takes these blocks in.
        m_document->markContentsDirty(block.position(), block.length());
    }
}

HitMarker::BlockHits HitMarker::findHits() const
{
    const QTextDocument* doc = m_document;
    // The folded text, and for each of its characters the document's
    // stretch it stands for: a blank for a run of white space stands for
    // the whole run, one put between two blocks for none.
    QString folded;
    std::vector<int> from;
    std::vector<int> to;
    const int chars = doc->characterCount();
    folded.reserve(chars);
    from.reserve(size_t(chars));
    to.reserve(size_t(chars));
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
    // Each hit over the blocks it runs through; hits come in order, so a
    // block's stretches are added to the last block's entry or a new one.
    BlockHits hits;
    const auto mark = [&](int start, int end) {
        for (QTextBlock block = doc->findBlock(start); block.isValid() && block.position() < end;
             block = block.next()) {
            const int position = block.position();
            const int first = std::max(start, position) - position;
            const int last = std::min(end, position + block.length() - 1) - position;
            if (last <= first)
                continue;
            const int number = block.blockNumber();
            if (hits.empty() || hits.back().first != number)
                hits.push_back({number, {}});
            hits.back().second.emplace_back(first, last - first);
        }
    };
    for (qsizetype at = m_hit.indexIn(folded, 0); at >= 0; at = m_hit.indexIn(folded, at + m_term.size()))
        mark(from[size_t(at)], to[size_t(at + m_term.size() - 1)]);
    return hits;
}

} // namespace help
