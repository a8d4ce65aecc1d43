#pragma once
// The one wait for the amplifier's answer. Every exchange of the tools,
// the identification and the clock writes its question and waits here,
// each with its own bound; the wait ends at the answer, at the bound, or at
// once when the link closes under it (an adapter pulled out, the
// connection closed), and says which. While it waits, the link is marked
// as in use (ExchangeScope).

#include "link/DataIO.h"
#include "link/Protocol.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace devlink {

// How a wait passes the time between two looks at the input: with the
// event loop running (timers, receive events and user actions may run
// meanwhile), or asleep.
enum class Pause { RunEventLoop, Sleep };

// A tool's own bound and rhythm.
struct WaitRule {
    int firstMs = 0;  // the pause before the first look
    int passMs = 5;   // the pause between two looks
    int looks = 0;    // the most looks; 0 leaves the bound to `ticks`
    qint64 ticks = -1; // the most ticks since the question went out; -1 none
    Pause pause = Pause::RunEventLoop;
    // A pause of the caller's own instead (a cooperative thread's yield);
    // false gives the wait up.
    std::function<bool(int ms)> pauseBy = {};
    // The bound counts from the moment the question has left the port.
    bool fromSent = false;
    // For a request answered by no reply of the protocol's form (the speed
    // probe's and the wake-up's bare ";"): what heard must hold for the
    // wait to end as answered.
    std::function<bool(const QByteArray& heard)> heardEnough = {};
};

using WaitEnd = DataIO::WaitEnd;

struct Waited {
    Answer answer;    // the answer, readable or not; empty when none came
    WaitEnd end = WaitEnd::Bound;
    QByteArray heard; // everything collected meanwhile
    bool Closed() const { return end == WaitEnd::Closed; }
};

// Drops the input received so far, writes `request` and waits for the
// answer to `question` (the request itself when empty: a write that
// carries its query is answered by that query), late replies to other
// questions set aside. A link that the other end or a failure has closed
// is written nothing, and the wait ends at once.
Waited Ask(const QByteArray& request, const WaitRule& rule, QByteArrayView question = {});

} // namespace devlink
