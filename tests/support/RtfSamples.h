#pragma once
// Generated RTF documents for the reader's tests and benchmark.

#include <QByteArray>
#include <QString>

namespace testsupport {

struct RtfSample {
    QByteArray rtf;
    QString text; // the plain text the document holds, paragraphs joined by "\n"
};

// About `kilobytes` KB of RTF whose formatting changes every few characters
// (bold, italic, size, colour, super- and subscript, hex escapes, \u
// escapes), in paragraphs of a few hundred characters.
RtfSample FormattedRtf(int kilobytes);

} // namespace testsupport
