#pragma once
// The look-out for an amplifier that stopped answering. Once the program
// has concluded that it is not answering, the watch asks it to name itself
// ("^I;"), on whatever tab is shown and under whatever tool window stands
// idle, at the speed it last answered at (speed sensing that found nothing
// leaves the port at 4800 bit/s; the watch's own asking at every speed
// leaves it at the last answered speed). On a serial link, once a question
// is unheard at that speed, with nothing in the protocol's form heard
// there (late replies are the amplifier talking at that speed), it asks at
// once at every other speed in turn: a speed taken wrongly, or an
// amplifier set to another speed meanwhile, cannot keep it deaf. Each
// round (the question at the last speed and the pass over the others)
// begins a little less than a second after the one before began, so that
// every speed is asked within a second whatever the timers' and the
// machine's delays. A pass over the speeds goes first to the speeds the
// amplifier was heard at before, most recent first, and listens at each as
// long as the name takes there: its bytes on the wire at that speed plus
// what the amplifier was measured to take to answer. A tool's question at
// the last answered speed that went unheard (the Clock's reading) is a
// question there too: a pass over the other speeds follows it at once, and
// the round's own question comes when it is due. A serial port closed
// by a failure (an adapter pulled out) is opened again by the transport;
// once it is, the watch asks at once at every speed, the last answered
// first, as the amplifier may be back at any. The questions do not block:
// answers are gathered on a timer. When the amplifier names itself the
// owner identifies it again; when something else identified it meanwhile
// (Test Communications), the watch stops by itself. Nothing is asked while
// the link is in use by an exchange (ExchangeScope) or held for the user
// (HeldForUser).
//
// Its other duty, while the link is up: main firmware identified without
// a serial number read whole (the title shows none) is asked for it again
// ("^sn;") while the link is quiet, until a whole one comes.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

class DataIO;

namespace devlink {

class LinkWatch : public QObject {
public:
    // `mayAsk`: nothing else is using the link now (no exchange out, no
    // test, no start-up). `found`: the amplifier named itself; the owner identifies
    // it (its waits may run the event loop). `quiet`: nobody reads the
    // amplifier's replies but whoever asks (no poll, no terminal), for a
    // question while the link is up.
    LinkWatch(std::function<bool()> mayAsk, std::function<void()> found, std::function<bool()> quiet = {},
              QObject* parent = nullptr);

    // Start looking (again), from the last answered speed: on a serial link
    // a first round at every speed at once, on the network a question after
    // one round's time; looking again, the next question after one round's time.
    void Arm();
    void Disarm();
    bool Armed() const { return m_step != Step::Off && m_duty == Duty::Lost; }
    // Main firmware was identified without a serial number read whole: it
    // is asked for again one round's time from now, once the link is free and
    // quiet, and every kSerialAgainMs after that until a whole one comes
    // (the title then shows it), the link is lost or something else reads
    // it. One short question at a time: cheap on a link that is up.
    void AskSerialNumber();
    bool SerialNumberWanted() const { return m_step != Step::Off && m_duty == Duty::SerialNumber; }
    // The transport opened the serial port again: the next question, at
    // once, begins a pass over every speed, the last answered first.
    void PortBack();
    // A tool's question at the last answered speed (the clock's reading)
    // went unheard: when the watch is between rounds and the port at that
    // speed, a pass over every other speed begins at once. The round's own
    // question at that speed stays due when it was (an amplifier may
    // answer the name and not the tool's question).
    void ToolUnheard();
    // What came since a question at one speed is the amplifier talking at
    // that speed (late, cut, or another question's reply): plain text with
    // a reply's "^" or ";" in it. Bytes read at a speed other than the
    // sender's come as framing noise, seldom as clean text.
    static bool InProtocolForm(const QByteArray& heard);
    // A round of questions is under way: a question out, or a pass over
    // the speeds part-way.
    bool InRound() const { return m_step == Step::Listening || (m_step != Step::Off && m_plan.sensing >= 0); }
    // How long a question of a pass over the speeds is listened to at
    // `rate` bit/s, in ms.
    int SweepListenMs(int rate) const;
    // A question is out: the receive events leave the input to the watch.
    bool Asking() const { return m_step == Step::Listening; }
    // Between questions: how long this rest was set for, in ms; -1 when
    // not resting.
    int RestMs() const { return m_step == Step::Resting ? m_timer.interval() : -1; }

    // Every speed is asked within this long of the one before it there.
    static constexpr int kIntervalMs = 1000;
    // From the beginning of one round of questions to the next: short of
    // the interval by what a busy machine may add to a timer and a write.
    static constexpr int kRoundMs = 880;
    // How long an answer to "^I;" may take at the last answered speed (the
    // identification's own limit is 12 ticks, 200 ms).
    static constexpr int kAnswerMs = 300;
    // At the other speeds, at most the identification's own limit: a name
    // later than that would not be taken there by the identification
    // either. The same until the amplifier's answering time is measured.
    static constexpr int kSweepAnswerMs = 200;
    // The question and the amplifier's name ("^VLA2200;"), in bytes.
    static constexpr int kQuestionBytes = 3;
    static constexpr int kNameBytes = 9;
    static constexpr int kListenStepMs = 10;
    // How soon the watch looks again when someone else was using the link.
    static constexpr int kBusyRetryMs = 100;
    // How often the serial number is asked again while it does not come
    // whole.
    static constexpr int kSerialAgainMs = 5000;
    // Questions unheard at the last answered speed before every other
    // speed is asked in turn.
    static constexpr int kUnheardBeforeSensing = 1;

private:
    // What the watch is for now: the amplifier lost, or its serial number
    // missing while the link is up.
    enum class Duty { Lost, SerialNumber };

    enum class Step {
        Off,       // not looking
        Resting,   // the interval before the next question
        Listening, // a question is out; its answer is gathered
    };

    // Which speed the next question goes at; a new look starts afresh.
    struct Plan {
        int unheard = 0;  // questions unheard at the last answered speed
        int sensing = -1; // while the speeds are asked in turn, the index in m_order
        bool talking = false; // replies in the protocol's form came at the last speed before its question
    };

    void Tick();
    void Ask();
    // The question goes out on its own (earlier input dropped); its
    // answer is gathered from the next step.
    void Put(DataIO& io, const QString& question);
    void Listen();
    // The serial-number duty's question and its answer.
    void AskSerial();
    void ListenSerial();
    void Rest(int ms = kRoundMs);
    // The round of questions is over: the next begins kRoundMs after this
    // one began.
    void RestUntilNextRound();
    void Unheard();
    // A pass over the speeds begins; the last answered speed is in it (at
    // its head) only when asked for.
    void StartPass(bool withLastAnswered);
    // The amplifier named itself after `ms` at `rate`: how long it takes
    // to answer, beyond the bytes on the wire.
    void NoteAnswer(int rate, qint64 ms);
    // The serial port at `rate` bit/s.
    static void AtSpeed(DataIO& io, double rate);

    std::function<bool()> m_mayAsk;
    std::function<void()> m_found;
    std::function<bool()> m_quiet;
    QTimer m_timer;
    QElapsedTimer m_askedAt;
    QElapsedTimer m_roundAt; // the beginning of the round of questions under way
    QByteArray m_heard;
    Step m_step = Step::Off;
    Duty m_duty = Duty::Lost;
    Plan m_plan;
    bool m_sweepNext = false;
    std::vector<int> m_order;   // the speeds of the pass under way
    std::vector<int> m_heardAt; // speeds the amplifier answered at, most recent first
    int m_latencyMs = -1;       // what it takes to answer; -1 not measured
};

} // namespace devlink
