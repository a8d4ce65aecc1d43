// What the user is told of a page the help window did not show, and of
// what became of its page-layout helper: every word of it made here, from
// the verdict's reason and the helper's end.

#include "help/PageLayout.h"

#include <cstring>

namespace help {

QString HelperEndWords(const LayoutVerdict& verdict)
{
    switch (verdict.end) {
    case HelperEnd::None:
        break;
    case HelperEnd::Stopped:
        return QStringLiteral("it was stopped");
    case HelperEnd::HungStarting:
        return QStringLiteral("it used no processor time as it started");
    case HelperEnd::NotReady:
        return QStringLiteral("it was not ready %1 s after it was started")
            .arg(double(verdict.sinceStartMs) / 1000.0, 0, 'f', 1);
    case HelperEnd::Idle:
        return QStringLiteral("it used no processor time");
    case HelperEnd::Signal:
        return QStringLiteral("it was ended by signal %1 (%2)")
            .arg(verdict.code)
            .arg(QString::fromLocal8Bit(::strsignal(verdict.code)));
    case HelperEnd::ExitCode:
        return QStringLiteral("it ended with exit code %1").arg(verdict.code);
    case HelperEnd::FaultReport:
        return QStringLiteral("a sanitizer reported a fault in it (exit code %1)").arg(verdict.code);
    case HelperEnd::NotStarted:
        return verdict.reason;
    }
    return QString();
}

namespace {

// `when` as the user's clock shows it, to the second: the next whole
// second when it falls within one, so that the time told is never one at
// which the page is still held.
QString WholeSecondOnOrAfter(const QDateTime& when)
{
    const qint64 intoSecond = (when.toMSecsSinceEpoch() % 1000 + 1000) % 1000;
    const QDateTime shown = intoSecond > 0 ? when.addMSecs(1000 - intoSecond) : when;
    return shown.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

QString RefusalWords(const LayoutVerdict& verdict, const QString& path)
{
    // What happened, what became of the helper (in parentheses, where it
    // is told), and what to do.
    const auto told = [&](const char* happened, const char* toDo) {
        return QString::fromLatin1(happened) + QStringLiteral(" (") + HelperEndWords(verdict) + QLatin1Char(')')
               + QString::fromLatin1(toDo) + QStringLiteral(": ") + path;
    };
    switch (verdict.why) {
    case Refusal::Slow:
        if (!verdict.measuredAgainFrom.isValid())
            return QStringLiteral("The page would take too long to lay out: ") + path;
        // Held from an earlier opening: what was measured then may have been
        // a busy moment's. Fresh or held, when it is measured again is said.
        return (verdict.kept ? QStringLiteral("This page was refused a moment ago for the time its layout took, "
                                              "perhaps in a busy moment")
                             : QStringLiteral("The page would take too long to lay out"))
               + QStringLiteral("; it will be measured again from %1 on: ")
                     .arg(WholeSecondOnOrAfter(verdict.measuredAgainFrom))
               + path;
    case Refusal::Memory:
        return QStringLiteral("The page would take too much memory to lay out: ") + path;
    case Refusal::Stalled:
        return told("The help's page-layout helper did not answer", " and was started again; open the page again");
    case Refusal::Unstarted:
        return told("The help's page-layout helper could not be started",
                    "; open the page again once the system can start another process");
    case Refusal::Crashed:
        // Opened again, it would crash them again: what can show it is said.
        // Kept from an earlier opening, no helper ran now: told as what
        // happened then.
        return told(verdict.kept ? "This page was refused earlier in this run: the help's page-layout helper crashed "
                                   "as it laid it out, and so did a fresh one"
                                 : "The help's page-layout helper crashed as it laid this page out, and so did a "
                                   "fresh one",
                    "; the help window cannot show this page, though a web browser may show its file");
    case Refusal::Ended:
        return told("The help's page-layout helper ended before it had laid this page out, and so did a fresh one",
                    "; open the page again");
    case Refusal::None:
    case Refusal::Failed:
    case Refusal::Fault:
        break;
    }
    return QStringLiteral("The page could not be laid out: ") + path;
}

} // namespace help
