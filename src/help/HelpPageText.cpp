#include "help/HelpPageText.h"

#include <QFile>
#include <QRegularExpression>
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
    return e.code == 39 ? QStringLiteral("&#039;") : QStringLiteral("&#%1;").arg(e.code);
}

// Every match of `pattern` in `text` from `from` on replaced by what
// `replacement` makes of it; literal text throughout, so nothing in a
// match or a term is read as replacement syntax.
template <class Make>
QString replaceMatches(const QString& text, const QRegularExpression& pattern, qsizetype from, Make replacement)
{
    QString out = text.left(from);
    qsizetype copied = from;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text, from);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(copied, m.capturedStart() - copied);
        out += replacement(m);
        copied = m.capturedEnd();
    }
    out += QStringView(text).mid(copied);
    return out;
}

qsizetype bodyStart(const QString& text)
{
    const qsizetype p = text.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    return p < 0 ? 0 : p;
}

const QString kSpanOpen = QStringLiteral("<span style=\"font-weight: bold;background: #FFFF66;\">");
const QString kSpanClose = QStringLiteral("</span>");

} // namespace

QString ReadPageFile(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.isNull())
        text = QLatin1String("");
    return text;
}

QString StripHTML(const QString& source)
{
    QString text = source.mid(bodyStart(source));

    // A tag reaches from "<" to the nearest ">" with no "*" between them,
    // or on over whole lines. Line ends are made one kind first, so a page
    // reads the same whatever its line ends and the pattern has one way
    // only to split a run of lines (no dot either: PCRE2's dot matches a
    // carriage return, and the pattern would then backtrack across the
    // page).
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    static const QRegularExpression tag(QStringLiteral("<(?:[^\\n]*?\\n)*?[^*]*?>"),
                                        QRegularExpression::CaseInsensitiveOption);
    text = replaceMatches(text, tag, 0, [](const QRegularExpressionMatch&) { return QStringLiteral(" "); });

    for (const Entity& e : kEntities) {
        const QString character = QString::fromUcs4(&e.becomes, 1);
        text.replace(numericForm(e), character, Qt::CaseInsensitive);
        text.replace(QLatin1Char('&') + QLatin1String(e.name) + QLatin1Char(';'), character,
                     e.anyCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    }
    text.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
    return text;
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

QString HighlightSource(const QString& source, const QString& term)
{
    if (term.isEmpty())
        return source;
    const QRegularExpression hit(ConvertSafeText(term), QRegularExpression::CaseInsensitiveOption);
    if (!hit.isValid())
        return source;
    const qsizetype from = bodyStart(source);

    // A hit is inside a tag when a ">" comes before the next "<" after it.
    // The nearest bracket after each place is found in one pass from the
    // end, so that a long text without tags is not searched to its end for
    // every hit.
    std::vector<char> nextBracket(size_t(source.size() - from) + 1, '\0');
    for (qsizetype i = source.size() - 1; i >= from; --i) {
        const QChar c = source.at(i);
        nextBracket[size_t(i - from)] = c == QLatin1Char('<') || c == QLatin1Char('>') ? char(c.unicode())
                                                                                       : nextBracket[size_t(i - from) + 1];
    }
    auto insideTag = [&](qsizetype end) { return nextBracket[size_t(end - from)] == '>'; };

    // Character references of the body: a hit that overlaps one is left
    // alone, so that "amp" never breaks "&amp;".
    static const QRegularExpression reference(QStringLiteral("&#?[A-Za-z0-9]+;"));
    std::vector<std::pair<qsizetype, qsizetype>> references;
    for (QRegularExpressionMatchIterator it = reference.globalMatch(source, from); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        references.emplace_back(m.capturedStart(), m.capturedEnd());
    }
    // The references come in order and never overlap, so the one a hit
    // could overlap is found by halving: a page full of references and
    // hits costs no more than its length times a logarithm.
    auto insideReference = [&](qsizetype start, qsizetype end) {
        const auto next = std::partition_point(references.begin(), references.end(),
                                               [start](const auto& ref) { return ref.second <= start; });
        return next != references.end() && next->first < end;
    };

    // A hit inside a tag is no hit: the search goes on from the next
    // character, as a pattern that required "outside a tag" would.
    // The text is checked for valid UTF-16 at the first search only (as a
    // global match does): checked at each of a million hits, it would cost
    // its length a million times.
    QString out = source.left(from);
    qsizetype copied = from;
    QRegularExpression::MatchOptions check = QRegularExpression::NoMatchOption;
    for (qsizetype at = from; at < source.size();) {
        const QRegularExpressionMatch m = hit.match(source, at, QRegularExpression::NormalMatch, check);
        check = QRegularExpression::DontCheckSubjectStringMatchOption;
        if (!m.hasMatch())
            break;
        if (insideTag(m.capturedEnd())) {
            at = m.capturedStart() + 1;
            continue;
        }
        const QString matched = m.captured(0);
        out += QStringView(source).mid(copied, m.capturedStart() - copied);
        out += insideReference(m.capturedStart(), m.capturedEnd()) ? matched
                                                                   : kSpanOpen + matched.toUpper() + kSpanClose;
        copied = m.capturedEnd();
        at = std::max(copied, m.capturedStart() + 1);
    }
    out += QStringView(source).mid(copied);
    return out;
}

QString SearchHighlight(const QString& term, const QString& path)
{
    const QString source = ReadPageFile(path);
    if (source.isNull())
        return {};
    return HighlightSource(source, term);
}

} // namespace help
