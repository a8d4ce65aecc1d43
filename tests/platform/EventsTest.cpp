/*
 * Tests the helpers that let waiting code share the UI thread with the event loop. DoEvents
 * delivers pending events for a given time, Ticks measures time, and a CoopThread body starts and
 * resumes from that same loop, so these tests call Run and then pump with DoEvents. Timings use
 * the real clock, so upper limits are loose.
 */
#include "platform/CoopThread.h"
#include "platform/Events.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

using namespace platform;

TEST(DoEvents, WaitsTheFullTimeAndDeliversTimersAndSocketReads)
{
    QTcpServer server;
    // Port 0 lets the system pick a free port.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(2000));
    ASSERT_TRUE(server.waitForNewConnection(2000));
    QTcpSocket* peer = server.nextPendingConnection();
    ASSERT_NE(peer, nullptr);

    bool timerFired = false;
    QByteArray received;
    // Appends, because a stream may deliver the bytes in several pieces.
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { received += client.readAll(); });
    QTimer::singleShot(10, [&] { timerFired = true; });
    peer->write("^AN1;");
    peer->flush();

    QElapsedTimer t;
    t.start();
    DoEvents(50);
    EXPECT_GE(t.elapsed(), 50);
    EXPECT_TRUE(timerFired);
    EXPECT_EQ(received, QByteArray("^AN1;"));
}

TEST(DoEvents, NegativeRunsOnePassWithoutWaiting)
{
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    QElapsedTimer t;
    t.start();
    DoEvents(-1);
    EXPECT_LT(t.elapsed(), 40);
    EXPECT_TRUE(ran);
}

TEST(Ticks, CountSixtiethsOfASecond)
{
    const qint64 start = Ticks();
    DoEvents(100);
    const qint64 delta = Ticks() - start;
    // 100 ms is six ticks; five allows for rounding at either end.
    EXPECT_GE(delta, 5);
    EXPECT_LE(delta, 60); // generous: a loaded machine may run late
}

TEST(CoopThread, RunsOnTheEventLoopAndCountsAsRunningAtOnce)
{
    int runs = 0;
    CoopThread thread([&](CoopThread&) { ++runs; });
    thread.Run();
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_EQ(runs, 0); // nothing runs until the UI thread yields
    thread.Run();       // ignored while running
    DoEvents(-1);
    // Two calls of Run gave one run, so the second was not queued for later.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(CoopThread, KillStopsTheBodyAtItsNextWait)
{
    int passes = 0;
    CoopThread thread([&](CoopThread& self) {
        // Yield hands control back to the event loop, which is what lets the killer timer fire
        // between passes.
        while (self.Yield(5))
            ++passes;
    });
    thread.Run();
    // Killed once the body has been round its loop twice, however slowly
    // the machine runs; no pass completes after that.
    int passesAtKill = -1;
    QTimer killer;
    QObject::connect(&killer, &QTimer::timeout, [&] {
        if (passes < 2)
            return;
        passesAtKill = passes;
        thread.Kill();
        killer.stop();
    });
    killer.start(1);
    // At most 1000 waits of 10 ms, so a body that never stops fails the test after about ten
    // seconds instead of hanging it.
    for (int i = 0; i < 1000 && thread.IsRunning(); ++i)
        DoEvents(10);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_GE(passesAtKill, 2);
    EXPECT_EQ(passes, passesAtKill);
}

TEST(CoopThread, KillBeforeItBeginsDropsTheRun)
{
    int runs = 0;
    CoopThread thread([&](CoopThread&) { ++runs; });
    thread.Run();
    thread.Kill();
    EXPECT_FALSE(thread.IsRunning());
    // Gives a start left in the queue the chance to show itself.
    DoEvents(10);
    EXPECT_EQ(runs, 0);
}
