#pragma once
// A small reader of RTF text into a QTextDocument. Qt reads HTML and
// Markdown but not RTF, and the licence text and the firmware release notes
// come as RTF.
//
// Kept: groups, paragraphs (\par, backslash-newline, \pard resets),
// alignment, indents (\li \ri \fi), spacing (\sb \sa \sl \slmult), line
// breaks, tabs, bold, italic, underline, strike-through, superscript and
// subscript, font size, the colour table and text colour, the document's
// code page (\ansicpgN, \mac, \pc, \pca) for \'hh and raw 8-bit text, each
// font's own character set or code page, symbol fonts, \uN with its \ucN
// fallback count, and the special characters \{ \} \\ \~ \_ \- and the
// typographic quotes and dashes. Skipped: every destination that holds no
// body text (style sheet, info, pictures, headers and footers, field
// instructions and any group marked \*), and every control word this
// reader does not know. Malformed input never crashes: extra closing
// braces are ignored, open groups are closed at the end, numbers are
// clamped, and a broken multi-byte sequence takes no text after it.
//
// One pass, one edit block: the time taken grows with the size of the
// input alone.

#include <QByteArray>

class QTextDocument;

namespace platform {

// Replaces the whole content of `document` with the text that `rtf`
// describes. Returns false, leaving `document` untouched, when `rtf` does
// not begin with "{\rtf" (leading white space allowed).
bool ReadRtf(const QByteArray& rtf, QTextDocument& document);

// True when `data` begins with the RTF signature "{\rtf".
bool LooksLikeRtf(const QByteArray& data);

} // namespace platform
