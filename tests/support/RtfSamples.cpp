/*
 * Builds an RTF document and, in step with it, the plain text it stands for, so a reader's result
 * can be compared exactly. A fixed table is cycled until the size is reached, so equal sizes give
 * equal documents.
 */
#include "support/RtfSamples.h"

namespace testsupport {

RtfSample FormattedRtf(int kilobytes)
{
    RtfSample sample;
    sample.rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fcharset2 Symbol;}}"
                 "{\\colortbl;\\red200\\green0\\blue0;\\red0\\green0\\blue200;}\n";
    const qsizetype limit = qsizetype(kilobytes) * 1024;
    // Each piece: the RTF for a few characters and the text they give.
    struct Piece {
        const char* rtf;
        const char16_t* text;
    };
    static const Piece kPieces[] = {
        {"{\\b bold} ", u"bold "},
        {"{\\i it\\'e9m} ", u"it\u00e9m "},
        {"\\fs28 big\\fs24  ", u"big "},
        {"{\\cf1 red}{\\cf2 blue} ", u"redblue "},
        {"x{\\super 2}y{\\sub 3} ", u"x2y3 "},
        {"\\u8364? {\\f1 a\\'b1} ", u"\u20ac \u03b1\u00b1 "},
        {"{\\ul\\strike s}\\tab ", u"s\t"},
    };
    int n = 0;
    while (sample.rtf.size() < limit) {
        const Piece& piece = kPieces[n % std::size(kPieces)];
        sample.rtf += piece.rtf;
        sample.text += QString::fromUtf16(piece.text);
        // The 40th, 80th and so on piece ends a paragraph. As 40 is no multiple of the 7 pieces,
        // the second paragraph starts at index 5, not 0.
        if (++n % 40 == 0) {
            sample.rtf += "\\par\n\\pard\\li360\\sa120 ";
            sample.text += u'\n';
        }
    }
    sample.rtf += "end}";
    sample.text += u"end";
    return sample;
}

} // namespace testsupport
