// The greeting asked of the session bus before the program starts: where a
// client would connect, and what counts as an answer. The buses are a
// listener that never writes a byte, one that hangs up, and a real
// dbus-daemon.

#include "app/SessionBus.h"

#include "BusPeers.h"
#include "support/TestEnvironment.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <gtest/gtest.h>

using app::BusAnswer;
using app::BusPlace;
using Kind = app::BusPlace::Kind;

TEST(SessionBus, PlacesAreReadFromTheAddressAsAClientReadsThem)
{
    struct Case {
        const char* address;
        std::vector<BusPlace> places;
    };
    const Case cases[] = {
        {"unix:path=/run/user/1000/bus", {{Kind::Path, "/run/user/1000/bus", {}}}},
        {"unix:abstract=/tmp/dbus-XYZ,guid=0123", {{Kind::Abstract, "/tmp/dbus-XYZ", {}}}},
        {"unix:path=/tmp/a%20b%2cc", {{Kind::Path, "/tmp/a b,c", {}}}},
        {"unix:runtime=yes", {{Kind::Path, "/run/user/7/bus", {}}}},
        {"tcp:host=127.0.0.1,port=5555,family=ipv4", {{Kind::Tcp, "127.0.0.1", "5555"}}},
        {"nonce-tcp:port=4444,noncefile=/x", {{Kind::Tcp, "localhost", "4444"}}},
        // In the order a client tries them; what names no socket to connect
        // to is passed over.
        {"autolaunch:;unix:tmpdir=/tmp;tcp:host=h,port=0;unix:path=/a;unix:abstract=b",
         {{Kind::Path, "/a", {}}, {Kind::Abstract, "b", {}}}},
        // A broken escape or pair spoils its entry only.
        {"unix:path=/a%2;unix:path;unix:path=/b", {{Kind::Path, "/b", {}}}},
        {"", {}},
        {"disabled:", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::BusPlaces(c.address, "/run/user/7"), c.places) << c.address;
}

TEST(SessionBus, OnlyAPlaceThatTakesTheConnectionAndSaysNothingIsNoAnswer)
{
    const QString root = testsupport::TempRoot();
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(root + "/silent")) << silent.errorString().toStdString();
    QLocalServer hangsUp;
    ASSERT_TRUE(hangsUp.listen(root + "/hangs-up")) << hangsUp.errorString().toStdString();
    QObject::connect(&hangsUp, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* s = hangsUp.nextPendingConnection())
            s->abort();
    });
    busdesk::SessionBus bus;
    ASSERT_TRUE(bus.Start()) << bus.Error().toStdString();

    const auto path = [&](const QString& name) { return BusPlace{Kind::Path, (root + "/" + name).toStdString(), {}}; };
    const BusPlace daemon{Kind::Path, bus.SocketPath().toStdString(), {}};
    const BusPlace nothing = path("nothing-here");
    struct Case {
        const char* what;
        std::vector<BusPlace> places;
        BusAnswer answer;
    };
    const Case cases[] = {
        {"no place", {}, BusAnswer::NoBus},
        {"nothing listens", {nothing}, BusAnswer::NoBus},
        {"a real bus", {daemon}, BusAnswer::Answered},
        {"a bus that never answers", {path("silent")}, BusAnswer::NoAnswer},
        {"a bus that hangs up", {path("hangs-up")}, BusAnswer::Answered},
        // The first place that takes the connection decides, as it does
        // for a client.
        {"nothing, then a silent bus", {nothing, path("silent")}, BusAnswer::NoAnswer},
        {"a real bus, then a silent one", {daemon, path("silent")}, BusAnswer::Answered},
    };
    for (const Case& c : cases) {
        // The hang-up is the listener's, on this thread's event loop: the
        // greeting is asked on another.
        BusAnswer answer{};
        busdesk::RunBeside([&] { answer = app::AskBus(c.places, std::chrono::milliseconds(300)); });
        EXPECT_EQ(answer, c.answer) << c.what;
    }
}
