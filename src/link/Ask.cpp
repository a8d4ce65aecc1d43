#include "link/Ask.h"

#include "link/LinkHost.h"
#include "platform/Events.h"

namespace devlink {

Waited Ask(const QByteArray& request, const WaitRule& rule, QByteArrayView question)
{
    const ExchangeScope exchange;
    DataIO& io = Transport();
    if (question.isEmpty())
        question = request;
    // Closed, whoever closed it and whenever: nothing could answer. Asking
    // the device first sees a failure that the event loop has not reported
    // yet (an adapter pulled out just now, a connection dropped).
    const auto closedNow = [&io] { return !io.LinkOpen() || io.ClosedNotByUs(); };
    const bool closed = closedNow();
    if (!closed) {
        // Input that came before the request cannot pass for its answer.
        io.Flush();
        io.WriteBytes(request);
        if (rule.fromSent)
            io.XmitWait();
    } else if (!io.ClosedNotByUs()) {
        // On a port the program never opened or closed itself the
        // transport writes nothing, and counts the request as asked
        // unheard: the window concludes the amplifier silent after it.
        io.WriteBytes(request);
    }
    const qint64 since = platform::Ticks();

    DataIO::WaitRecord record{question.toByteArray(), WaitEnd::Bound, 0, 0};
    const auto pause = [&](int ms) {
        ++record.pauses;
        if (io.ClosedNotByUs())
            ++record.pausesAfterClose;
        if (rule.pauseBy)
            return rule.pauseBy(ms);
        if (rule.pause == Pause::Sleep)
            platform::SleepMs(ms);
        else
            platform::DoEvents(ms);
        return true;
    };

    Waited waited;
    bool going = !closed;
    waited.end = closed ? WaitEnd::Closed : WaitEnd::Abandoned;
    if (going && rule.firstMs > 0)
        going = pause(rule.firstMs);
    for (int looks = 1; going; ++looks) {
        waited.heard += io.ReadAllBytes();
        if (!rule.heardEnough)
            waited.answer = io.AnswerIn(question, waited.heard);
        if (rule.heardEnough ? rule.heardEnough(waited.heard) : waited.answer.Came()) {
            waited.end = WaitEnd::Answered;
            break;
        }
        // What came before the close has been read; nothing more will.
        if (closedNow()) {
            waited.end = WaitEnd::Closed;
            break;
        }
        if ((rule.looks > 0 && looks >= rule.looks) || (rule.ticks >= 0 && platform::Ticks() - since > rule.ticks)) {
            waited.end = WaitEnd::Bound;
            break;
        }
        going = pause(rule.passMs);
    }
    record.end = waited.end;
    io.NoteWaitEnded(record);
    return waited;
}

} // namespace devlink
