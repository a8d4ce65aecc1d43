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
    // A link closed already is asked nothing: nothing could answer.
    const bool closed = io.ClosedNotByUs();
    if (!closed) {
        // Input that came before the request cannot pass for its answer.
        io.Flush();
        io.WriteBytes(request);
        if (rule.fromSent)
            io.XmitWait();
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
        if (io.ClosedNotByUs()) {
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
