#include "help/PageNesting.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <vector>

namespace help {
namespace {

// The element kinds the reader treats apart when it places an element.
enum class Kind : quint8 {
    Other, Table, Tr, Td, Th, Thead, Tbody, Tfoot, Caption, Dl, Dd, Dt, P, Li, Body, Head, Img, Hr, Br, Meta
};
// How the reader shows an element; only "block" and "inline" change where
// later elements go.
enum class Display : quint8 { Inline, Block, Table, None };
// Where a line of the element's text may break: at any blank, only at a
// line end (kept as written), or nowhere (the text browser's layout then
// measures the run again at every letter it adds, which grows with the
// square of its length).
enum class Wrap : quint8 { Normal, Pre, None };

// Whether a line may break at `c` in text wrapped so.
bool breaksLine(QChar c, Wrap wrap)
{
    const char16_t u = c.unicode();
    const bool lineEnd = u == u'\n' || u == u'\r';
    const bool blank = lineEnd || u == u' ' || u == u'\t' || u == u'\f';
    return (wrap == Wrap::Normal && blank) || (wrap == Wrap::Pre && lineEnd);
}

bool isTablePart(Kind k)
{
    return k == Kind::Table || k == Kind::Tr || k == Kind::Td || k == Kind::Th || k == Kind::Thead
           || k == Kind::Tbody || k == Kind::Tfoot || k == Kind::Caption;
}

struct Known {
    Kind kind;
    Display display;
};

// The reader's own table of elements; any other name is an inline element
// of no kind.
const QHash<QString, Known>& knownElements()
{
    static const QHash<QString, Known> table = [] {
        QHash<QString, Known> t;
        for (const char* name : {"a", "address", "b", "big", "cite", "code", "dfn", "em", "font", "html", "i", "kbd",
                                 "nobr", "s", "samp", "small", "span", "strong", "sub", "sup", "tt", "u", "var"})
            t.insert(QLatin1String(name), {Kind::Other, Display::Inline});
        for (const char* name : {"blockquote", "center", "div", "h1", "h2", "h3", "h4", "h5", "h6", "ol", "pre", "ul"})
            t.insert(QLatin1String(name), {Kind::Other, Display::Block});
        for (const char* name : {"link", "script", "style", "title"})
            t.insert(QLatin1String(name), {Kind::Other, Display::None});
        t.insert(QStringLiteral("body"), {Kind::Body, Display::Block});
        t.insert(QStringLiteral("qt"), {Kind::Body, Display::Block});
        t.insert(QStringLiteral("head"), {Kind::Head, Display::None});
        t.insert(QStringLiteral("br"), {Kind::Br, Display::Inline});
        t.insert(QStringLiteral("img"), {Kind::Img, Display::Inline});
        t.insert(QStringLiteral("hr"), {Kind::Hr, Display::Block});
        t.insert(QStringLiteral("meta"), {Kind::Meta, Display::None});
        t.insert(QStringLiteral("caption"), {Kind::Caption, Display::Block});
        t.insert(QStringLiteral("dl"), {Kind::Dl, Display::Block});
        t.insert(QStringLiteral("dd"), {Kind::Dd, Display::Block});
        t.insert(QStringLiteral("dt"), {Kind::Dt, Display::Block});
        t.insert(QStringLiteral("li"), {Kind::Li, Display::Block});
        t.insert(QStringLiteral("p"), {Kind::P, Display::Block});
        t.insert(QStringLiteral("td"), {Kind::Td, Display::Block});
        t.insert(QStringLiteral("th"), {Kind::Th, Display::Block});
        t.insert(QStringLiteral("table"), {Kind::Table, Display::Table});
        t.insert(QStringLiteral("tbody"), {Kind::Tbody, Display::Table});
        t.insert(QStringLiteral("tfoot"), {Kind::Tfoot, Display::Table});
        t.insert(QStringLiteral("thead"), {Kind::Thead, Display::Table});
        t.insert(QStringLiteral("tr"), {Kind::Tr, Display::Table});
        return t;
    }();
    return table;
}

// What a character reference stands for, as far as the tree depends on it.
// A numeric one is decoded: a tag name may be spelled with them, and a
// blank or a line end in a text changes where the reader hangs the next
// element. A named one that stands for a blank is that blank; any other is
// taken as no reference at all (a null answer): the reader then reads "&"
// and the name's letters, which end where the reference would, start with
// no blank and spell no element's name, as no character of the reader's
// table does.
QString referencedCharacter(QStringView name)
{
    if (name.size() > 1 && name.front() == QLatin1Char('#')) {
        QStringView digits = name.mid(1);
        int base = 10;
        if (digits.front().toLower() == QLatin1Char('x')) {
            digits = digits.mid(1);
            base = 16;
        }
        bool ok = false;
        const uint code = digits.toUInt(&ok, base);
        if (!ok)
            return {};
        // 128 to 159 stand for the letters and signs of the Windows
        // Latin-1 page: none is a blank.
        if (code >= 0x80 && code < 0xA0)
            return QString(QChar(0x20AC));
        if (code > 0xFFFF)
            return QString(2, QChar(0xFFFD)); // a pair of surrogates
        return QString(QChar(char16_t(code)));
    }
    static const QHash<QString, QChar> blanks = {{QStringLiteral("nbsp"), QChar(0x00A0)},
                                                 {QStringLiteral("ensp"), QChar(0x2002)},
                                                 {QStringLiteral("emsp"), QChar(0x2003)},
                                                 {QStringLiteral("thinsp"), QChar(0x2009)}};
    const auto blank = blanks.constFind(name.toString());
    return blank == blanks.constEnd() ? QString() : QString(*blank);
}

bool holdsNothing(Kind k)
{
    return k == Kind::Img || k == Kind::Hr || k == Kind::Br || k == Kind::Meta;
}

// An element that may hold others, as placed in the tree. Index 0 is the
// document. The nearest elements of a kind count the element itself.
struct Node {
    int parent = 0;
    int tag = -1; // its name's number (names are numbered as met)
    Kind kind = Kind::Other;
    Display display = Display::Inline;
    int depth = 0;
    int tables = 0;
    int nearestTr = 0;
    int nearestTable = 0;
    int nearestRowHolder = 0; // table, thead, tbody or tfoot
    int nearestDl = 0;
    int nearestBlock = 0;
    int nearestTablePart = 0;
    Wrap wrap = Wrap::Normal;
};

// One of the last two entries of the reader's list of nodes: an element,
// or a run of text (or an element without a name, which the reader treats
// as text).
struct Entry {
    bool root = false;
    bool named = false;  // an element with a name
    int node = 0;        // the open element's node; else 0
    int parent = 0;      // the node it hangs from
    Display display = Display::Inline;
    bool holdsNothing = false;
    int tag = -1;
    // Its text, as far as the reader looks at it.
    int textLength = 0; // up to 3
    QChar firstChar;
    QChar lastChar;
};

class Reader {
public:
    Reader(const QString& html, const PageMeasure& stop)
        : m_text(html)
        , m_len(html.size())
        , m_stop(stop)
    {
        m_nodes.push_back(Node{});
        m_prev.root = true;
    }

    PageMeasure Run()
    {
        while (m_pos < m_len && !m_over) {
            const qsizetype from = m_pos;
            // Every character weighs on the layout by the tables around it:
            // its time doubles with each level.
            const qint64 weight = (qint64(1) << std::min(m_nodes[openNode()].tables, 40)) - 1;
            const QChar c = m_text[m_pos++];
            if (c == QLatin1Char('<')) {
                tag();
            } else if (m_last.named) {
                // Text of an element: nothing the tree depends on. A
                // character reference never swallows a "<".
                const qsizetype next = m_text.indexOf(QLatin1Char('<'), m_pos);
                m_pos = next < 0 ? m_len : next;
                measureText(from, m_pos);
            } else if (c == QLatin1Char('&')) {
                addText(reference());
                measureText(from, m_pos);
            } else {
                addText(QStringView(&c, 1));
                measureText(from, m_pos);
            }
            m_deepest.tableWork += (m_pos - from) * weight;
            checkBounds();
        }
        // A style sheet may keep any text from breaking and show any
        // element inline: all of the text may then be one run.
        if (m_styled)
            m_deepest.unbrokenRun = std::max(m_deepest.unbrokenRun, m_textLength);
        return m_deepest;
    }

private:
    int openNode() const { return m_last.named ? m_last.node : m_last.parent; }

    void checkBounds()
    {
        if (Exceeds(m_deepest, m_stop))
            m_over = true;
    }

    // The text from `from` to `to`, read where a line may break in it. A
    // reference is counted by its letters, as no break. The text of an
    // element never shown (a style sheet, a script, the head) is not laid
    // out.
    void measureText(qsizetype from, qsizetype to)
    {
        const Node& open = m_nodes[openNode()];
        if (open.display == Display::None)
            return;
        const Wrap wrap = open.wrap;
        m_textLength += to - from;
        for (qsizetype i = from; i < to; ++i) {
            if (breaksLine(m_text[i], wrap))
                m_run = 0;
            else if (++m_run > m_deepest.unbrokenRun)
                m_deepest.unbrokenRun = m_run;
        }
    }

    // A tag met: what it adds to the reader's work, and whether it ends
    // the line before it. `tagText` is the tag as written.
    void measureTag(QStringView tagText, int depth, Display display, Kind kind, bool opens)
    {
        m_deepest.elementWork += depth + kTagCost;
        // An element shown as a block (unless its style says otherwise)
        // starts a new line, and costs the layout a box of its own.
        if (display == Display::Block || display == Display::Table || kind == Kind::Br) {
            m_deepest.elementWork += kTagCost;
            if (!tagText.contains(QLatin1String("display"), Qt::CaseInsensitive))
                m_run = 0;
        }
        if (opens && (kind == Kind::Img || tagText.contains(QLatin1String("background"), Qt::CaseInsensitive)))
            ++m_deepest.pictures;
    }

    bool at(QChar c, qsizetype ahead = 0) const { return m_pos + ahead < m_len && m_text[m_pos + ahead] == c; }

    void eatSpace()
    {
        while (m_pos < m_len && m_text[m_pos].isSpace() && m_text[m_pos] != QChar::ParagraphSeparator)
            ++m_pos;
    }

    // A character reference after "&": what it stands for, or "&" with
    // nothing read when it is none.
    QString reference()
    {
        const qsizetype from = m_pos;
        qsizetype length = 0;
        bool broken = false;
        while (m_pos < m_len) {
            const QChar c = m_text[m_pos++];
            if (c.isSpace() || m_pos - from > 9) {
                broken = true;
                break;
            }
            if (c == QLatin1Char(';'))
                break;
            ++length;
        }
        if (!broken && length > 0) {
            QString character = referencedCharacter(QStringView(m_text).mid(from, length));
            if (!character.isNull())
                return character;
        }
        m_pos = from;
        return QStringLiteral("&");
    }

    // A word, in quotes or not, read as the reader reads it. Its text is
    // kept in `word` when given; the answer says whether it has any.
    bool word(QString* word)
    {
        bool any = false;
        const auto add = [&](const QString& s) {
            any = true;
            if (word)
                *word += s;
        };
        const auto addChar = [&](QChar c) {
            any = true;
            if (word)
                *word += c;
        };
        if (at(QLatin1Char('"'))) {
            ++m_pos;
            while (m_pos < m_len) {
                const QChar c = m_text[m_pos++];
                if (c == QLatin1Char('"'))
                    break;
                if (c == QLatin1Char('&'))
                    add(reference());
                else
                    addChar(c);
            }
        } else if (at(QLatin1Char('\''))) {
            ++m_pos;
            while (m_pos < m_len) {
                const QChar c = m_text[m_pos++];
                // A quote after a backslash does not end the word.
                if (c == QLatin1Char('\'') && m_text[m_pos - 2] != QLatin1Char('\\'))
                    break;
                addChar(c);
            }
        } else {
            while (m_pos < m_len) {
                const QChar c = m_text[m_pos++];
                if (c == QLatin1Char('>') || (c == QLatin1Char('/') && at(QLatin1Char('>'))) || c == QLatin1Char('<')
                    || c == QLatin1Char('=') || c.isSpace()) {
                    --m_pos;
                    break;
                }
                if (c == QLatin1Char('&'))
                    add(reference());
                else
                    addChar(c);
            }
        }
        return any;
    }

    void attributes()
    {
        while (m_pos < m_len) {
            eatSpace();
            if (at(QLatin1Char('>')) || at(QLatin1Char('/')))
                break;
            if (!word(nullptr))
                break;
            eatSpace();
            if (at(QLatin1Char('='))) {
                ++m_pos;
                eatSpace();
                word(nullptr);
            }
        }
    }

    int tagNumber(const QString& name)
    {
        const auto it = m_tags.constFind(name);
        if (it != m_tags.constEnd())
            return *it;
        const int n = int(m_tags.size());
        m_tags.insert(name, n);
        m_tagUsed.push_back(false);
        return n;
    }

    void addText(QStringView s)
    {
        if (m_last.named || s.isEmpty())
            return;
        if (m_last.textLength == 0)
            m_last.firstChar = s.front();
        m_last.textLength = int(std::min<qsizetype>(m_last.textLength + s.size(), 3));
        m_last.lastChar = s.back();
    }

    // Whether the entry before the last, or the first of its elements that
    // does not share the last entry's parent, shows inline: a lone blank
    // after it is then text of its own.
    bool siblingInline() const
    {
        if (m_prev.root)
            return true;
        if (m_prev.parent == m_last.parent || m_prev.display != Display::Inline)
            return m_prev.display == Display::Inline;
        int n = m_prev.parent;
        while (n != 0 && m_nodes[n].parent != m_last.parent && m_nodes[n].display == Display::Inline)
            n = m_nodes[n].parent;
        return m_nodes[n].display == Display::Inline;
    }

    // A new entry hanging from `parent`: the reader reuses a last entry of
    // no text (or of one blank after a block), else adds one.
    void newEntry(int parent)
    {
        bool reuse = false;
        if (!m_anyEntry || m_last.named)
            reuse = false;
        else if (m_last.textLength == 0)
            reuse = true;
        else if (m_last.textLength == 1 && m_last.firstChar.isSpace())
            reuse = !siblingInline();
        Display display = Display::Inline; // a new entry's
        if (reuse) {
            display = m_last.display; // kept by the reader from its last use
        } else {
            // Once the entry before the last is an element in every reading
            // of the blanks, the doubt is gone.
            if (m_last.named)
                m_unsure = false;
            m_prev = m_last;
        }
        m_anyEntry = true;
        m_last = Entry{};
        m_last.parent = parent;
        m_last.display = m_nodes[parent].display == Display::None ? Display::None : display;
    }

    bool record(const Node& n)
    {
        if (n.depth > m_deepest.elements)
            m_deepest.elements = n.depth;
        if (n.tables > m_deepest.tables)
            m_deepest.tables = n.tables;
        checkBounds();
        return !m_over;
    }

    // Whether an element of `kind` opened in `open` is a part of a table met
    // outside an open table (a cell or a row outside a row or a table, any
    // table part in a caption or a section, a caption or a section).
    bool strayTablePart(Kind kind, int open) const
    {
        if (!isTablePart(kind) || kind == Kind::Table)
            return false;
        // What a caption or a section holds may be built as a table of its
        // own.
        if (kind == Kind::Caption || kind == Kind::Thead || kind == Kind::Tbody || kind == Kind::Tfoot)
            return true;
        const Node& n = m_nodes[open];
        if (n.nearestTablePart == 0)
            return true;
        const Kind holder = m_nodes[n.nearestTablePart].kind;
        if (holder == Kind::Caption || holder == Kind::Thead || holder == Kind::Tbody || holder == Kind::Tfoot)
            return true;
        if (kind == Kind::Td || kind == Kind::Th)
            return n.nearestTr == 0;
        return n.nearestTable == 0;
    }

    // The tables counted for an element of `kind` opened in `open` beside a
    // table's own: a stray table part counts as a table of its own (the text
    // browser may build it so, and more than once over), and once more when
    // it stands in a table outside its cells, as does a table there.
    int ownTables(Kind kind, int open) const
    {
        if (!isTablePart(kind))
            return 0;
        const Node& n = m_nodes[open];
        const Kind holder = n.nearestTablePart == 0 ? Kind::Other : m_nodes[n.nearestTablePart].kind;
        const bool outsideCells = n.nearestTablePart != 0 && holder != Kind::Td && holder != Kind::Th;
        if (kind == Kind::Table)
            return outsideCells ? 1 : 0;
        if (!strayTablePart(kind, open))
            return 0;
        return outsideCells ? 2 : 1;
    }

    // Adds an element under `parent`; its index. `own`: the tables counted
    // for it beside a table's own.
    int addNode(int parent, int tag, Kind kind, Display display, int own = 0, Wrap wrap = Wrap::Normal)
    {
        const Node& up = m_nodes[parent];
        Node n;
        n.parent = parent;
        n.tag = tag;
        n.kind = kind;
        n.display = display;
        n.depth = up.depth + 1;
        n.tables = up.tables + (kind == Kind::Table ? 1 : 0) + own;
        n.wrap = std::max(up.wrap, wrap);
        const int self = int(m_nodes.size());
        n.nearestTr = kind == Kind::Tr ? self : up.nearestTr;
        n.nearestTable = kind == Kind::Table ? self : up.nearestTable;
        n.nearestRowHolder = (kind == Kind::Table || kind == Kind::Thead || kind == Kind::Tbody || kind == Kind::Tfoot)
                                 ? self
                                 : up.nearestRowHolder;
        n.nearestDl = kind == Kind::Dl ? self : up.nearestDl;
        n.nearestBlock = display == Display::Block ? self : up.nearestBlock;
        n.nearestTablePart = isTablePart(kind) ? self : up.nearestTablePart;
        m_nodes.push_back(n);
        if (tag >= 0)
            m_tagUsed[size_t(tag)] = true;
        record(n);
        return self;
    }

    Entry entryOf(int node) const
    {
        Entry e;
        e.named = true;
        e.node = node;
        e.parent = m_nodes[node].parent;
        e.display = m_nodes[node].display;
        e.tag = m_nodes[node].tag;
        return e;
    }

    // Where the reader hangs a new element of `kind` when the element open
    // is `p`.
    int placeFor(Kind kind, int p, bool* implied)
    {
        const int open = p;
        if (kind == Kind::Td && m_nodes[p].nearestTr == 0) {
            // A cell outside any row gets a table and a row of its own.
            const int table = addNode(p, tagNumber(QStringLiteral("table")), Kind::Table, Display::Inline);
            p = addNode(table, tagNumber(QStringLiteral("tr")), Kind::Tr, Display::Inline);
            *implied = true;
        } else if (kind == Kind::Tr && m_nodes[p].nearestTable == 0) {
            p = addNode(p, tagNumber(QStringLiteral("table")), Kind::Table, Display::Inline);
            *implied = true;
        }
        if (kind == Kind::P) {
            const int block = m_nodes[p].nearestBlock;
            p = block != 0 && m_nodes[block].kind == Kind::P ? block : open;
        }
        if ((kind == Kind::P || kind == Kind::Li) && m_nodes[p].kind == kind)
            p = m_nodes[p].parent;
        switch (kind) {
        case Kind::Dd:
        case Kind::Dt:
            return m_nodes[p].nearestDl;
        case Kind::Tr:
            return m_nodes[p].nearestRowHolder;
        case Kind::Td:
        case Kind::Th:
            return m_nodes[p].nearestTr;
        case Kind::Thead:
        case Kind::Tbody:
        case Kind::Tfoot:
        case Kind::Caption:
            return m_nodes[p].nearestTable;
        case Kind::Body:
            while (p != 0 && m_nodes[p].kind == Kind::Head)
                p = m_nodes[p].parent;
            return p;
        default:
            return p;
        }
    }

    // Whether the blanks at the reading place would be dropped or kept by
    // the page's white-space style, and it matters: the last entry is text
    // of at most one blank after an element that holds nothing.
    void doubtBlanks(bool blanksFollow)
    {
        if (blanksFollow && !m_last.named && m_prev.holdsNothing
            && (m_last.textLength == 0 || (m_last.textLength == 1 && m_last.firstChar.isSpace()))) {
            m_unsure = true;
            m_unsureTag = m_prev.tag;
            m_unsureParent = m_prev.parent;
        }
    }

    void tag()
    {
        const qsizetype start = m_pos - 1;
        eatSpace();
        if (at(QLatin1Char('!'))) {
            ++m_pos;
            if (at(QLatin1Char('-')) && at(QLatin1Char('-'), 1)) {
                const qsizetype end = m_text.indexOf(QLatin1String("-->"), m_pos + 2);
                m_pos = end >= 0 ? end + 3 : m_len;
            } else {
                const qsizetype end = m_text.indexOf(QLatin1Char('>'), m_pos);
                m_pos = end >= 0 ? end + 1 : m_len;
            }
            // The reader drops the blanks after a comment unless the text
            // keeps its white space.
            doubtBlanks(m_pos < m_len && m_text[m_pos].isSpace() && m_text[m_pos] != QChar::ParagraphSeparator);
            eatSpace();
            return;
        }
        if (at(QLatin1Char('/'))) {
            endTag(start);
            return;
        }
        const int open = openNode();
        newEntry(open);
        QString name;
        word(&name);
        name = name.toLower();
        if (m_pos < m_len && m_text[m_pos].isSpace())
            attributes();

        Kind kind = Kind::Other;
        Display display = m_last.display;
        const auto known = knownElements().constFind(name);
        if (known != knownElements().constEnd()) {
            kind = known->kind;
            display = known->display;
        }
        const int own = ownTables(kind, open);
        bool implied = false;
        const int parent = name.isEmpty() ? open : placeFor(kind, open, &implied);
        if (m_over)
            return;
        if (m_nodes[parent].display == Display::None)
            display = Display::None;

        bool closed = false;
        while (m_pos < m_len && m_text[m_pos] != QLatin1Char('>')) {
            if (m_text[m_pos] == QLatin1Char('/'))
                closed = true;
            ++m_pos;
        }
        ++m_pos;
        const QStringView tagText = QStringView(m_text).mid(start, std::min(m_pos, m_len) - start);
        measureTag(tagText, m_nodes[parent].depth + 1, display, kind, true);
        Wrap wrap = Wrap::Normal;
        if (name == QLatin1String("nobr") || tagText.contains(QLatin1String("nowrap"), Qt::CaseInsensitive))
            wrap = Wrap::None;
        else if (name == QLatin1String("pre")
                 || (tagText.contains(QLatin1String("white-space"), Qt::CaseInsensitive)
                     && tagText.contains(QLatin1String("pre"), Qt::CaseInsensitive)))
            wrap = Wrap::Pre;
        if (name == QLatin1String("style") || name == QLatin1String("link"))
            m_styled = true;

        if (implied) {
            // The table (and row) stand before the element in the list.
            m_prev = entryOf(int(m_nodes.size()) - 1);
        }
        const int tagNo = name.isEmpty() ? -1 : tagNumber(name);
        if (name.isEmpty() || closed || holdsNothing(kind)) {
            // Counted, but nothing goes in it.
            Node leaf;
            leaf.depth = m_nodes[parent].depth + 1;
            leaf.tables = m_nodes[parent].tables + (kind == Kind::Table ? 1 : 0) + own;
            if (!record(leaf))
                return;
            if (name.isEmpty()) {
                m_last.parent = parent;
                m_last.display = display;
                // A closed nameless element leaves the reader's last entry as it is.
                return;
            }
            m_last.named = true;
            m_last.node = 0;
            m_last.parent = parent;
            m_last.display = display;
            m_last.holdsNothing = holdsNothing(kind);
            m_last.tag = tagNo;
            newEntry(parent);
            // A block element that holds nothing drops a line end after it
            // when the text keeps its white space.
            if (holdsNothing(kind) && display == Display::Block && m_pos < m_len - 1
                && m_text[m_pos] == QLatin1Char('\n')) {
                m_unsure = true;
                m_unsureTag = tagNo;
                m_unsureParent = parent;
            }
            return;
        }
        const int node = addNode(parent, tagNo, kind, display, own, wrap);
        m_last = entryOf(node);
    }

    void endTag(qsizetype start)
    {
        ++m_pos;
        QString name;
        word(&name);
        name = name.toLower().trimmed();
        const qsizetype end = m_text.indexOf(QLatin1Char('>'), m_pos);
        m_pos = end >= 0 ? end + 1 : m_len;
        const auto shown = knownElements().constFind(name);
        measureTag(QStringView(m_text).mid(start, m_pos - start), m_nodes[openNode()].depth + 1,
                   shown == knownElements().constEnd() ? Display::Inline : shown->display,
                   shown == knownElements().constEnd() ? Kind::Other : shown->kind, false);

        // The element it closes: the empty one just before the last entry
        // of that name, else the nearest open one of that name.
        const auto known = m_tags.constFind(name);
        const int tagNo = known == m_tags.constEnd() ? -2 : *known;
        if (m_unsure && m_unsureTag == tagNo
            && m_unsureParent != (m_last.named ? m_last.node : m_last.parent)) {
            // Under one reading of the blanks it takes the reader back to
            // where the empty element stands, under the other not.
            m_deepest.elements = INT_MAX;
            m_deepest.tables = INT_MAX;
            m_over = true;
            return;
        }
        int newParent = -1;
        bool closesBlock = false;
        if (m_prev.holdsNothing && m_prev.tag == tagNo) {
            newParent = m_prev.parent;
            closesBlock = m_prev.display == Display::Block;
        } else if (!m_last.named) {
            if (name.isEmpty())
                newParent = m_last.parent;
            else if (tagNo >= 0 && m_tagUsed[size_t(tagNo)])
                newParent = closeFrom(m_last.parent, tagNo, &closesBlock);
        } else if (tagNo >= 0 && m_tagUsed[size_t(tagNo)]) {
            newParent = closeFrom(m_last.node, tagNo, &closesBlock);
        }
        if (newParent < 0)
            return;
        // A block that keeps its white space loses a line end at its close.
        if (closesBlock && !m_last.named && m_last.textLength > 0 && m_last.lastChar == QLatin1Char('\n')
            && m_prev.holdsNothing) {
            m_unsure = true;
            m_unsureTag = m_prev.tag;
            m_unsureParent = m_prev.parent;
        }
        newEntry(newParent);
    }

    // The parent of the nearest element named `tagNo` from `node` up; -1
    // when there is none.
    int closeFrom(int node, int tagNo, bool* block) const
    {
        for (int n = node; n != 0; n = m_nodes[n].parent)
            if (m_nodes[n].tag == tagNo) {
                *block = m_nodes[n].display == Display::Block;
                return m_nodes[n].parent;
            }
        return -1;
    }

    const QString& m_text;
    qsizetype m_pos = 0;
    const qsizetype m_len;
    const PageMeasure m_stop;
    PageMeasure m_deepest;
    // The text read so far, the run of it since the last place where a line
    // may break, and whether a style sheet may change where lines break.
    qint64 m_textLength = 0;
    qint64 m_run = 0;
    bool m_styled = false;
    bool m_over = false;

    std::vector<Node> m_nodes;
    QHash<QString, int> m_tags;
    std::vector<bool> m_tagUsed; // an element of that name was opened

    bool m_anyEntry = false;
    Entry m_prev;
    Entry m_last;
    // Whether the element before the last entry may be another than the
    // one recorded, by the page's white-space style, and its name.
    bool m_unsure = false;
    int m_unsureTag = -1;
    int m_unsureParent = 0;
};

} // namespace

qint64 LongestUnbrokenRun(QStringView text)
{
    qint64 longest = 0;
    qint64 run = 0;
    for (const QChar c : text) {
        run = breaksLine(c, Wrap::Normal) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

bool Exceeds(const PageMeasure& page, const PageMeasure& bounds)
{
    return page.elements > bounds.elements || page.tables > bounds.tables || page.tableWork > bounds.tableWork
           || page.unbrokenRun > bounds.unbrokenRun || page.elementWork > bounds.elementWork
           || page.pictures > bounds.pictures;
}

PageMeasure MeasurePage(const QString& html, const PageMeasure& stopAbove)
{
    // The document takes only what lies between the fragment marks when
    // the page has them, as the text browser does.
    const QLatin1String start("<!--StartFragment-->");
    const qsizetype from = html.indexOf(start);
    if (from < 0)
        return Reader(html, stopAbove).Run();
    const QLatin1String header("<meta name=\"qrichtext\" content=\"1\" />");
    const qsizetype to = html.indexOf(QLatin1String("<!--EndFragment-->"));
    QString part = from < to ? html.mid(from, to - from) : html.mid(from);
    if (html.contains(header))
        part.prepend(header);
    return Reader(part, stopAbove).Run();
}

} // namespace help
