#pragma once
// Marks a search's hits in the text a page view shows: bold upper case on
// light yellow. Drawn over the laid-out text rather than written into the
// page as markup: the text browser spends more on thousands of extra
// elements than on the rest of a large page.
//
// The hits are found in the text of the whole page as the search folds a
// page's text (HelpPageText.h): every run of white space and no-break
// spaces is one blank, and paragraphs, table cells and pictures stand
// apart by one. So a phrase the search found across a line end, a tag or
// a no-break space is marked on the page, from one paragraph into the
// next too; a word split by a change of format ("Tu<b>ne</b>") is marked
// as the page shows it.

#include <QHash>
#include <QString>
#include <QStringMatcher>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <utility>
#include <vector>

namespace help {

class HitMarker : public QSyntaxHighlighter {
public:
    explicit HitMarker(QTextDocument* document);

    // The term marked in the text shown next; empty: none.
    void SetTerm(const QString& term);

protected:
    void highlightBlock(const QString& text) override;

private:
    // Finds every hit of the document as it is now.
    void findHits();
    // Records the hit that runs over the document's positions [from, to).
    void mark(int from, int to);

    QString m_term; // blanks folded
    QStringMatcher m_hit;
    QTextCharFormat m_mark;
    // The document the hits were found in, by its size; -1: not yet.
    int m_foundChars = -1;
    int m_foundBlocks = -1;
    // Each block's marked stretches (start in the block, length).
    QHash<int, std::vector<std::pair<int, int>>> m_hits;
};

} // namespace help
