#pragma once
// The serial adapter pulled out and plugged back in, the amplifier now at
// another speed, while something of the program's stands on the screen (a
// message, a question, a file chooser): what the title did meanwhile. The
// waits are on the window's own title and port, with bounds far above the
// program's own recovery (about a second) for a loaded machine; the times
// are printed, not asserted.

#include "link/DataIO.h"
#include "link/LinkWatch.h"
#include "mainwindow/Window1.h"
#include "platform/Events.h"
#include "support/SimHarness.h"

#include <QElapsedTimer>
#include <QTest>

#include <iostream>
#include <optional>
#include <vector>

namespace replug {

struct Seen {
    QString titleAtFirst; // as it stood when the thing was shown
    bool gone = false;    // the serial number left the title once the port was gone
    qint64 goneMs = -1;
    bool plugged = false;
    bool reopened = false; // the transport opened the port again
    bool back = false;     // the amplifier found again at its new speed
    qint64 backMs = -1;
    QString title;         // the title at the end
    QByteArray heardAfterPlug; // what the amplifier was sent after the plug
};

inline bool HasSerialNumber(const Window1& win)
{
    return win.windowTitle().contains(QStringLiteral("S/N"));
}

// Pulls the adapter out, waits for the title to drop the serial number,
// plugs it back in with the amplifier at `speed` and waits for the title to
// name it there. `held`: the link is held for the user (a boot loader
// perhaps waiting for firmware): the port is opened again, and then nothing
// may be sent by the program for a few of the look-out's rounds.
inline Seen PullAndPlugBack(testsupport::SimHarness& sim, Window1& win, int speed, bool held = false)
{
    Seen seen;
    seen.titleAtFirst = win.windowTitle();
    QElapsedTimer since;
    since.start();
    sim.sim().unplugSerial();
    seen.gone = QTest::qWaitFor([&] { return !HasSerialNumber(win); }, 8000);
    seen.goneMs = since.elapsed();
    sim.setSpeed(speed);
    sim.clearLog();
    since.restart();
    seen.plugged = sim.sim().plugSerial();
    seen.reopened = QTest::qWaitFor([&] { return win.DataIO1()->LinkOpen(); }, 10000);
    if (held) {
        // Several of the look-out's rounds, had it asked.
        platform::DoEvents(3 * devlink::LinkWatch::kIntervalMs);
    } else {
        const QString backTitle = QStringLiteral(" - S/N 12345 on USB at %1 bps").arg(speed);
        seen.back = QTest::qWaitFor([&] { return win.windowTitle().endsWith(backTitle); }, 15000);
        seen.backMs = since.elapsed();
    }
    seen.heardAfterPlug = sim.received();
    seen.title = win.windowTitle();
    return seen;
}

// Pulls the adapter out as the `nth` request that begins with `prefix`
// (letter case ignored) goes out, and keeps the program's own record from
// then on: how many requests had been asked, and every wait that ended.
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
            if (requestsAtPull)
                waits.push_back(r);
        });
    }
    PullUnderQuestion(const PullUnderQuestion&) = delete;
    PullUnderQuestion& operator=(const PullUnderQuestion&) = delete;

    std::optional<quint64> requestsAtPull; // the requests asked when it was pulled
    std::vector<DataIO::WaitRecord> waits; // the waits ended since

private:
    int m_asked = 0;
};

inline void Print(const char* what, const Seen& seen)
{
    std::cout << "[ replugged ] " << what << ": the serial number gone " << seen.goneMs
              << " ms after the unplug, back " << seen.backMs << " ms after the plug\n";
}

} // namespace replug
