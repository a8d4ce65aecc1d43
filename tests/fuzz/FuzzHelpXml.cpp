// The help book's contents and index files on arbitrary XML: the contents
// tree opened level by level to the bottom, every page's title path, the
// index and its look-ups, and the search, without a crash. Rows are
// numbered in order within their level.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "help/HelpBook.h"

#include <pugixml.hpp>

using fuzzsupport::Check;

namespace {

// Opens every chapter below `parent`, at most `budget` rows in all.
void Walk(const pugi::xml_document& toc, pugi::xml_node parent, int& budget)
{
    for (const help::TocRow& row : help::TocChildren(parent)) {
        if (--budget < 0)
            return;
        Check(row.step.startsWith(row.chapter ? QLatin1String("chapter[") : QLatin1String("page[")));
        if (row.chapter) {
            Walk(toc, row.node, budget);
        } else {
            help::KindOf(row.source);
            help::TitlePathOf(toc, row.source);
        }
    }
}

} // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(data, size))
        return 0;
    int budget = 2000;
    Walk(doc, doc.document_element(), budget);
    const help::ContentsSize contents = help::SizeOfContents(doc, help::kChapterDepthLimit, help::kBookRowLimit);
    Check(contents.depth <= help::kChapterDepthLimit + 1 && contents.rows <= help::kBookRowLimit + 1);
    Check(help::IndexTopicCount(doc, 3) <= 4);

    const std::vector<help::IndexRow> topics = help::IndexTopics(doc);
    QStringList titles;
    for (const help::IndexRow& row : topics)
        titles << row.name;
    for (const QString& typed : {QString(), QStringLiteral("a"), QStringLiteral("Op")}) {
        const int found = help::IndexLookup(titles, typed);
        Check(found >= -1 && found < int(titles.size()));
        if (found >= 0 && !typed.isEmpty())
            Check(titles[found].startsWith(typed, Qt::CaseInsensitive));
    }
    int asked = 0;
    help::SearchBook(doc, QStringLiteral("a"), true, [&asked](const QString&) { return ++asked % 2 == 0; });
    return 0;
}
