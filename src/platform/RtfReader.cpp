#include "platform/RtfReader.h"

#include <QColor>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <vector>

namespace platform {
namespace {

// Longest control word and parameter the RTF grammar allows; anything
// longer is malformed and is cut rather than read without end.
constexpr int kMaxWordLength = 32;
constexpr int kMaxParamDigits = 10;
constexpr qint64 kParamLimit = 1'000'000'000;

// Destinations whose content is not body text. Groups marked \* are
// skipped as well, whatever their name.
constexpr std::array kSkippedDestinations = {
    "falt",      "filetbl",   "stylesheet", "listtable", "listoverridetable", "revtbl",  "rsidtbl",
    "info",      "pict",      "object",     "objdata",   "header",            "headerl", "headerr",
    "headerf",   "footer",    "footerl",    "footerr",   "footerf",           "footnote", "annotation",
    "atnid",     "atnauthor", "fldinst",    "xe",        "tc",                "txe",     "bkmkstart",
    "bkmkend",   "themedata", "colorschememapping", "latentstyles", "datastore", "xmlnsstbl", "generator",
    "nonshppict", "shpinst",  "shppict",    "pgdsctbl",  "operator",          "author",  "title",
    "subject",   "keywords",  "comment",    "doccomm",   "company",           "template", "userprops",
    "docvar",    "picprop",   "listpicture", "pnseclvl", "background", "panose",
};

// Windows code page 1252, bytes 0x80 to 0x9F; the rest of the page is
// Latin-1. Undefined bytes map to themselves.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The symbol character set (a font with \fcharset2, or named "Symbol"),
// bytes 0x20 to 0xFF: Greek letters, mathematical signs and arrows. Bytes
// the set leaves undefined map to themselves.
constexpr std::array<char16_t, 224> kSymbolSet = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A,
    0x039B, 0x039C, 0x039D, 0x039F,
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F,
    // 0x60
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA,
    0x03BB, 0x03BC, 0x03BD, 0x03BF,
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B,
    0x007C, 0x007D, 0x223C, 0x007F,
    // 0x80
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, 0x0088, 0x0089, 0x008A, 0x008B,
    0x008C, 0x008D, 0x008E, 0x008F,
    // 0x90
    0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097, 0x0098, 0x0099, 0x009A, 0x009B,
    0x009C, 0x009D, 0x009E, 0x009F,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
    0x2190, 0x2191, 0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x23D0, 0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284,
    0x2282, 0x2286, 0x2208, 0x2209,
    // 0xD0
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4,
    0x21D0, 0x21D1, 0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3,
    0x23A7, 0x23A8, 0x23A9, 0x23AA,
    // 0xF0
    0x00F0, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6,
    0x23AB, 0x23AC, 0x23AD, 0x00FF,
};

QChar SymbolChar(unsigned char byte)
{
    return byte < 0x20 ? QChar(byte) : QChar(kSymbolSet[byte - 0x20]);
}

// The code page of a font's \fcharsetN; 0 for the document's own.
int CodePageOfCharset(int charset)
{
    switch (charset) {
    case 77: return 10000; // Macintosh
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 0;
    }
}

// A code page as the decoders know it; empty when none does.
QByteArray CodecName(int codePage)
{
    switch (codePage) {
    case 65001: return "UTF-8";
    case 10000: return "macintosh";
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 874: return "windows-874";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    default: break;
    }
    if (codePage >= 1250 && codePage <= 1258)
        return "windows-" + QByteArray::number(codePage);
    return {};
}

enum class Destination { Body, Skip, ColorTable, FontTable };

// Vertical position of the text: normal, raised or lowered.
enum class Script { Normal, Super, Sub };

struct CharProps {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int halfPoints = 0; // 0: the document's default size
    int colorIndex = 0; // 0: automatic colour
    Script script = Script::Normal;
    int font = -1;      // -1: the document's default font
    bool operator==(const CharProps&) const = default;
};

// Paragraph settings; lengths in twips (1/1440 inch).
struct ParaProps {
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    int lineSpacing = 0;   // \slN: 0 automatic, > 0 at least, < 0 exactly
    bool lineMultiple = false; // \slmult1: \sl is in 240ths of a line
    bool operator==(const ParaProps&) const = default;
};

struct GroupState {
    CharProps chars;
    ParaProps para;
    int unicodeSkip = 1; // \ucN: fallback characters that follow each \uN
    Destination destination = Destination::Body;
};

struct FontInfo {
    int codePage = 0; // 0: the document's
    bool symbol = false;
};

bool isUnderlineOn(const QByteArray& word)
{
    // \ul and its styles (\uld, \uldb, \ulwave ...) switch underlining on;
    // \ulnone switches it off; \ulc only sets its colour.
    return word.startsWith("ul") && word != "ulnone" && word != "ulc";
}

// Twips to the document's pixels (96 per inch).
qreal Pixels(int twips)
{
    return twips / 15.0;
}

// Reads the whole input in one pass into one edit block of the document.
// Text gathers into a run while its character settings stay the same, and
// the run is inserted only when they change or its paragraph ends, so a
// document with a formatting change every few characters costs no more
// than one insertion per change.
class Reader {
public:
    Reader(const QByteArray& in, QTextDocument& document) : m_in(in), m_document(document), m_cursor(&document)
    {
        m_groups.emplace_back();
    }

    void Run();

private:
    GroupState& state() { return m_groups.back(); }

    void openGroup();
    void closeGroup();
    void readControl();
    void controlWord(const QByteArray& word, bool hasParam, int param);
    bool paragraphWord(const QByteArray& word, bool hasParam, int param);
    void fontTableWord(const QByteArray& word, int param);
    void controlSymbol(char symbol);
    void textByte(char c);
    void appendText(const QString& text);
    void appendHexByte();
    void appendByte(char c);
    void noteText();
    void flushBytes();
    void flushRun();
    void insertRun();
    void endParagraph();
    void finish();
    const FontInfo* fontOf(const CharProps& chars) const;
    QString decode(const QByteArray& bytes, const CharProps& chars);
    QString decodeWith(int codePage, const QByteArray& bytes);
    QTextCharFormat charFormat(const CharProps& chars) const;
    QTextBlockFormat blockFormat(const ParaProps& para) const;
    bool consumeFallback();

    const QByteArray& m_in;
    qsizetype m_pos = 0;
    QTextDocument& m_document;
    QTextCursor m_cursor;
    std::vector<GroupState> m_groups;
    bool m_groupStart = false;   // the next token is the first in its group
    int m_fallbackToSkip = 0;    // characters after \uN still to drop
    QByteArray m_pendingBytes;   // 8-bit text waiting for decoding
    CharProps m_pendingChars;    // the settings the pending bytes were read in
    QString m_run;               // decoded text waiting for insertion
    CharProps m_runChars;        // the settings of the run
    ParaProps m_paraOfText;      // the settings in force when the paragraph's text was written
    bool m_paragraphHasText = false;
    bool m_endedWithParagraph = false;
    std::vector<QColor> m_colors;
    QColor m_colorBeingRead;
    std::map<int, FontInfo> m_fonts;
    int m_fontBeingRead = -1;
    QByteArray m_fontName;       // name of the font table entry being read
    int m_defaultFont = -1;
    int m_codePage = 1252;       // the document's: \ansicpgN, \mac, \pc, \pca
    std::map<int, std::optional<QStringDecoder>> m_decoders;
};

void Reader::Run()
{
    m_document.clear();
    // One edit block and no undo history: the document is built once.
    const bool undo = m_document.isUndoRedoEnabled();
    m_document.setUndoRedoEnabled(false);
    m_cursor = QTextCursor(&m_document);
    m_cursor.beginEditBlock();
    while (m_pos < m_in.size()) {
        const char c = m_in.at(m_pos++);
        switch (c) {
        case '{':
            openGroup();
            break;
        case '}':
            closeGroup();
            break;
        case '\\':
            readControl();
            break;
        case '\r':
        case '\n':
            break; // raw line ends are not text in RTF
        default:
            m_groupStart = false;
            textByte(c);
            break;
        }
    }
    finish();
    m_cursor.endEditBlock();
    m_document.setUndoRedoEnabled(undo);
}

void Reader::openGroup()
{
    GroupState inner = state();
    m_groups.push_back(inner);
    m_groupStart = true;
    m_fallbackToSkip = 0;
}

void Reader::closeGroup()
{
    m_groupStart = false;
    m_fallbackToSkip = 0;
    if (state().destination == Destination::ColorTable && m_colorBeingRead.isValid())
        m_colors.push_back(m_colorBeingRead); // a last entry without its ";"
    m_colorBeingRead = QColor();
    if (m_groups.size() > 1) // a stray "}" closes nothing
        m_groups.pop_back();
}

void Reader::readControl()
{
    if (m_pos >= m_in.size())
        return; // a lone backslash at the very end
    const char first = m_in.at(m_pos);
    const bool isLetter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    if (!isLetter) {
        ++m_pos;
        controlSymbol(first);
        return;
    }

    QByteArray word;
    while (m_pos < m_in.size()) {
        const char c = m_in.at(m_pos);
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            break;
        if (word.size() < kMaxWordLength)
            word.append(c);
        ++m_pos;
    }

    bool negative = false;
    if (m_pos + 1 < m_in.size() && m_in.at(m_pos) == '-' && m_in.at(m_pos + 1) >= '0' && m_in.at(m_pos + 1) <= '9') {
        negative = true;
        ++m_pos;
    }
    bool hasParam = false;
    qint64 value = 0;
    int digits = 0;
    while (m_pos < m_in.size() && m_in.at(m_pos) >= '0' && m_in.at(m_pos) <= '9') {
        if (digits < kMaxParamDigits)
            value = std::min(value * 10 + (m_in.at(m_pos) - '0'), kParamLimit);
        ++digits;
        hasParam = true;
        ++m_pos;
    }
    if (m_pos < m_in.size() && m_in.at(m_pos) == ' ')
        ++m_pos; // the delimiting blank belongs to the control word
    const int param = static_cast<int>(negative ? -value : value);
    controlWord(word, hasParam, param);
}

void Reader::controlSymbol(char symbol)
{
    const bool atStart = m_groupStart;
    m_groupStart = false;
    if (symbol == '*') {
        if (atStart)
            state().destination = Destination::Skip;
        return;
    }
    if (state().destination != Destination::Body) {
        if (symbol == '\'')
            m_pos = std::min(m_pos + 2, m_in.size());
        return;
    }
    switch (symbol) {
    case '\'':
        appendHexByte();
        return;
    case '\\':
    case '{':
    case '}':
        appendText(QString(QLatin1Char(symbol)));
        return;
    case '~':
        appendText(QString(QChar(0x00A0)));
        return;
    case '_':
        appendText(QString(QChar(0x2011)));
        return;
    case '-':
        appendText(QString(QChar(0x00AD)));
        return;
    case '\n':
    case '\r':
        endParagraph(); // backslash-newline is the old spelling of \par
        return;
    default:
        return; // \| \: and the like carry nothing we show
    }
}

void Reader::fontTableWord(const QByteArray& word, int param)
{
    if (word == "f") {
        m_fontBeingRead = std::max(param, 0);
        m_fontName.clear();
        m_fonts[m_fontBeingRead];
        return;
    }
    if (m_fontBeingRead < 0)
        return;
    FontInfo& font = m_fonts[m_fontBeingRead];
    if (word == "fcharset") {
        font.symbol = param == 2;
        font.codePage = CodePageOfCharset(param);
    } else if (word == "cpg") {
        font.codePage = std::max(param, 0);
    }
}

bool Reader::paragraphWord(const QByteArray& word, bool hasParam, int param)
{
    ParaProps& p = state().para;
    // Lengths beyond a page's width are malformed; held to a sane range.
    const int length = std::clamp(param, -31680, 31680);
    if (word == "pard") {
        p = ParaProps();
    } else if (word == "ql") {
        p.alignment = Qt::AlignLeft;
    } else if (word == "qr") {
        p.alignment = Qt::AlignRight;
    } else if (word == "qc") {
        p.alignment = Qt::AlignHCenter;
    } else if (word == "qj") {
        p.alignment = Qt::AlignJustify;
    } else if (word == "li") {
        p.leftIndent = length;
    } else if (word == "ri") {
        p.rightIndent = length;
    } else if (word == "fi") {
        p.firstIndent = length;
    } else if (word == "sb") {
        p.spaceBefore = std::max(length, 0);
    } else if (word == "sa") {
        p.spaceAfter = std::max(length, 0);
    } else if (word == "sl") {
        p.lineSpacing = hasParam ? length : 0;
    } else if (word == "slmult") {
        p.lineMultiple = hasParam && param != 0;
    } else {
        return false;
    }
    return true;
}

void Reader::controlWord(const QByteArray& word, bool hasParam, int param)
{
    const bool atStart = m_groupStart;
    m_groupStart = false;
    GroupState& s = state();

    if (word == "bin") {
        // Raw binary data follows; it must never be read as RTF.
        m_pos = std::min(m_pos + std::max(param, 0), m_in.size());
        return;
    }
    if (s.destination == Destination::Skip)
        return;
    if (atStart) {
        const bool skipped = std::any_of(kSkippedDestinations.begin(), kSkippedDestinations.end(),
                                         [&](const char* name) { return word == name; });
        if (skipped) {
            s.destination = Destination::Skip;
            return;
        }
        if (word == "colortbl") {
            s.destination = Destination::ColorTable;
            m_colors.clear();
            return;
        }
        if (word == "fonttbl") {
            s.destination = Destination::FontTable;
            m_fontBeingRead = -1;
            return;
        }
    }
    if (s.destination == Destination::ColorTable) {
        if (!m_colorBeingRead.isValid())
            m_colorBeingRead = QColor(0, 0, 0);
        const int component = std::clamp(param, 0, 255);
        if (word == "red")
            m_colorBeingRead.setRed(component);
        else if (word == "green")
            m_colorBeingRead.setGreen(component);
        else if (word == "blue")
            m_colorBeingRead.setBlue(component);
        return;
    }
    if (s.destination == Destination::FontTable) {
        fontTableWord(word, param);
        return;
    }

    if (word == "u") {
        int unit = param < 0 ? param + 65536 : param;
        // A symbol font's characters written as \u in the private range
        // U+F020..U+F0FF stand for its own bytes.
        if (unit >= 0xF020 && unit <= 0xF0FF) {
            if (const FontInfo* font = fontOf(s.chars); font && font->symbol)
                unit = SymbolChar(static_cast<unsigned char>(unit - 0xF000)).unicode();
        }
        if (unit >= 0 && unit <= 0xFFFF)
            appendText(QString(QChar(static_cast<char16_t>(unit))));
        m_fallbackToSkip = s.unicodeSkip;
        return;
    }
    if (word == "uc") {
        s.unicodeSkip = std::clamp(param, 0, 16);
        return;
    }

    const bool on = !hasParam || param != 0;
    CharProps& c = s.chars;

    if (word == "par" || word == "page" || word == "sect" || word == "row") {
        endParagraph();
    } else if (paragraphWord(word, hasParam, param)) {
        // a paragraph setting
    } else if (word == "plain") {
        c = CharProps();
    } else if (word == "b") {
        c.bold = on;
    } else if (word == "i") {
        c.italic = on;
    } else if (word == "strike") {
        c.strike = on;
    } else if (word == "ulnone") {
        c.underline = false;
    } else if (isUnderlineOn(word)) {
        c.underline = on;
    } else if (word == "fs") {
        c.halfPoints = hasParam ? std::clamp(param, 0, 3276) : 24;
    } else if (word == "cf") {
        c.colorIndex = std::max(param, 0);
    } else if (word == "f") {
        c.font = std::max(param, 0);
    } else if (word == "deff") {
        m_defaultFont = std::max(param, 0);
    } else if (word == "super") {
        c.script = Script::Super;
    } else if (word == "sub") {
        c.script = Script::Sub;
    } else if (word == "nosupersub") {
        c.script = Script::Normal;
    } else if (word == "up") {
        c.script = hasParam && param == 0 ? Script::Normal : Script::Super;
    } else if (word == "dn") {
        c.script = hasParam && param == 0 ? Script::Normal : Script::Sub;
    } else if (word == "tab" || word == "cell") {
        appendText(QStringLiteral("\t"));
    } else if (word == "line") {
        appendText(QString(QChar::LineSeparator));
    } else if (word == "ansicpg") {
        m_codePage = param > 0 ? param : 1252;
    } else if (word == "ansi") {
        m_codePage = 1252;
    } else if (word == "mac") {
        m_codePage = 10000;
    } else if (word == "pc") {
        m_codePage = 437;
    } else if (word == "pca") {
        m_codePage = 850;
    } else {
        static const std::array<std::pair<const char*, char16_t>, 10> kCharacters = {{
            {"emdash", 0x2014}, {"endash", 0x2013}, {"lquote", 0x2018}, {"rquote", 0x2019},
            {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"bullet", 0x2022}, {"emspace", 0x2003},
            {"enspace", 0x2002}, {"qmspace", 0x2005},
        }};
        for (const auto& [name, ch] : kCharacters)
            if (word == name)
                appendText(QString(QChar(ch)));
        // Every other control word is formatting this reader does not show.
    }
}

bool Reader::consumeFallback()
{
    if (m_fallbackToSkip <= 0)
        return false;
    --m_fallbackToSkip;
    return true;
}

void Reader::textByte(char c)
{
    switch (state().destination) {
    case Destination::Skip:
        return;
    case Destination::ColorTable:
        if (c == ';') {
            m_colors.push_back(m_colorBeingRead); // invalid: the automatic colour
            m_colorBeingRead = QColor();
        }
        return;
    case Destination::FontTable:
        if (m_fontBeingRead < 0)
            return;
        if (c == ';') {
            // Some writers give the symbol font its name alone.
            if (m_fontName.trimmed().compare("Symbol", Qt::CaseInsensitive) == 0)
                m_fonts[m_fontBeingRead].symbol = true;
            m_fontBeingRead = -1;
        } else if (m_fontName.size() < kMaxWordLength) {
            m_fontName.append(c);
        }
        return;
    case Destination::Body:
        break;
    }
    if (consumeFallback())
        return;
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t')
        return; // control characters are not text
    appendByte(c);
}

void Reader::appendHexByte()
{
    auto hexValue = [](char h) -> int {
        if (h >= '0' && h <= '9')
            return h - '0';
        if (h >= 'a' && h <= 'f')
            return h - 'a' + 10;
        if (h >= 'A' && h <= 'F')
            return h - 'A' + 10;
        return -1;
    };
    int value = 0;
    for (int i = 0; i < 2; ++i) {
        if (m_pos >= m_in.size())
            return;
        const int digit = hexValue(m_in.at(m_pos));
        if (digit < 0)
            return; // malformed escape: drop it, keep what follows
        value = value * 16 + digit;
        ++m_pos;
    }
    if (consumeFallback())
        return;
    appendByte(static_cast<char>(value));
}

void Reader::appendByte(char c)
{
    // Bytes of one run decode together, so a character written as several
    // \'hh escapes stays whole.
    if (!m_pendingBytes.isEmpty() && !(m_pendingChars == state().chars))
        flushBytes();
    if (m_pendingBytes.isEmpty())
        m_pendingChars = state().chars;
    m_pendingBytes.append(c);
    noteText();
}

void Reader::appendText(const QString& text)
{
    if (consumeFallback())
        return;
    flushBytes();
    const CharProps& chars = state().chars;
    if (!m_run.isEmpty() && !(m_runChars == chars))
        insertRun();
    m_runChars = chars;
    m_run += text;
    noteText();
}

void Reader::noteText()
{
    m_paraOfText = state().para;
    m_paragraphHasText = true;
    m_endedWithParagraph = false;
}

void Reader::flushBytes()
{
    if (m_pendingBytes.isEmpty())
        return;
    if (!m_run.isEmpty() && !(m_runChars == m_pendingChars))
        insertRun();
    m_runChars = m_pendingChars;
    m_run += decode(m_pendingBytes, m_pendingChars);
    m_pendingBytes.clear();
}

void Reader::flushRun()
{
    flushBytes();
    insertRun();
}

void Reader::insertRun()
{
    if (m_run.isEmpty())
        return;
    m_cursor.insertText(m_run, charFormat(m_runChars));
    m_run.clear();
}

void Reader::endParagraph()
{
    flushRun();
    // A paragraph takes the settings in force when its text was written,
    // even when the group that set them closes before its \par.
    const ParaProps para = m_paragraphHasText ? m_paraOfText : state().para;
    m_cursor.setBlockFormat(blockFormat(para));
    m_cursor.insertBlock(blockFormat(state().para), charFormat(state().chars));
    m_paragraphHasText = false;
    m_endedWithParagraph = true;
}

void Reader::finish()
{
    flushRun();
    if (m_paragraphHasText)
        m_cursor.setBlockFormat(blockFormat(m_paraOfText));
    // A closing \par ends the last paragraph; it does not open an empty one.
    if (m_endedWithParagraph && !m_paragraphHasText && m_document.blockCount() > 1) {
        m_cursor.movePosition(QTextCursor::End);
        m_cursor.deletePreviousChar();
    }
}

const FontInfo* Reader::fontOf(const CharProps& chars) const
{
    const auto it = m_fonts.find(chars.font >= 0 ? chars.font : m_defaultFont);
    return it == m_fonts.end() ? nullptr : &it->second;
}

QString Reader::decode(const QByteArray& bytes, const CharProps& chars)
{
    const FontInfo* font = fontOf(chars);
    if (font && font->symbol) {
        QString out;
        out.reserve(bytes.size());
        for (const char c : bytes)
            out.append(SymbolChar(static_cast<unsigned char>(c)));
        return out;
    }
    return decodeWith(font && font->codePage > 0 ? font->codePage : m_codePage, bytes);
}

QString Reader::decodeWith(int codePage, const QByteArray& bytes)
{
    if (codePage != 1252) {
        auto it = m_decoders.find(codePage);
        if (it == m_decoders.end()) {
            std::optional<QStringDecoder> decoder;
            const QByteArray name = CodecName(codePage);
            if (!name.isEmpty()) {
                // Stateless: every run is decoded on its own, so a broken
                // sequence at the end of one run takes nothing of the next.
                QStringDecoder d(name.constData(), QStringConverter::Flag::Stateless);
                if (d.isValid())
                    decoder.emplace(std::move(d));
            }
            it = m_decoders.emplace(codePage, std::move(decoder)).first;
        }
        if (it->second)
            return it->second->decode(bytes);
    }
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out.append(byte >= 0x80 && byte <= 0x9F ? QChar(kCp1252High[byte - 0x80]) : QChar(byte));
    }
    return out;
}

QTextCharFormat Reader::charFormat(const CharProps& c) const
{
    QTextCharFormat f;
    f.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(c.italic);
    f.setFontUnderline(c.underline);
    f.setFontStrikeOut(c.strike);
    if (c.halfPoints > 0)
        f.setFontPointSize(c.halfPoints / 2.0);
    if (c.colorIndex > 0 && static_cast<size_t>(c.colorIndex) < m_colors.size() && m_colors[c.colorIndex].isValid())
        f.setForeground(m_colors[c.colorIndex]);
    if (c.script == Script::Super)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (c.script == Script::Sub)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    return f;
}

QTextBlockFormat Reader::blockFormat(const ParaProps& p) const
{
    QTextBlockFormat f;
    f.setAlignment(p.alignment);
    if (p.leftIndent != 0)
        f.setLeftMargin(Pixels(std::max(p.leftIndent, 0)));
    if (p.rightIndent != 0)
        f.setRightMargin(Pixels(std::max(p.rightIndent, 0)));
    if (p.firstIndent != 0)
        f.setTextIndent(Pixels(p.firstIndent));
    if (p.spaceBefore != 0)
        f.setTopMargin(Pixels(p.spaceBefore));
    if (p.spaceAfter != 0)
        f.setBottomMargin(Pixels(p.spaceAfter));
    if (p.lineSpacing != 0) {
        if (p.lineMultiple)
            f.setLineHeight(std::abs(p.lineSpacing) * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        else
            f.setLineHeight(Pixels(std::abs(p.lineSpacing)),
                            p.lineSpacing < 0 ? QTextBlockFormat::FixedHeight : QTextBlockFormat::MinimumHeight);
    }
    return f;
}

} // namespace

bool LooksLikeRtf(const QByteArray& data)
{
    return data.trimmed().startsWith("{\\rtf");
}

bool ReadRtf(const QByteArray& rtf, QTextDocument& document)
{
    if (!LooksLikeRtf(rtf))
        return false;
    const QByteArray trimmed = rtf.trimmed();
    Reader reader(trimmed, document);
    reader.Run();
    return true;
}

} // namespace platform
