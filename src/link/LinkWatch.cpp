#include "link/LinkWatch.h"

#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "link/RadioState.h"

#include <algorithm>
#include <iterator>

namespace devlink {

namespace {

// The time `bytes` take on the wire at `rate` bit/s (ten bits a byte),
// in whole ms.
int WireMs(int rate, int bytes)
{
    return rate > 0 ? (bytes * 10 * 1000 + rate - 1) / rate : 0;
}

} // namespace

bool LinkWatch::InProtocolForm(const QByteArray& heard)
{
    return (heard.contains(';') || heard.contains('^')) && std::all_of(heard.begin(), heard.end(), [](char c) {
               return (c >= 0x20 && c < 0x7f) || c == '\r' || c == '\n';
           });
}

LinkWatch::LinkWatch(std::function<bool()> mayAsk, std::function<void()> found, std::function<bool()> quiet,
                     QObject* parent)
    : QObject(parent), m_mayAsk(std::move(mayAsk)), m_found(std::move(found)), m_quiet(std::move(quiet))
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire a twentieth of its time late: a second's
    // wait would cost the round its margin.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LinkWatch::Tick);
}

void LinkWatch::Arm()
{
    // The speed it was last identified at leads the next pass; what the
    // last identification took to answer stands until the watch measures
    // its own.
    const int last = int(RadioState::LastAnsweredRate());
    std::erase(m_heardAt, last);
    m_heardAt.insert(m_heardAt.begin(), last);
    // A serial number wanted is asked again by the identification that
    // follows the loss.
    if (m_duty == Duty::SerialNumber)
        Disarm();
    switch (m_step) {
    case Step::Off:
        m_plan = {};
        if (const DataIO::AnswerDelay d = Transport().LastAnswerDelay(); d.ms >= 0 && d.rate > 0)
            m_latencyMs = std::max(0, d.ms - WireMs(d.rate, kQuestionBytes));
        // On a serial link the loss was just concluded at the last answered
        // speed: the first round asks at every speed at once, that one
        // first, as the amplifier may be back at any.
        if (!Globals::m_Networked) {
            m_sweepNext = true;
            Rest(0);
        } else {
            Rest();
        }
        break;
    case Step::Resting:
        Rest();
        break;
    case Step::Listening:
        break; // the question out is answered first
    }
}

void LinkWatch::Disarm()
{
    m_step = Step::Off;
    m_duty = Duty::Lost;
    // A pass over the speeds ends with the look: left set, the
    // serial-number duty that may follow would count as a round (InRound),
    // and the Clock would read nothing while it lasted.
    m_plan = {};
    m_sweepNext = false;
    m_timer.stop();
}

void LinkWatch::AskSerialNumber()
{
    if (m_duty == Duty::Lost && m_step != Step::Off)
        return; // looking for the amplifier: its identification reads the number
    m_duty = Duty::SerialNumber;
    Rest();
}

void LinkWatch::AskSerial()
{
    DataIO& io = Transport();
    if (!io.LinkOpen()) {
        Rest(kSerialAgainMs);
        return;
    }
    Put(io, QStringLiteral("^sn;"));
}

void LinkWatch::ListenSerial()
{
    m_heard += Transport().ReadAllBytes();
    const Answer answer = Transport().AnswerIn("^sn;", m_heard);
    if (const std::optional<int> number = WholeSerialNumber(AmpText(answer.reply))) {
        Disarm();
        AdoptSerialNumber(*number);
        return;
    }
    // Garbled, cut or not come: asked again later.
    if (answer.Came() || m_askedAt.elapsed() > kAnswerMs) {
        Rest(kSerialAgainMs);
        return;
    }
    m_timer.start(kListenStepMs);
}

void LinkWatch::PortBack()
{
    m_sweepNext = true;
    if (m_step == Step::Resting)
        Rest(0);
}

void LinkWatch::ToolUnheard()
{
    if (m_step != Step::Resting || InRound() || Globals::m_Networked ||
        Transport().Baud != BaudCodeForRate(RadioState::LastAnsweredRate()))
        return;
    // The tool's question was this speed's: the others at once. The
    // round's own question there comes when it is due (the round's start
    // stands), as an amplifier may answer the name and not the tool.
    StartPass(false);
    Rest(0);
}

void LinkWatch::Rest(int ms)
{
    m_step = Step::Resting;
    m_timer.start(ms);
}

void LinkWatch::RestUntilNextRound()
{
    Rest(int(std::max<qint64>(0, kRoundMs - m_roundAt.elapsed())));
}

void LinkWatch::Tick()
{
    if (m_step == Step::Off)
        return;
    if (m_duty == Duty::SerialNumber) {
        // Lost (the look-out takes over), read by another road, or no
        // main firmware to ask: nothing left to ask for.
        if (!Globals::IsMain() || Globals::m_SerialNumber != 0) {
            Disarm();
            return;
        }
        // Only when nobody else reads the replies; a question out when the
        // link stops being quiet is given up.
        if (ExchangeScope::Active() || HeldForUser() || (m_mayAsk && !m_mayAsk()) || (m_quiet && !m_quiet())) {
            Rest();
            return;
        }
        if (m_step == Step::Resting)
            AskSerial();
        else
            ListenSerial();
        return;
    }
    // Found by another road: nothing left to look for.
    if (!Globals::IsUnknown()) {
        Disarm();
        return;
    }
    // Someone else talks to the amplifier now; a question of ours that was
    // out is given up, its answer is theirs to flush. Asked again soon after
    // they are done: an identification of the road back that found nothing
    // must not cost the look-out a whole interval.
    if (ExchangeScope::Active() || (m_mayAsk && !m_mayAsk())) {
        Rest(kBusyRetryMs);
        return;
    }
    // Whatever reaches a boot loader left in download mode is data for its
    // flash: nothing is asked until the user acts.
    if (HeldForUser()) {
        Rest();
        return;
    }
    switch (m_step) {
    case Step::Off:
        break;
    case Step::Resting:
        Ask();
        break;
    case Step::Listening:
        Listen();
        break;
    }
}

void LinkWatch::Ask()
{
    DataIO& io = Transport();
    // A serial port whose device failed is opened again by the transport
    // once the device is back (PortBack follows). A network connection
    // closed by either end, or a port the user closed, waits for the user.
    if (!io.LinkOpen()) {
        Rest();
        return;
    }
    if (!Globals::m_Networked) {
        if (m_sweepNext) {
            // The device was away: the amplifier may be back at any speed.
            m_sweepNext = false;
            m_plan = {};
            StartPass(true);
            m_roundAt.start();
        }
        const double rate = m_plan.sensing >= 0 ? m_order[size_t(m_plan.sensing)] : RadioState::LastAnsweredRate();
        if (m_plan.sensing < 0) {
            m_roundAt.start();
            // Replies that came since the last question, at the speed asked
            // now: the amplifier talks at that speed, however late, and no
            // other speed is asked after this question.
            m_plan.talking = io.Baud == BaudCodeForRate(rate) && InProtocolForm(io.ReadAllBytes());
        }
        AtSpeed(io, rate);
    } else {
        m_roundAt.start();
    }
    Put(io, QStringLiteral("^I;"));
}

void LinkWatch::Put(DataIO& io, const QString& question)
{
    io.Flush();
    io.Write(question);
    m_heard.clear();
    m_step = Step::Listening;
    m_askedAt.start();
    m_timer.start(kListenStepMs);
}

void LinkWatch::Listen()
{
    m_heard += Transport().ReadAllBytes();
    // The answer to the name question by the one rule, wherever it stands
    // in what came: late replies and the tail of one are passed over, and
    // the name must be the reply's own from its "^".
    if (IdentityAtStart(Transport().AnswerIn("^I;", m_heard).reply) != Identity::Unknown) {
        if (!Globals::m_Networked)
            NoteAnswer(BaudRateForCode(Transport().Baud), m_askedAt.elapsed());
        // Looking on from the start, should the identification find it
        // silent again; found, the owner disarms the watch.
        m_plan = {};
        Rest();
        if (m_found)
            m_found();
        return;
    }
    // At the last answered speed as long as ever, in a pass or not.
    const int rate = m_plan.sensing >= 0 ? m_order[size_t(m_plan.sensing)] : 0;
    const int limit = rate > 0 && rate != int(RadioState::LastAnsweredRate()) ? SweepListenMs(rate) : kAnswerMs;
    if (m_askedAt.elapsed() > limit) {
        Unheard();
        return;
    }
    m_timer.start(kListenStepMs);
}

void LinkWatch::AtSpeed(DataIO& io, double rate)
{
    const int code = BaudCodeForRate(rate);
    if (io.Baud != code) {
        io.Baud = code;
        io.Reset();
    }
}

void LinkWatch::StartPass(bool withLastAnswered)
{
    const int last = int(RadioState::LastAnsweredRate());
    m_order.clear();
    if (withLastAnswered)
        m_order.push_back(last);
    const auto add = [this, last](int rate) {
        if (rate != last && std::find(m_order.begin(), m_order.end(), rate) == m_order.end())
            m_order.push_back(rate);
    };
    for (const int rate : m_heardAt)
        add(rate);
    for (const int rate : kSensedRates)
        add(rate);
    m_plan.sensing = m_order.empty() ? -1 : 0;
}

void LinkWatch::NoteAnswer(int rate, qint64 ms)
{
    m_latencyMs = std::max(0, int(ms) - WireMs(rate, kQuestionBytes + kNameBytes));
    std::erase(m_heardAt, rate);
    m_heardAt.insert(m_heardAt.begin(), rate);
}

int LinkWatch::SweepListenMs(int rate) const
{
    if (m_latencyMs < 0)
        return kSweepAnswerMs;
    // Half as long again as the amplifier was measured to take, and five
    // steps of the listening: its answering time varies, and a question
    // leaves, and its answer is read, when a busy machine gets to it. The
    // whole round still fits well within kRoundMs.
    const int ms = WireMs(rate, kQuestionBytes + kNameBytes) + m_latencyMs * 3 / 2 + 5 * kListenStepMs;
    return std::min(ms, kSweepAnswerMs);
}

void LinkWatch::Unheard()
{
    if (Globals::m_Networked) {
        RestUntilNextRound();
        return;
    }
    // The port came back while this question was out (to a device that
    // was away): the pass over every speed it asks for starts now, not
    // when the next round is due.
    if (m_sweepNext) {
        m_plan = {};
        Rest(0);
        return;
    }
    // During a pass, the next speed at once; after the last, the last
    // answered speed again at the next round. Otherwise, once the question
    // at the last answered speed is unheard, a pass over every other speed
    // at once (that one was asked just now). Replies heard at the last
    // answered speed, though not the name from the start (late ones, or a
    // reply cut short), are the amplifier talking there: no other speed is
    // asked.
    if (m_plan.sensing >= 0) {
        if (++m_plan.sensing < int(m_order.size())) {
            Rest(0);
            return;
        }
        // Nothing at any speed: the port goes back to the last answered
        // speed, where the next question goes, so that whatever the
        // amplifier sends meanwhile is heard, and identified, there.
        m_plan = {};
        AtSpeed(Transport(), RadioState::LastAnsweredRate());
    } else if (m_plan.talking || InProtocolForm(m_heard)) {
        m_plan.unheard = 0;
    } else if (++m_plan.unheard >= kUnheardBeforeSensing) {
        StartPass(false);
        Rest(0);
        return;
    }
    RestUntilNextRound();
}

} // namespace devlink
