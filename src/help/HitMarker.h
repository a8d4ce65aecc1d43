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

#include <QObject>
#include <QString>
#include <QStringMatcher>
#include <QTextCharFormat>

#include <utility>
#include <vector>

class QTextDocument;

namespace help {

// The marks go straight onto the blocks' layouts as the document takes a
// page in, before it lays the page out: a page without hits costs nothing,
// and one with hits only its marked blocks (a highlighter would go over
// every character of every block of every page).
class HitMarker : public QObject {
public:
    explicit HitMarker(QTextDocument* document);

    // The term marked in the text shown next; empty: none.
    void SetTerm(const QString& term);

private:
    // The document's text changed (a page went in): its hits are found
    // and marked.
    void changed();
    // Each block's hits: its number and its marked stretches (start in the
    // block, length), in order of the blocks.
    using BlockHits = std::vector<std::pair<int, std::vector<std::pair<int, int>>>>;
    // Finds every hit of the document as it is now.
    BlockHits findHits() const;

    QTextDocument* m_document;
    QString m_term; // blanks folded
    QStringMatcher m_hit;
    QTextCharFormat m_mark;
};

} // namespace help
