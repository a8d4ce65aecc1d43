#pragma once
// The look-out for an amplifier that stopped answering. Once the program
// has concluded that it is not answering, the watch asks it to name itself
// ("^I;") once a second, on whatever tab is shown, at the speed it last
// answered at (speed sensing that found nothing leaves the port at 4800
// bit/s). On a serial link, after a few questions unheard at that speed it
// asks once at every speed in turn, then at the last speed again: a speed
// taken wrongly, or an amplifier set to another speed meanwhile, cannot
// keep it deaf. A serial port closed by a failure (an adapter pulled out)
// is opened again about once a second, under the same name, and asked at
// once when it opens. The questions do not block: answers are gathered on
// a timer.
// When the amplifier names itself the owner identifies it again; when
// something else identified it meanwhile (Test Communications), the watch
// stops by itself.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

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
    static constexpr int kListenStepMs = 10;
    // Questions unheard at the last answered speed before every speed is
    // asked in turn.
    static constexpr int kUnheardBeforeSensing = 3;

private:
    enum class Step {
        Off,       // not looking
        Resting,   // the interval before the next question
        Listening, // a question is out; its answer is gathered
    };

    // Which speed the next question goes at; a new look starts afresh.
    struct Plan {
        int unheard = 0;  // questions unheard at the last answered speed
        int sensing = -1; // while every speed is asked in turn, the next one
    };

    void Tick();
    void Ask();
    void Listen();
    void Rest(int ms = kIntervalMs);
    void Unheard();

    std::function<bool()> m_mayAsk;
    std::function<void()> m_found;
    QTimer m_timer;
    QElapsedTimer m_askedAt;
    QByteArray m_heard;
    Step m_step = Step::Off;
    Plan m_plan;
};

} // namespace devlink
