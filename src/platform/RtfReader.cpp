#include "platform/RtfReader.h"

#include <QColor>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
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
    "fonttbl",   "filetbl",   "stylesheet", "listtable", "listoverridetable", "revtbl",  "rsidtbl",
    "info",      "pict",      "object",     "objdata",   "header",            "headerl", "headerr",
    "headerf",   "footer",    "footerl",    "footerr",   "footerf",           "footnote", "annotation",
    "atnid",     "atnauthor", "fldinst",    "xe",        "tc",                "txe",     "bkmkstart",
    "bkmkend",   "themedata", "colorschememapping", "latentstyles", "datastore", "xmlnsstbl", "generator",
    "nonshppict", "shpinst",  "shppict",    "pgdsctbl",  "operator",          "author",  "title",
    "subject",   "keywords",  "comment",    "doccomm",   "company",           "template", "userprops",
    "docvar",    "picprop",   "listpicture", "pnseclvl", "background",
};

// Windows code page 1252, bytes 0x80 to 0x9F; the rest of the page is
// Latin-1. Undefined bytes map to themselves.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

enum class Destination { Body, Skip, ColorTable };

struct GroupState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int halfPoints = 0; // 0: the document's default size
    int colorIndex = 0; // 0: automatic colour
    Qt::Alignment alignment = Qt::AlignLeft;
    int unicodeSkip = 1; // \ucN: fallback characters that follow each \uN
    Destination destination = Destination::Body;
};

bool isUnderlineOn(const QByteArray& word)
{
    // \ul and its styles (\uld, \uldb, \ulwave ...) switch underlining on;
    // \ulnone switches it off; \ulc only sets its colour.
    return word.startsWith("ul") && word != "ulnone" && word != "ulc";
}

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
    void controlSymbol(char symbol);
    void textByte(char c);
    void appendText(const QString& text);
    void appendHexByte();
    void flushBytes();
    void flushRun();
    void endParagraph();
    void finish();
    void setCodePage(int codePage);
    QString decode(const QByteArray& bytes);
    QTextCharFormat charFormat() const;
    QTextBlockFormat blockFormat() const;
    bool consumeFallback();

    const QByteArray& m_in;
    qsizetype m_pos = 0;
    QTextDocument& m_document;
    QTextCursor m_cursor;
    std::vector<GroupState> m_groups;
    bool m_groupStart = false;   // the next token is the first in its group
    int m_fallbackToSkip = 0;    // characters after \uN still to drop
    QByteArray m_pendingBytes;   // 8-bit text waiting for decoding
    QString m_run;               // decoded text waiting for insertion
    bool m_paragraphHasText = false;
    bool m_endedWithParagraph = false;
    std::vector<QColor> m_colors;
    QColor m_colorBeingRead;
    std::optional<QStringDecoder> m_decoder; // empty: code page 1252
};

void Reader::Run()
{
    m_document.clear();
    m_cursor = QTextCursor(&m_document);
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
}

void Reader::openGroup()
{
    flushRun();
    GroupState inner = state();
    m_groups.push_back(inner);
    m_groupStart = true;
    m_fallbackToSkip = 0;
}

void Reader::closeGroup()
{
    flushRun();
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
        if (!consumeFallback())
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

void Reader::controlWord(const QByteArray& word, bool hasParam, int param)
{
    const bool atStart = m_groupStart;
    m_groupStart = false;
    GroupState& s = state();

    if (word == "bin") {
        // Raw binary data follows; it must never be read as RTF.
        flushRun();
        m_pos = std::min(m_pos + std::max(param, 0), m_in.size());
        return;
    }
    if (s.destination == Destination::Skip)
        return;
    if (atStart) {
        const bool skipped = std::any_of(kSkippedDestinations.begin(), kSkippedDestinations.end(),
                                         [&](const char* name) { return word == name; });
        if (skipped) {
            flushRun();
            s.destination = Destination::Skip;
            return;
        }
        if (word == "colortbl") {
            flushRun();
            s.destination = Destination::ColorTable;
            m_colors.clear();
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

    if (word == "u") {
        const int unit = param < 0 ? param + 65536 : param;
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
    flushRun();

    if (word == "par" || word == "page" || word == "sect" || word == "row") {
        endParagraph();
    } else if (word == "pard") {
        s.alignment = Qt::AlignLeft;
    } else if (word == "plain") {
        s.bold = s.italic = s.underline = s.strike = false;
        s.halfPoints = 0;
        s.colorIndex = 0;
    } else if (word == "b") {
        s.bold = on;
    } else if (word == "i") {
        s.italic = on;
    } else if (word == "strike") {
        s.strike = on;
    } else if (word == "ulnone") {
        s.underline = false;
    } else if (isUnderlineOn(word)) {
        s.underline = on;
    } else if (word == "fs") {
        s.halfPoints = hasParam ? std::clamp(param, 0, 3276) : 24;
    } else if (word == "cf") {
        s.colorIndex = std::max(param, 0);
    } else if (word == "ql") {
        s.alignment = Qt::AlignLeft;
    } else if (word == "qr") {
        s.alignment = Qt::AlignRight;
    } else if (word == "qc") {
        s.alignment = Qt::AlignHCenter;
    } else if (word == "qj") {
        s.alignment = Qt::AlignJustify;
    } else if (word == "tab" || word == "cell") {
        appendText(QStringLiteral("\t"));
    } else if (word == "line") {
        appendText(QString(QChar::LineSeparator));
    } else if (word == "ansicpg") {
        setCodePage(param);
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
    case Destination::Body:
        break;
    }
    if (consumeFallback())
        return;
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t')
        return; // control characters are not text
    m_pendingBytes.append(c);
    m_paragraphHasText = true;
    m_endedWithParagraph = false;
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
    m_pendingBytes.append(static_cast<char>(value));
    m_paragraphHasText = true;
    m_endedWithParagraph = false;
}

void Reader::appendText(const QString& text)
{
    if (consumeFallback())
        return;
    flushBytes();
    m_run += text;
    m_paragraphHasText = true;
    m_endedWithParagraph = false;
}

void Reader::flushBytes()
{
    if (m_pendingBytes.isEmpty())
        return;
    m_run += decode(m_pendingBytes);
    m_pendingBytes.clear();
}

void Reader::flushRun()
{
    flushBytes();
    if (m_run.isEmpty())
        return;
    m_cursor.insertText(m_run, charFormat());
    m_run.clear();
    // A paragraph takes the settings in force when its text was written,
    // even when the group that set them closes before its \par.
    m_cursor.setBlockFormat(blockFormat());
}

void Reader::endParagraph()
{
    flushRun();
    m_cursor.setBlockFormat(blockFormat());
    m_cursor.insertBlock(blockFormat(), charFormat());
    m_paragraphHasText = false;
    m_endedWithParagraph = true;
}

void Reader::finish()
{
    flushRun();
    // A closing \par ends the last paragraph; it does not open an empty one.
    if (m_endedWithParagraph && !m_paragraphHasText && m_document.blockCount() > 1) {
        m_cursor.movePosition(QTextCursor::End);
        m_cursor.deletePreviousChar();
    }
}

void Reader::setCodePage(int codePage)
{
    m_decoder.reset();
    if (codePage == 1252 || codePage <= 0)
        return;
    const QByteArray name = codePage == 65001 ? QByteArray("UTF-8") : "windows-" + QByteArray::number(codePage);
    QStringDecoder decoder(name.constData());
    if (decoder.isValid())
        m_decoder.emplace(std::move(decoder));
}

QString Reader::decode(const QByteArray& bytes)
{
    if (m_decoder)
        return m_decoder->decode(bytes);
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out.append(byte >= 0x80 && byte <= 0x9F ? QChar(kCp1252High[byte - 0x80]) : QChar(byte));
    }
    return out;
}

QTextCharFormat Reader::charFormat() const
{
    const GroupState& s = m_groups.back();
    QTextCharFormat f;
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline);
    f.setFontStrikeOut(s.strike);
    if (s.halfPoints > 0)
        f.setFontPointSize(s.halfPoints / 2.0);
    if (s.colorIndex > 0 && static_cast<size_t>(s.colorIndex) < m_colors.size() && m_colors[s.colorIndex].isValid())
        f.setForeground(m_colors[s.colorIndex]);
    return f;
}

QTextBlockFormat Reader::blockFormat() const
{
    QTextBlockFormat f;
    f.setAlignment(m_groups.back().alignment);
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
