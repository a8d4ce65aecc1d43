/*
 * Sorts link text and cuts scripts or quoted targets out of it by plain substring search, keeping
 * no state and parsing no URL.
 */
#include "help/HelpLinks.h"

namespace help {

namespace {

const QLatin1String kScript("CVScript:");

} // namespace

bool IsExternalLink(const QString& url)
{
    return url.contains(QLatin1String("http://"), Qt::CaseInsensitive)
           || url.contains(QLatin1String("https://"), Qt::CaseInsensitive)
           || url.contains(QLatin1String("ftp://"), Qt::CaseInsensitive)
           || url.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
}

bool IsScriptLink(const QString& text)
{
    return text.contains(kScript, Qt::CaseInsensitive);
}

QString ScriptTextOf(const QString& text)
{
    const qsizetype start = text.indexOf(kScript, 0, Qt::CaseInsensitive);
    // An empty result also comes from a marker with nothing after it; IsScriptLink tells the two
    // apart.
    if (start < 0)
        return {};
    const qsizetype from = start + kScript.size();
    const qsizetype next = text.indexOf(kScript, from, Qt::CaseInsensitive);
    // Without a further marker the length -1 makes mid take the rest: "CVScript:f('a')%26g" gives
    // f("a")&g.
    QString script = text.mid(from, next < 0 ? -1 : next - from);
    script.replace(QLatin1String("%20"), QLatin1String(" "));
    script.replace(QLatin1String("%26"), QLatin1String("&"));
    script.replace(QLatin1Char('\''), QLatin1Char('"'));
    return script;
}

QString QuotedTarget(const QString& status)
{
    const qsizetype first = status.indexOf(QLatin1Char('"'));
    if (first < 0)
        return {};
    const qsizetype second = status.indexOf(QLatin1Char('"'), first + 1);
    // An unclosed quotation runs to the end of the text: from open "abc the result is abc.
    return status.mid(first + 1, second < 0 ? -1 : second - first - 1);
}

} // namespace help
