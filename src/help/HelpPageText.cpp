#include "help/HelpPageText.h"

#include "help/HelpFiles.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringMatcher>

#include <algorithm>

#include <array>
#include <utility>
#include <vector>

namespace help {
namespace {

struct Entity {
    const char* name;
    int code;          // its numeric form's code
    char32_t becomes;  // the character both forms become
    bool anyCase;      // the named form is found without regard to case
};

// In the order of decoding. The accented letters and ligatures come in
// upper- and lower-case twins, so their names must match exactly.
constexpr std::array<Entity, 77> kEntities{{
    {"quot", 34, U'"', true},      {"reg", 174, U'\u00AE', true},   {"copy", 169, U'\u00A9', true},
    {"trade", 8482, U'\u2122', true}, {"pound", 163, U'\u00A3', true}, {"cent", 162, U'\u00A2', true},
    {"euro", 8364, U'\u20AC', true}, {"deg", 176, U'\u00B0', true},  {"minus", 8722, U'-', true},
    {"plusmn", 177, U'\u00B1', true}, {"ne", 8800, U'\u2260', true},  {"infin", 8734, U'\u221E', true},
    {"micro", 181, U'\u00B5', true}, {"apos", 39, U'\'', true},      {"yen", 165, U'\u00A5', true},
    {"mdash", 8212, U'\u2013', true},
    {"Agrave", 192, U'\u00C0', false}, {"Aacute", 193, U'\u00C1', false}, {"Acirc", 194, U'\u00C2', false},
    {"Atilde", 195, U'\u00C3', false}, {"Auml", 196, U'\u00C4', false},   {"Aring", 197, U'\u00C5', false},
    {"agrave", 224, U'\u00E0', false}, {"aacute", 225, U'\u00E1', false}, {"acirc", 226, U'\u00E2', false},
    {"atilde", 227, U'\u00E3', false}, {"auml", 228, U'\u00E4', false},   {"aring", 229, U'\u00E5', false},
    {"Ccedil", 199, U'\u00C7', false}, {"ccedil", 231, U'\u00E7', false},
    {"Egrave", 200, U'\u00C8', false}, {"Eacute", 201, U'\u00C9', false}, {"Ecirc", 202, U'\u00CA', false},
    {"Euml", 203, U'\u00CB', false},   {"egrave", 232, U'\u00E8', false}, {"eacute", 233, U'\u00E9', false},
    {"ecirc", 234, U'\u00EA', false},  {"euml", 235, U'\u00EB', false},
    {"Igrave", 204, U'\u00CC', false}, {"Iacute", 205, U'\u00CD', false}, {"Icirc", 206, U'\u00CE', false},
    {"Iuml", 207, U'\u00CF', false},   {"igrave", 236, U'\u00EC', false}, {"iacute", 237, U'\u00ED', false},
    {"icirc", 238, U'\u00EE', false},  {"iuml", 239, U'\u00EF', false},
    {"Ntilde", 209, U'\u00D1', false}, {"ntilde", 241, U'\u00F1', false},
    {"Ograve", 210, U'\u00D2', false}, {"Oacute", 211, U'\u00D3', false}, {"Ocirc", 212, U'\u00D4', false},
    {"Otilde", 213, U'\u00D5', false}, {"Ouml", 214, U'\u00D6', false},   {"ograve", 242, U'\u00F2', false},
    {"oacute", 243, U'\u00F3', false}, {"ocirc", 244, U'\u00F4', false},  {"otilde", 245, U'\u00F5', false},
    {"ouml", 246, U'\u00F6', false},
    {"Ugrave", 217, U'\u00D9', false}, {"Uacute", 218, U'\u00DA', false}, {"Ucirc", 219, U'\u00DB', false},
    {"Uuml", 220, U'\u00DC', false},   {"ugrave", 249, U'\u00F9', false}, {"uacute", 250, U'\u00FA', false},
    {"ucirc", 251, U'\u00FB', false},  {"uuml", 252, U'\u00FC', false},
    {"Yacute", 221, U'\u00DD', false}, {"Yuml", 376, U'\u0178', false},   {"yacute", 253, U'\u00FD', false},
    {"yuml", 255, U'\u00FF', false},
    {"szlig", 223, U'\u00DF', true},   {"iexcl", 161, U'\u00A1', true},   {"iquest", 191, U'\u00BF', true},
    {"oelig", 339, U'\u0153', false},  {"OElig", 338, U'\u0152', false},  {"aelig", 230, U'\u00E6', false},
    {"AElig", 198, U'\u00C6', false},
}};

QString numericForm(const Entity& e)
{
    // The apostrophe's numeric form is written with a leading zero; the
    // form without it is left alone.
    return e.code == 39 ? QStringLiteral("#039") : QStringLiteral("#%1").arg(e.code);
}

// What each reference of the table becomes, by the text between "&" and
// ";": the numeric forms and the names to be matched exactly, and the
// names matched without regard to case. "&amp;" is decoded too: no
// decoded character can form a reference with its neighbours, so one
// pass over the text gives what the table's passes one after the other
// would give.
struct ReferenceTable {
    QHash<QString, QChar> exact;
    std::vector<std::pair<QString, QString>> anyCase;
    qsizetype longest = 0;

    ReferenceTable()
    {
        for (const Entity& e : kEntities) {
            const QString character = QString::fromUcs4(&e.becomes, 1);
            const QString name = QLatin1String(e.name);
            exact.insert(numericForm(e), character.front());
            exact.insert(name, character.front());
            if (e.anyCase)
                anyCase.emplace_back(name, character);
            longest = std::max({longest, name.size(), numericForm(e).size()});
        }
        anyCase.emplace_back(QStringLiteral("amp"), QStringLiteral("&"));
        // The no-break space shows as a blank: the search folds it with
        // the white space around it.
        for (const char* form : {"nbsp", "#160", "#xA0", "#xa0", "#XA0", "#Xa0"})
            exact.insert(QLatin1String(form), QChar(QChar::Nbsp));
    }

    // The character `name` stands for; empty when none.
    QString Decode(QStringView name) const
    {
        if (const auto it = exact.constFind(name.toString()); it != exact.constEnd())
            return QString(*it);
        for (const auto& [known, character] : anyCase)
            if (name.compare(known, Qt::CaseInsensitive) == 0)
                return character;
        return {};
    }
};

// The table's references decoded, left to right in one pass.
QString decodeReferences(QStringView text)
{
    static const ReferenceTable table;
    // Decoding only shortens the text: written in place of a copy.
    QString out(text.size(), Qt::Uninitialized);
    QChar* to = out.data();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c != QLatin1Char('&')) {
            *to++ = c;
            ++i;
            continue;
        }
        qsizetype semi = i + 1;
        while (semi < n && semi - i - 1 <= table.longest && text[semi] != QLatin1Char(';')
               && text[semi] != QLatin1Char('&'))
            ++semi;
        if (semi < n && text[semi] == QLatin1Char(';')) {
            const QString character = table.Decode(text.mid(i + 1, semi - i - 1));
            if (!character.isEmpty()) {
                *to++ = character.front();
                i = semi + 1;
                continue;
            }
        }
        *to++ = c;
        ++i;
    }
    out.truncate(to - out.constData());
    return out;
}

// Each tag as one blank. A tag runs from "<" to the nearest ">" with no
// "*" between them; failing that, it may first run over whole lines and
// then to the nearest ">" with no "*" after the last line end. A "<" that
// closes no tag stays as it is. The ends are found in one pass from the
// right (for each "<": its own first ">", else the first line start after
// it that leads to one), so a "<" that never closes costs nothing extra.
QString replaceTags(QStringView text)
{
    const qsizetype n = text.size();
    std::vector<qsizetype> ends; // one per "<", from the right; -1: none
    qsizetype nextClose = -1;    // the nearest ">" seen so far
    qsizetype nextStar = -1;
    qsizetype fromLineStart = -1; // the end of a tag continued over lines
    const auto closes = [&] { return nextClose >= 0 && (nextStar < 0 || nextStar > nextClose); };
    for (qsizetype i = n - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')) {
            if (closes())
                fromLineStart = nextClose;
        } else if (c == QLatin1Char('<')) {
            ends.push_back(closes() ? nextClose : fromLineStart);
        } else if (c == QLatin1Char('>')) {
            nextClose = i;
        } else if (c == QLatin1Char('*')) {
            nextStar = i;
        }
    }
    // A tag only shortens the text: written in place of a copy.
    QString out(n, Qt::Uninitialized);
    QChar* to = out.data();
    qsizetype i = 0;
    while (i < n) {
        if (text[i] == QLatin1Char('<')) {
            const qsizetype end = ends.back();
            ends.pop_back();
            if (end >= 0) {
                for (qsizetype j = i + 1; j <= end; ++j)
                    if (text[j] == QLatin1Char('<'))
                        ends.pop_back();
                *to++ = QLatin1Char(' ');
                i = end + 1;
                continue;
            }
        }
        *to++ = text[i];
        ++i;
    }
    out.truncate(to - out.constData());
    return out;
}

qsizetype bodyStart(const QString& text)
{
    const qsizetype p = text.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    return p < 0 ? 0 : p;
}

} // namespace

const QString kHighlightOpen = QStringLiteral("<span style=\"font-weight: bold;background: #FFFF66;\">");
const QString kHighlightClose = QStringLiteral("</span>");

QString ReadPageFile(const QString& path, const QString& folder)
{
    const FileBytes file = ReadBookFile(path, folder, kPageLimit);
    if (file.status != ReadStatus::Ok)
        return {};
    QString text = QString::fromUtf8(file.bytes);
    if (text.isNull())
        text = QLatin1String("");
    return text;
}

QString FoldBlanks(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar* to = out.data();
    bool blank = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!blank)
                *to++ = QLatin1Char(' ');
            blank = true;
            continue;
        }
        *to++ = c;
        blank = false;
    }
    out.truncate(to - out.constData());
    return out;
}

QString FoldBlanks(const QString& text)
{
    bool blank = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (space && (blank || c != QLatin1Char(' ')))
            return FoldBlanks(QStringView(text));
        blank = space;
    }
    // Folded text is never null.
    return text.isNull() ? FoldBlanks(QStringView(text)) : text;
}

bool TextHolds(const QString& text, const QString& term)
{
    return !text.isNull() && text.contains(FoldBlanks(term), Qt::CaseInsensitive);
}

QString PageTexts::Text(const QString& path, const QString& folder)
{
    return Text(InspectBookFile(path, folder, kPageLimit), path, folder);
}

void PageTexts::forget(const QString& path)
{
    const auto name = m_names.constFind(path);
    if (name == m_names.constEnd())
        return;
    if (const auto it = m_kept.constFind(*name); it != m_kept.constEnd()) {
        m_keptChars -= it->text.size();
        m_kept.erase(it);
    }
    m_names.erase(name);
}

QString PageTexts::Text(const CheckedFile& checked, const QString& path, const QString& folder)
{
    // The check comes before the read: the text kept is never older than
    // the stamp it is kept with.
    if (checked.status != ReadStatus::Ok) {
        forget(path);
        return {};
    }
    const Identity file = checked.stamp.Identity();
    const auto name = m_names.constFind(path);
    const bool named = name != m_names.constEnd() && *name == file;
    if (name != m_names.constEnd() && !named)
        forget(path);
    if (const auto it = m_kept.constFind(file); it != m_kept.constEnd()) {
        if (it->stamp == checked.stamp) {
            if (!named)
                m_names.insert(path, file);
            return it->text;
        }
        m_keptChars -= it->text.size();
        m_kept.erase(it);
    }
    const FileBytes read = ReadBookFile(path, folder, kPageLimit);
    if (read.status != ReadStatus::Ok)
        return {};
    QString text = FoldBlanks(StripHTML(QString::fromUtf8(read.bytes)));
    if (text.isNull())
        text = QLatin1String("");
    // Kept under the file read, which may have been put in the name's
    // place since the check.
    const Identity readFile = read.stamp.Identity();
    if (m_keptChars + text.size() <= kKeptLimit && !m_kept.contains(readFile)) {
        m_keptChars += text.size();
        m_kept.insert(readFile, Kept{read.stamp, text});
        m_names.insert(path, readFile);
    }
    return text;
}

void PageTexts::Clear()
{
    m_kept.clear();
    m_names.clear();
    m_keptChars = 0;
}

QString StripHTML(const QString& source)
{
    const QStringView body = QStringView(source).mid(bodyStart(source));
    // Line ends are made one kind first, so a page reads the same whatever
    // its line ends.
    if (!body.contains(QLatin1Char('\r')))
        return decodeReferences(replaceTags(body));
    QString text = body.toString();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return decodeReferences(replaceTags(text));
}

// Every character literal. The library escapes NUL as "\0", which a
// following digit would turn into an octal escape ("\012" is a line feed),
// so NUL is written by its code instead. Half of a surrogate pair alone
// has no place in a pattern (the pattern would not compile): it stands for
// U+FFFD, as a broken character of a page does.
QString ConvertSafeText(const QString& term)
{
    QString text = term; // its surrogate halves mended
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    QString out;
    out.reserve(text.size() * 2);
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(QChar(0)); at >= 0; at = text.indexOf(QChar(0), from)) {
        out += QRegularExpression::escape(text.mid(from, at - from)) + QStringLiteral("\\x{0}");
        from = at + 1;
    }
    return out + QRegularExpression::escape(text.mid(from));
}

namespace {

// The next position at or after `from` where `what` stands, remembered:
// asked for positions that never go back, it reads the text once.
class NextOf {
public:
    NextOf(const QString& text, QChar what)
        : m_text(text)
        , m_what(what)
    {
    }
    // The text's length when there is none.
    qsizetype At(qsizetype from)
    {
        if (m_found < from) {
            m_found = m_text.indexOf(m_what, from);
            if (m_found < 0)
                m_found = m_text.size();
        }
        return m_found;
    }

private:
    const QString& m_text;
    QChar m_what;
    qsizetype m_found = -1;
};

// Spans of the text, in order, each found by `next` from a position on;
// Overlaps tells whether a stretch overlaps one of them, for stretches
// asked for in order.
template <class Next>
class Spans {
public:
    explicit Spans(Next next)
        : m_next(std::move(next))
    {
    }
    bool Overlaps(qsizetype start, qsizetype end)
    {
        while (m_span.second <= start && m_span.first >= 0)
            m_span = m_next(m_span.second);
        return m_span.first >= 0 && m_span.first < end;
    }

private:
    Next m_next;
    std::pair<qsizetype, qsizetype> m_span{0, 0}; // {-1, -1}: no more
};

bool isAsciiAlnum(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// The next character reference ("&", an optional "#", letters or digits,
// ";") at or after `from`.
std::pair<qsizetype, qsizetype> nextReference(const QString& text, qsizetype from)
{
    for (qsizetype amp = text.indexOf(QLatin1Char('&'), from); amp >= 0;
         amp = text.indexOf(QLatin1Char('&'), amp + 1)) {
        qsizetype name = amp + 1;
        if (name < text.size() && text[name] == QLatin1Char('#'))
            ++name;
        qsizetype end = name;
        while (end < text.size() && isAsciiAlnum(text[end]))
            ++end;
        if (end > name && end < text.size() && text[end] == QLatin1Char(';'))
            return {amp, end + 1};
    }
    return {-1, -1};
}

// The next style sheet or script element, from its start tag to the end
// of its end tag (or of the text), at or after `from`.
class RawTextElements {
public:
    explicit RawTextElements(const QString& text)
        : m_text(text)
    {
    }
    std::pair<qsizetype, qsizetype> operator()(qsizetype from)
    {
        while (true) {
            const qsizetype style = m_style.At(m_text, from);
            const qsizetype script = m_script.At(m_text, from);
            const bool isStyle = style <= script;
            const qsizetype open = isStyle ? style : script;
            if (open >= m_text.size())
                return {-1, -1};
            const qsizetype nameEnd = open + (isStyle ? 6 : 7);
            // "<styles>" or "<scripted>" is another element.
            if (nameEnd < m_text.size() && !m_text[nameEnd].isSpace() && m_text[nameEnd] != QLatin1Char('>')
                && m_text[nameEnd] != QLatin1Char('/')) {
                from = open + 1;
                continue;
            }
            const qsizetype close = m_text.indexOf(isStyle ? QLatin1String("</style") : QLatin1String("</script"),
                                                   nameEnd, Qt::CaseInsensitive);
            if (close < 0)
                return {open, m_text.size()};
            const qsizetype closeEnd = m_text.indexOf(QLatin1Char('>'), close);
            return {open, closeEnd < 0 ? m_text.size() : closeEnd + 1};
        }
    }

private:
    // A start tag's name, remembered as NextOf remembers a character.
    struct Next {
        QStringMatcher matcher;
        qsizetype found = -1;
        qsizetype At(const QString& text, qsizetype from)
        {
            if (found < from) {
                found = matcher.indexIn(text, from);
                if (found < 0)
                    found = text.size();
            }
            return found;
        }
    };
    const QString& m_text;
    Next m_style{QStringMatcher(QStringLiteral("<style"), Qt::CaseInsensitive)};
    Next m_script{QStringMatcher(QStringLiteral("<script"), Qt::CaseInsensitive)};
};

} // namespace

QString HighlightSource(const QString& source, const QString& term)
{
    if (term.isEmpty())
        return source;
    const qsizetype from = bodyStart(source);
    const QStringMatcher hit(term, Qt::CaseInsensitive);
    NextOf nextOpen(source, QLatin1Char('<'));
    NextOf nextClose(source, QLatin1Char('>'));
    Spans references([&source](qsizetype at) { return nextReference(source, at); });
    Spans rawText(RawTextElements{source});

    QString out;
    out.reserve(source.size() + source.size() / 4);
    out += QStringView(source).left(from);
    qsizetype copied = from;
    qsizetype at = from;
    for (qsizetype start = hit.indexIn(source, at); start >= 0; start = hit.indexIn(source, at)) {
        const qsizetype end = start + term.size();
        // Inside a tag: a ">" comes before the next "<". The next place
        // may still be a hit.
        const qsizetype close = nextClose.At(end);
        if (close < source.size() && close < nextOpen.At(end)) {
            at = start + 1;
            continue;
        }
        at = end;
        // A hit overlapping a character reference would break it ("amp"
        // in "&amp;"); one in a style sheet or a script would break them.
        if (references.Overlaps(start, end) || rawText.Overlaps(start, end))
            continue;
        // Grown by doubling: the string's own growth copies far more.
        const qsizetype needed = start - copied + kHighlightOpen.size() + term.size() + kHighlightClose.size();
        if (out.capacity() - out.size() < needed)
            out.reserve(2 * (out.size() + needed));
        out += QStringView(source).mid(copied, start - copied);
        out += kHighlightOpen;
        out += source.mid(start, end - start).toUpper();
        out += kHighlightClose;
        copied = end;
    }
    out += QStringView(source).mid(copied);
    return out;
}

QString SearchHighlight(const QString& term, const QString& path, const QString& folder)
{
    const QString source = ReadPageFile(path, folder);
    if (source.isNull())
        return {};
    return HighlightSource(source, term);
}

} // namespace help
