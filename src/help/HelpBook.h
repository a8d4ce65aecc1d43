#pragma once
// The help book's two XML files read for the help window's lists, without
// widgets: the rows of the contents tree one level at a time, the path of
// titles down to a page, the index entries and its look-up by a typed
// beginning, the search over the contents' pages, and the page references
// (`TopicSource`) the rows carry. Queries bind their values as XPath
// variables.

#include <QString>
#include <QStringList>

#include <pugixml.hpp>

#include <functional>
#include <vector>

namespace help {

class PageTexts;

// --- page references -----------------------------------------------------

enum class TopicKind { Anchor, External, Script, Path };

// Tested in this order, case ignored: "#" first; "://" anywhere or a
// leading "mailto:", with no blank; "CVScript:" anywhere; anything else is
// a page path relative to the help folder.
TopicKind KindOf(const QString& source);

// The file a page path names under `helpFolder` ("%20" a blank, "%26" an
// "&", nothing else decoded, "/" between the names); empty when the path
// leads out of the folder (an absolute path or a ".." name). Whether the
// file exists is the caller's question.
QString PageFileOf(const QString& helpFolder, const QString& source);

// --- contents ("cvtoc.xml") -----------------------------------------------

struct TocRow {
    bool chapter = false;
    QString name;        // the title shown
    QString step;        // its place among its parent's children, e.g. "page[3]"
    QString source;      // pages only
    pugi::xml_node node; // chapters only: the element whose children it opens
};

// The "chapter" and "page" elements directly under `parent` (names
// compared without regard to case), in document order; chapters and pages
// are numbered apart and other nodes are skipped. A row names its place
// under its parent only, so a row costs the same at any depth; its parent
// row knows the rest of the way.
std::vector<TocRow> TocChildren(pugi::xml_node parent);

// Deeper than any real book: a contents file whose chapters nest deeper
// is refused.
inline constexpr int kChapterDepthLimit = 64;

// The most rows the contents or the index lists: each row costs the list
// about a kilobyte and its share of every look-up, so a book file within
// its size limit may still hold more entries than the window can carry.
inline constexpr int kBookRowLimit = 50000;

struct ContentsSize {
    int depth = 0; // how deep the chapters nest (a chapter at the top level is 1)
    int rows = 0;  // the chapters and pages the contents tree can list
};

// The size of `toc`, counted only as far as the contents tree would open
// it (chapters in chapters), each figure at most up to its limit + 1, in
// time linear in the file.
ContentsSize SizeOfContents(const pugi::xml_document& toc, int depthLimit, int rowLimit);

// The topics the index lists, counted up to `limit` + 1.
int IndexTopicCount(const pugi::xml_document& index, int limit);

// The titles from the top level down to the first "page" element whose
// "source" equals `source` exactly: its chapters' titles and its own. The
// walk up stops at the root element whatever its name. Empty when no page
// has that source.
QStringList TitlePathOf(const pugi::xml_document& toc, const QString& source);

// --- index ("cvindex.xml") --------------------------------------------------

struct IndexRow {
    QString name;
    QString position; // "helpindex/topic[n]"
    QString source;
};

// The "topic" children of the root (case ignored), in file order.
std::vector<IndexRow> IndexTopics(const pugi::xml_document& index);

// The first row whose title begins with `typed` (case ignored); -1 when
// none does or there are no rows. An empty text gives row 0.
int IndexLookup(const QStringList& titles, const QString& typed);

// --- search -------------------------------------------------------------------

struct SearchHit {
    QString name;
    QString source;
    QString term;
};

// The pages of the contents ("page" elements, lower case, at any depth,
// in document order) whose "name", "key" or "desc" holds `term` (case
// ignored, runs of blanks folded as in the page text), or else, with
// `fullText`, whose page text `pageHolds`.
std::vector<SearchHit> SearchBook(const pugi::xml_document& toc, const QString& term, bool fullText,
                                  const std::function<bool(const QString& source)>& pageHolds);

// Whether the page that the page path `source` names under `helpFolder`
// holds `term` in its plain text (case ignored, blanks folded). False for anchors,
// addresses, scripts and pages that cannot be read.
bool PageHoldsTerm(const QString& helpFolder, const QString& source, const QString& term);
// The same with the page texts kept in `texts` from one search to the next.
bool PageHoldsTerm(const QString& helpFolder, const QString& source, const QString& term, PageTexts& texts);

// The plain text the search looks into for the page path `source` under
// `helpFolder`, through `texts`; null for anchors, addresses, scripts and
// pages that cannot be read.
QString SearchedText(const QString& helpFolder, const QString& source, PageTexts& texts);

// The "source" of every page the search looks at, in its order, each
// once.
QStringList SearchedSources(const pugi::xml_document& toc);

} // namespace help
