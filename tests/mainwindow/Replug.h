#pragma once
// The serial adapter pulled out and plugged back in, the amplifier now at
// another speed, while something of the program's stands on the screen (a
// message, a question, a file chooser): what the program did meanwhile,
// from its own record (the window's title as it changed, the transport's
// reopening of the port, the requests written and the speed each went
// at). The waits end on those; their bound only ends a test that would
// hang.

#include "link/DataIO.h"
#include "link/LinkWatch.h"
#include "mainwindow/Window1.h"
#include "platform/Events.h"
#include "support/SimHarness.h"

#include <QObject>
#include <QSerialPort>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

namespace replug {

// Ends a wait of a test that would otherwise hang; the program's recovery
// takes about a second.
constexpr int kHungMs = 60000;

// A request the program wrote, at the speed it went at.
struct Written {
    QByteArray request;
    qint32 rate = 0;
    bool afterReopen = false; // the transport had opened the port again
};

struct Seen {
    QString titleAtFirst; // as it stood when the thing was shown
    bool gone = false;    // the serial number left the title while the port was gone
    bool plugged = false;
    bool reopened = false; // the transport opened the port again by itself
    // The title named the amplifier at its new speed, found by a name
    // question written at that speed on the port the transport reopened.
    bool back = false;
    QString title;         // the title at the end
    QByteArray heardAfterPlug; // what the amplifier received after the plug
    std::vector<Written> writtenAfterPlug; // what the program wrote after the plug
};

inline bool HasSerialNumber(const Window1& win)
{
    return win.windowTitle().contains(QStringLiteral("S/N"));
}

// Pulls the adapter out, waits for the title to drop the serial number,
// plugs it back in with the amplifier at `speed` and waits for the
// transport to open the port again and the title to name the amplifier
// there. `held`: the link is held for the user (a boot loader perhaps
// waiting for firmware): the port is opened again, and then nothing may be
// sent by the program for a few of the look-out's rounds.
inline Seen PullAndPlugBack(testsupport::SimHarness& sim, Window1& win, int speed, bool held = false)
{
    Seen seen;
    seen.titleAtFirst = win.windowTitle();
    DataIO& io = *win.DataIO1();
    const QString backTitle = QStringLiteral(" - S/N 12345 on USB at %1 bps").arg(speed);
    // The record, kept from the plug on, until this returns.
    std::optional<size_t> writtenWhenBack;
    QObject record;
    QObject::connect(&io, &DataIO::RequestWritten, &record, [&](const QByteArray& request) {
        if (seen.plugged)
            seen.writtenAfterPlug.push_back({request, io.serialPort()->baudRate(), seen.reopened});
    });
    QObject::connect(&io, &DataIO::PortReopened, &record, [&] { seen.reopened = seen.plugged; });
    QObject::connect(&win, &QWidget::windowTitleChanged, &record, [&](const QString& title) {
        if (seen.plugged && !writtenWhenBack && title.endsWith(backTitle))
            writtenWhenBack = seen.writtenAfterPlug.size();
    });

    sim.sim().unplugSerial();
    seen.gone = QTest::qWaitFor([&] { return !HasSerialNumber(win); }, kHungMs);
    sim.setSpeed(speed);
    sim.clearLog();
    seen.plugged = sim.sim().plugSerial();
    (void)QTest::qWaitFor([&] { return seen.reopened; }, kHungMs);
    if (held) {
        // Several of the look-out's rounds, had it asked.
        platform::DoEvents(3 * devlink::LinkWatch::kIntervalMs);
    } else if (QTest::qWaitFor([&] { return writtenWhenBack.has_value(); }, kHungMs)) {
        const auto first = seen.writtenAfterPlug.begin();
        seen.back = std::any_of(first, first + std::ptrdiff_t(*writtenWhenBack), [speed](const Written& w) {
            return w.afterReopen && w.rate == speed && w.request == "^I;";
        });
    }
    seen.heardAfterPlug = sim.received();
    seen.title = win.windowTitle();
    return seen;
}

// Pulls the adapter out as the `nth` request that begins with `prefix`
// (letter case ignored) goes out, and keeps the program's own record from
// then on: how many requests had been asked, every wait that ended, and
// the program's counted pauses as the first of them ended. A tool whose
// wait ended at the close tells its message with no pause of its own in
// between (PausedSinceFirstWaitEnded() is 0 when it is told): a pause
// there, of any length, keeps the user waiting for a port that is gone
// just as a pause inside the wait would.
class PullUnderQuestion {
public:
    PullUnderQuestion(testsupport::SimHarness& sim, DataIO& io, QObject* context, QByteArray prefix, int nth = 1)
    {
        QObject::connect(&io, &DataIO::RequestWritten, context,
                         [this, &sim, &io, prefix = prefix.toLower(), nth](const QByteArray& request) {
                             if (requestsAtPull || !request.toLower().startsWith(prefix) || ++m_asked < nth)
                                 return;
                             requestsAtPull = io.Last().requests;
                             sim.sim().unplugSerial();
                         });
        QObject::connect(&io, &DataIO::AnswerWaitEnded, context, [this](const DataIO::WaitRecord& r) {
            if (!requestsAtPull)
                return;
            if (waits.empty())
                m_pausedAtFirstEnd = platform::PausedMs();
            waits.push_back(r);
        });
    }
    PullUnderQuestion(const PullUnderQuestion&) = delete;
    PullUnderQuestion& operator=(const PullUnderQuestion&) = delete;

    std::optional<quint64> requestsAtPull; // the requests asked when it was pulled
    std::vector<DataIO::WaitRecord> waits; // the waits ended since

    // The milliseconds of pause the program has asked for (DoEvents,
    // SleepMs) since the first wait after the pull ended; empty while none
    // has ended.
    std::optional<qint64> PausedSinceFirstWaitEnded() const
    {
        if (!m_pausedAtFirstEnd)
            return std::nullopt;
        return platform::PausedMs() - *m_pausedAtFirstEnd;
    }

private:
    int m_asked = 0;
    std::optional<qint64> m_pausedAtFirstEnd;
};

} // namespace replug
