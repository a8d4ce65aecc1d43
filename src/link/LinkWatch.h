#pragma once
// The look-out for an amplifier that stopped answering. Once the program
// has concluded that it is not answering, the watch asks it to name itself
// ("^I;") once a second, on whatever tab is shown, at the speed it last
// answered at (speed sensing that found nothing leaves the port at 4800
// bit/s; the watch's own asking at every speed leaves it at the last
// answered speed). On a serial link, after two questions unheard at that
// speed, with nothing in the protocol's form heard there meanwhile (late
// replies are the amplifier talking at that speed), it asks at once at
// every other speed in turn, then at the last
// speed again after the interval: a speed taken wrongly, or an amplifier
// set to another speed meanwhile, cannot keep it deaf, and an amplifier
// answering again at any speed is heard within some 4 s. A serial port
// closed by a failure (an adapter pulled out) is opened again about once
// a second, under the same name, and asked at once when it opens; unheard
// there, the other speeds follow at once, as the amplifier may be back at
// any. The questions do not block: answers are gathered on a timer.
// When the amplifier names itself the owner identifies it again; when
// something else identified it meanwhile (Test Communications), the watch
// stops by itself.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

class DataIO;

namespace devlink {

class LinkWatch : public QObject {
public:
    // `mayAsk`: nothing else is using the link now (no tool, no test, no
    // start-up). `found`: the amplifier named itself; the owner identifies
    // it (its waits may run the event loop).
    LinkWatch(std::function<bool()> mayAsk, std::function<void()> found, QObject* parent = nullptr);

    // Start looking (again), from the last answered speed; asking begins
    // after one interval.
    void Arm();
    void Disarm();
    bool Armed() const { return m_step != Step::Off; }
    // A question is out: the receive events leave the input to the watch.
    bool Asking() const { return m_step == Step::Listening; }

    static constexpr int kIntervalMs = 1000;
    // How long an answer to "^I;" may take (the identification's own limit
    // is 12 ticks, 200 ms).
    static constexpr int kAnswerMs = 300;
    // At the other speeds, the identification's own limit: a name later
    // than that would not be taken there by the identification either.
    static constexpr int kSweepAnswerMs = 200;
    static constexpr int kListenStepMs = 10;
    // How soon the watch looks again when someone else was using the link.
    static constexpr int kBusyRetryMs = 100;
    // Questions unheard at the last answered speed before every other
    // speed is asked in turn.
    static constexpr int kUnheardBeforeSensing = 2;

private:
    enum class Step {
        Off,       // not looking
        Resting,   // the interval before the next question
        Listening, // a question is out; its answer is gathered
    };

    // Which speed the next question goes at; a new look starts afresh.
    struct Plan {
        int unheard = 0;  // questions unheard at the last answered speed
        int sensing = -1; // while the other speeds are asked in turn, the one asked
    };

    void Tick();
    void Ask();
    void Listen();
    void Rest(int ms = kIntervalMs);
    void Unheard();
    // The first index of kSensedRates from `from` on that is not the last
    // answered speed; -1 past the last.
    static int NextOtherRate(int from);
    // The serial port at `rate` bit/s.
    static void AtSpeed(DataIO& io, double rate);

    std::function<bool()> m_mayAsk;
    std::function<void()> m_found;
    QTimer m_timer;
    QElapsedTimer m_askedAt;
    QByteArray m_heard;
    Step m_step = Step::Off;
    Plan m_plan;
};

} // namespace devlink
