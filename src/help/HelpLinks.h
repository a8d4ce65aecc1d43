#pragma once
// How the help window reads an address: web, FTP and mail addresses go to
// the system, "CVScript:" addresses to the engine's script hook. Pure text
// functions; every test ignores case.

#include <QString>

namespace help {

// A followed link is external when it holds "http://", "https://" or
// "ftp://" anywhere, or begins with "mailto:".
bool IsExternalLink(const QString& url);

// Whether `text` holds "CVScript:".
bool IsScriptLink(const QString& text);

// The script of a "CVScript:" address: the text after the first marker, up
// to any further one, with "%20" made a blank, "%26" an "&" and each "'" a
// double quotation mark. No other escape is decoded.
QString ScriptTextOf(const QString& text);

// The text between the first and second double quotation marks; empty
// when there are none.
QString QuotedTarget(const QString& status);

} // namespace help
