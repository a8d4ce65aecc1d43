/*
 * Turns a help book's contents and index documents into rows, title paths and search hits, and
 * maps a page's source to a file in the help folder. Contents are listed one level at a time,
 * while the size and count functions measure a document against limits and stop early. A search
 * tests page attributes first and asks a callback about the page text; PageHoldsTerm can answer
 * it, going through KindOf and PageFileOf to reach the file. No state is kept between calls: the
 * page text cache belongs to the caller.
 */
#include "help/HelpBook.h"

#include "help/HelpPageText.h"

#include <QDir>
#include <QSet>
#include <QFileInfo>

#include <algorithm>

namespace help {
namespace {

// A missing attribute reads as an empty string, the same as one that is present but empty.
QString attr(pugi::xml_node node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

bool named(pugi::xml_node node, const char* name)
{
    return node.type() == pugi::node_element &&
           QString::fromUtf8(node.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The first "page" element whose source is `source`, found with the value
// bound as a variable, so that any character in a file name is safe.
pugi::xml_node pageBySource(const pugi::xml_document& toc, const QString& source)
{
    pugi::xpath_variable_set vars;
    vars.add("source", pugi::xpath_type_string);
    const QByteArray utf8 = source.toUtf8();
    vars.set("source", utf8.constData());
    const pugi::xpath_query query("//page[@source = $source]", &vars);
    return query.evaluate_node(toc).node();
}

} // namespace

// The order of the tests decides. A source with both "://" and "CVScript:" and no blank is
// External, while a blank rules External out and leaves it to the later tests.
TopicKind KindOf(const QString& source)
{
    if (source.startsWith(QLatin1Char('#')))
        return TopicKind::Anchor;
    if ((source.contains(QLatin1String("://")) || source.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) &&
        !source.contains(QLatin1Char(' ')))
        return TopicKind::External;
    if (source.contains(QLatin1String("CVScript:"), Qt::CaseInsensitive))
        return TopicKind::Script;
    return TopicKind::Path;
}

// An empty result means that the source names no usable page file. Only the two escapes below are
// decoded; any others stay in the name as written.
QString PageFileOf(const QString& helpFolder, const QString& source)
{
    QString path = source;
    path.replace(QLatin1String("%20"), QLatin1String(" "));
    path.replace(QLatin1String("%26"), QLatin1String("&"));
    // The checks come after the decoding, so they see the path in the form that is returned.
    if (helpFolder.isEmpty() || path.startsWith(QLatin1Char('/')))
        return {};
    if (path.contains(QChar(0)))
        return {};
    // Only a whole segment of two dots is refused: "a/../b.htm" gives nothing, while "a..b.htm"
    // passes.
    for (const QStringView name : QStringView(path).tokenize(QLatin1Char('/')))
        if (name == QLatin1String(".."))
            return {};
    return helpFolder + QLatin1Char('/') + path;
}

// Lists direct children only. A chapter row carries its node, so its own children can be listed by
// a further call.
std::vector<TocRow> TocChildren(pugi::xml_node parent)
{
    std::vector<TocRow> rows;
    int chapters = 0;
    int pages = 0;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        TocRow row;
        if (named(child, "chapter")) {
            row.chapter = true;
            // Chapters and pages are counted apart and from 1, as XPath positions are. Chapter,
            // page, chapter gives chapter[1], page[1], chapter[2].
            row.step = QStringLiteral("chapter[%1]").arg(++chapters);
            row.node = child;
        } else if (named(child, "page")) {
            row.step = QStringLiteral("page[%1]").arg(++pages);
            row.source = attr(child, "source");
        } else {
            continue;
        }
        row.name = attr(child, "name");
        rows.push_back(std::move(row));
    }
    return rows;
}

// Passing a limit ends the walk at once, with that figure one above the limit: a rowLimit of 500
// returns 501 rows. The other figure then covers only the part walked so far. An empty document
// gives zeros.
ContentsSize SizeOfContents(const pugi::xml_document& toc, int depthLimit, int rowLimit)
{
    // A walk without recursion: the file may nest deeper than a stack.
    const pugi::xml_node root = toc.document_element();
    ContentsSize size;
    int depth = 0;
    pugi::xml_node node = root.first_child();
    while (node) {
        const bool chapter = named(node, "chapter");
        if (chapter || named(node, "page")) {
            if (++size.rows > rowLimit)
                return size;
        }
        if (chapter) {
            // Only chapters add depth, so a page inside two nested chapters leaves it at 2.
            size.depth = std::max(size.depth, ++depth);
            if (size.depth > depthLimit)
                return size;
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
            // A chapter without children is never entered, so its level is taken back here; for
            // the others the climb below does it.
            --depth;
        }
        // On to the next sibling, climbing out of chapters that are done.
        while (!node.next_sibling()) {
            node = node.parent();
            if (!node || node == root)
                return size;
            // Only chapters are entered, so each step up leaves exactly one chapter and depth
            // stays in line with the node.
            --depth;
        }
        node = node.next_sibling();
    }
    return size;
}

// Counting stops at one past the limit, so a result above `limit` means too many topics, not how
// many there are.
int IndexTopicCount(const pugi::xml_document& index, int limit)
{
    int n = 0;
    for (pugi::xml_node child : index.document_element().children())
        if (named(child, "topic") && ++n > limit)
            break;
    return n;
}

QStringList TitlePathOf(const pugi::xml_document& toc, const QString& source)
{
    const pugi::xml_node root = toc.document_element();
    QStringList titles;
    // Climbs from the page to the root, putting each name in front, so the list runs from the
    // outermost chapter to the page. The root's name is left out, and an unknown source gives an
    // empty list.
    for (pugi::xml_node node = pageBySource(toc, source); node && node != root; node = node.parent())
        titles.prepend(attr(node, "name"));
    return titles;
}

std::vector<IndexRow> IndexTopics(const pugi::xml_document& index)
{
    std::vector<IndexRow> rows;
    int n = 0;
    // Only topics raise n, so other elements between them do not shift the numbers in the steps.
    for (pugi::xml_node child : index.document_element().children())
        if (named(child, "topic"))
            rows.push_back({attr(child, "name"), QStringLiteral("helpindex/topic[%1]").arg(++n), attr(child, "source")});
    return rows;
}

// The first match in list order wins and the titles need not be sorted; -1 means that none begins
// with the typed text.
int IndexLookup(const QStringList& titles, const QString& typed)
{
    for (int i = 0; i < titles.size(); ++i)
        if (titles[i].startsWith(typed, Qt::CaseInsensitive))
            return i;
    return -1;
}

std::vector<SearchHit> SearchBook(const pugi::xml_document& toc, const QString& term, bool fullText,
                                  const std::function<bool(const QString& source)>& pageHolds)
{
    std::vector<SearchHit> hits;
    // Blanks folded as in the page text, so a phrase reads the same there.
    const QString folded = FoldBlanks(term);
    const auto holds = [&folded](const QString& text) {
        return FoldBlanks(text).contains(folded, Qt::CaseInsensitive);
    };
    for (const pugi::xpath_node& found : toc.select_nodes("//page")) {
        const pugi::xml_node page = found.node();
        const QString name = attr(page, "name");
        const QString source = attr(page, "source");
        const bool inAttributes = holds(name) || holds(attr(page, "key")) || holds(attr(page, "desc"));
        // The callback comes last, so page text is looked up only when the attributes do not match
        // and full text is wanted. An empty callback counts as no match.
        if (inAttributes || (fullText && pageHolds && pageHolds(source)))
            hits.push_back({name, source, term});
    }
    return hits;
}

bool PageHoldsTerm(const QString& helpFolder, const QString& source, const QString& term)
{
    // This cache lasts for one call. To test many pages, pass one PageTexts to the overload below.
    PageTexts once;
    return PageHoldsTerm(helpFolder, source, term, once);
}

bool PageHoldsTerm(const QString& helpFolder, const QString& source, const QString& term, PageTexts& texts)
{
    return TextHolds(SearchedText(helpFolder, source, texts), term);
}

QString SearchedText(const QString& helpFolder, const QString& source, PageTexts& texts)
{
    // Anchors, external addresses and scripts have no page file, so they read as empty text.
    if (KindOf(source) != TopicKind::Path)
        return {};
    // A missing file, a folder or anything else but a regular file reads
    // as no text.
    return texts.Text(PageFileOf(helpFolder, source), helpFolder);
}

QStringList SearchedSources(const pugi::xml_document& toc)
{
    QStringList sources;
    // The set only answers whether a source was seen; the list keeps the order of first
    // appearance. SearchBook, by contrast, gives a hit for each matching page element, even when
    // sources repeat.
    QSet<QString> listed;
    for (const pugi::xpath_node& found : toc.select_nodes("//page")) {
        const QString source = attr(found.node(), "source");
        if (!listed.contains(source)) {
            listed.insert(source);
            sources << source;
        }
    }
    return sources;
}

} // namespace help
