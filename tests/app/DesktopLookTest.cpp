// What the desktop's look leaves out for the run, from what its helper said,
// and how the program reads a helper: from its word that it is ready, to
// its bound.

#include "app/DesktopLook.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QtGlobal>

#include <optional>
#include <vector>

using app::Finding;
using app::LeftOut;
using app::LookRun;
using app::Service;
using app::Verdict;
using app::Why;

namespace {

// What a look found, made by the look's file at kLook.
const std::string kLook = "/opt/vla/vla2200-desktop-look";
app::DesktopLook Found(Finding session, Finding accessibility, Finding menu, LookRun run = LookRun::Asked)
{
    app::DesktopLook look;
    look.session = session;
    look.accessibility = accessibility;
    look.menu = menu;
    look.run = run;
    look.program = kLook;
    return look;
}

} // namespace

TEST(DesktopLook, WhatDidNotAnswerIsLeftOutInTheNameOfTheServiceThatHeldIt)
{
    constexpr Verdict A = Verdict::Answered, N = Verdict::Absent, L = Verdict::Late, F = Verdict::Failed,
                      U = Verdict::Unused;
    constexpr Service Bus = Service::SessionBus, A11y = Service::AccessibilityBus,
                      Registry = Service::AccessibilityRegistry, Menu = Service::GlobalMenu;
    const Finding answered{A, Bus}, absent{N, Bus};
    struct Case {
        const char* what;
        struct {
            Finding session, accessibility, menu;
            LookRun run = LookRun::Asked;
        } look;
        bool a11yNamed; // the environment names the accessibility bus
        std::vector<LeftOut> out;
    };
    const Case cases[] = {
        {"all answered", {answered, answered, answered}, false, {}},
        {"no bus", {absent, absent, absent}, false, {}},
        // No screen reader on: the accessibility bus the desktop names is
        // left alone, which is no fault of the desktop's.
        {"an accessibility bus unused", {answered, {U, Bus}, answered}, false, {}},
        // The session bus held the helper: what it would have asked there
        // was never asked, and goes with it.
        {"a late session bus", {{L, Bus}, {L, Bus}, {L, Bus}}, false, {{Bus, Why::Late}}},
        // Its greeting answered, the bus itself then held a call only it
        // answers: the bus is named, not what was asked through it.
        {"a bus that greets and answers nothing after", {answered, {L, Bus}, {L, Bus}}, false, {{Bus, Why::Late}}},
        // The accessibility bus named in the environment answered; the menu
        // alone waited on the session bus: the bus is named all the same.
        {"a menu held on the session bus", {answered, answered, {L, Bus}}, true, {{Bus, Why::Late}}},
        {"a late accessibility bus", {answered, {L, A11y}, answered}, false, {{A11y, Why::Late}}},
        {"a late accessibility registry", {answered, {L, Registry}, answered}, false, {{Registry, Why::Late}}},
        {"a late global menu", {answered, answered, {L, Menu}}, false, {{Menu, Why::Late}}},
        {"a late registry and a late global menu", {answered, {L, Registry}, {L, Menu}}, false,
         {{Registry, Why::Late}, {Menu, Why::Late}}},
        // Named in the environment, the accessibility bus is asked with or
        // without a session bus.
        {"no session bus, an accessibility bus named and late", {absent, {L, A11y}, absent}, true,
         {{A11y, Why::Late}}},
        {"a late session bus, an accessibility registry named and late", {{L, Bus}, {L, Registry}, {L, Bus}}, true,
         {{Bus, Why::Late}, {Registry, Why::Late}}},
        // The look's own failure is told as its own, with its file, and
        // leaves out only what it had not learned.
        {"a helper killed or stopped before it learned anything", {{L, Bus}, {L, Bus}, {L, Bus}, LookRun::Failed},
         false, {{Bus, Why::NotAsked, kLook}}},
        {"a helper killed or stopped while the registrar was asked", {answered, answered, {L, Menu}, LookRun::Failed},
         false, {{Menu, Why::NotAsked, kLook}}},
        {"the second process killed or stopped", {answered, {F, Bus}, answered}, false, {{A11y, Why::NotAsked, kLook}}},
        {"the second process killed while the registry was asked", {answered, {F, Registry}, answered}, false,
         {{Registry, Why::NotAsked, kLook}}},
        {"a helper that could not be started", {{L, Bus}, {L, Bus}, {L, Bus}, LookRun::NotStarted}, false,
         {{Bus, Why::NotStarted, kLook}}},
        {"a helper not ready in time", {{L, Bus}, {L, Bus}, {L, Bus}, LookRun::NotReady}, false,
         {{Bus, Why::NotInTime, kLook}}},
    };
    const QByteArray before = qgetenv("AT_SPI_BUS_ADDRESS");
    for (const Case& c : cases) {
        if (c.a11yNamed)
            qputenv("AT_SPI_BUS_ADDRESS", "unix:path=/nowhere");
        else
            qunsetenv("AT_SPI_BUS_ADDRESS");
        EXPECT_EQ(app::WhatToLeaveOut(Found(c.look.session, c.look.accessibility, c.look.menu, c.look.run)), c.out)
            << c.what;
    }
    if (before.isNull())
        qunsetenv("AT_SPI_BUS_ADDRESS");
    else
        qputenv("AT_SPI_BUS_ADDRESS", before);
}

TEST(DesktopLook, TheLogSaysWhyInTrueWords)
{
    EXPECT_EQ(app::LeftOutText({Service::SessionBus, Why::Late}),
              "The desktop's session bus did not answer within 2 s: the program runs without it (no screen reader, "
              "no global menu).");
    EXPECT_EQ(app::LeftOutText({Service::AccessibilityRegistry, Why::Late}),
              "The desktop's accessibility registry did not answer within 2 s: the program runs without a screen "
              "reader.");
    // No service is blamed for the program's own look: it is named, with
    // its file.
    EXPECT_EQ(app::LeftOutText({Service::GlobalMenu, Why::NotAsked, kLook}),
              "The program's own look at the desktop (/opt/vla/vla2200-desktop-look) failed before it asked the "
              "global menu: the menu bar stays in the window.");
    EXPECT_EQ(app::LeftOutText({Service::SessionBus, Why::NotStarted, kLook}),
              "The program's own look at the desktop (/opt/vla/vla2200-desktop-look) could not be started, so the "
              "session bus was not asked: the program runs without it (no screen reader, no global menu).");
    EXPECT_EQ(app::LeftOutText({Service::SessionBus, Why::NotInTime, kLook}),
              "The program's own look at the desktop (/opt/vla/vla2200-desktop-look) was not ready within 5 s to ask "
              "the session bus: the program runs without it (no screen reader, no global menu).");
}

// Where every way to a session bus fails at once and no accessibility bus
// is named, the toolkit finds nothing at once: the look starts no helper
// and finds every use absent. Anything the library could reach, or start,
// is the helper's to ask.
TEST(DesktopLook, NothingToAskIsKnownWithoutAHelper)
{
    QLocalServer bus;
    ASSERT_TRUE(bus.listen(testsupport::TempRoot() + "/nothing-to-ask-bus")) << bus.errorString().toStdString();
    const QByteArray there = "unix:path=" + bus.fullServerName().toUtf8();
    const QByteArray gone = "unix:path=" + testsupport::TempRoot().toUtf8() + "/no-bus-here";
    const QByteArray runtimeWithBus = testsupport::TempRoot().toUtf8() + "/runtime-with-bus";
    ASSERT_TRUE(QDir().mkpath(runtimeWithBus));
    QFile socketStandIn(runtimeWithBus + "/bus");
    ASSERT_TRUE(socketStandIn.open(QIODevice::WriteOnly));
    socketStandIn.close();
    const bool launcherInstalled = QFile::exists(QStringLiteral("/usr/bin/dbus-launch"));
    const QByteArray goneAndLeftOut = gone + ";disabled:";
    const QByteArray goneThenThere = gone + ";" + there;
    const QByteArray thereWithKey = there + ",guid=0123";
    struct Case {
        const char* what;
        const char* session; // DBUS_SESSION_BUS_ADDRESS, unset for none
        const char* runtime; // XDG_RUNTIME_DIR, unset for none
        const char* a11y;    // AT_SPI_BUS_ADDRESS, unset for none
        bool nothing;
    };
    const Case cases[] = {
        {"a path with nothing there", gone.constData(), nullptr, nullptr, true},
        {"a path with nothing there and one the program left out", goneAndLeftOut.constData(), nullptr, nullptr,
         true},
        {"the bus the program left out", "disabled:", nullptr, nullptr, true},
        {"a bus listening", there.constData(), nullptr, nullptr, false},
        {"a missing path before a bus listening", goneThenThere.constData(), nullptr, nullptr, false},
        {"a bus with a key after its path", thereWithKey.constData(), nullptr, nullptr, false},
        {"another transport", "tcp:host=127.0.0.1,port=1", nullptr, nullptr, false},
        {"an escaped path", "unix:path=/no%2dbus", nullptr, nullptr, false},
        {"an accessibility bus named", gone.constData(), nullptr, "unix:path=/nowhere", false},
        {"none named, the runtime folder's bus", nullptr, runtimeWithBus.constData(), nullptr, false},
        // The display is the test's own environment's: without one, or
        // without dbus-launch, the library would start no bus.
        {"none named, no runtime bus", nullptr, nullptr, nullptr,
         !(launcherInstalled && !qEnvironmentVariableIsEmpty("DISPLAY"))},
    };
    const char* names[] = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "AT_SPI_BUS_ADDRESS"};
    std::vector<std::optional<QByteArray>> before;
    for (const char* name : names)
        before.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    for (const Case& c : cases) {
        const char* values[] = {c.session, c.runtime, c.a11y};
        for (size_t i = 0; i < std::size(names); ++i)
            values[i] ? qputenv(names[i], values[i]) : qunsetenv(names[i]);
        EXPECT_EQ(app::NothingToAsk(), c.nothing) << c.what;
        if (c.nothing) {
            const app::DesktopLook look = app::LookAtTheDesktop();
            EXPECT_TRUE(look.program.empty()) << c.what << ": a helper was started";
            EXPECT_EQ(look.run, LookRun::Asked) << c.what;
            for (const Finding& f : {look.session, look.accessibility, look.menu})
                EXPECT_EQ(f.verdict, Verdict::Absent) << c.what;
            EXPECT_TRUE(app::WhatToLeaveOut(look).empty()) << c.what;
        }
    }
    for (size_t i = 0; i < std::size(names); ++i)
        before[i] ? qputenv(names[i], *before[i]) : qunsetenv(names[i]);
}

namespace {

// A helper played by the shell: `script` is what it does.
app::DesktopLook LookWith(const std::string& script, std::chrono::milliseconds readyBound = app::kDesktopLookReadyBound)
{
    return app::LookAtTheDesktop(app::kDesktopLookBound, readyBound, {"/bin/sh", "-c", script, "helper"});
}

// The registry started on demand for the accessibility, then asked.
constexpr const char* kRegistryStarted = "echo ready; echo 'session answered'; echo 'menu absent'; "
                                         "echo 'accessibility asks accessibility-bus'; "
                                         "echo 'accessibility starts accessibility-registry'; ";
constexpr const char* kRegistryAsked = "echo 'accessibility asks accessibility-registry'; ";

constexpr const char* kAllAnswer = "echo 'session answered'; echo 'accessibility answered'; echo 'menu answered'";

} // namespace

// The helper's own start is not the desktop's time: a helper that is slow
// to start (as on a busy machine) and whose desktop answers within the
// bound from its readiness finds a desktop that answers, though the
// answers come after the bound counted from its start.
TEST(DesktopLook, TheBoundCountsFromTheHelpersReadiness)
{
    static_assert(app::kDesktopLookBound == std::chrono::milliseconds(2000), "the pauses below are set for 2 s");
    // 1.5 s to start, the answers 1 s after "ready": 2.5 s from the start,
    // whatever the machine's speed, and half the bound from the readiness.
    const std::string slowStartSlowDesktop = "sleep 1.5; echo ready; sleep 1; ";
    const app::DesktopLook look = LookWith(slowStartSlowDesktop + kAllAnswer);
    EXPECT_EQ(look.run, LookRun::Asked);
    EXPECT_EQ(look.session.verdict, Verdict::Answered);
    EXPECT_EQ(look.accessibility.verdict, Verdict::Answered);
    EXPECT_EQ(look.menu.verdict, Verdict::Answered);
}

TEST(DesktopLook, WhatTheHelperWasAskingWhenTheBoundCameIsWhatHeldIt)
{
    struct Case {
        const char* what;
        std::string script;
        LookRun run;
        Verdict accessibility;
        Service heldBy;
    };
    const Case cases[] = {
        {"held by the registry",
         "echo ready; echo 'session answered'; echo 'menu absent'; echo 'accessibility asks accessibility-bus'; "
         "echo 'accessibility asks accessibility-registry'; exec sleep 30",
         LookRun::Asked, Verdict::Late, Service::AccessibilityRegistry},
        // The program's bound is the only one: a helper that ends by
        // itself (a signal, an alarm) before saying all failed, whatever
        // it was asking.
        {"killed by a signal before saying all",
         "echo ready; echo 'session answered'; echo 'menu absent'; echo 'accessibility asks accessibility-bus'; "
         "kill -ALRM $$",
         LookRun::Failed, Verdict::Late, Service::AccessibilityBus},
        {"no screen reader on", std::string("echo ready; echo 'session answered'; echo 'menu absent'; ") +
         "echo 'accessibility asks accessibility-bus'; echo 'accessibility unused'; exec sleep 30",
         LookRun::Asked, Verdict::Unused, Service::SessionBus},
        {"ended before saying all", "echo ready; echo 'session answered'; exit 0", LookRun::Failed, Verdict::Late,
         Service::SessionBus},
        {"every answer", std::string("echo ready; ") + kAllAnswer, LookRun::Asked, Verdict::Answered,
         Service::SessionBus},
        // Stopped (a signal, a debugger) while it asks: the look failed,
        // whatever it was asking.
        {"stopped while asking", "echo ready; echo 'session answered'; echo 'accessibility asks accessibility-bus'; "
         "kill -STOP $$",
         LookRun::Failed, Verdict::Late, Service::AccessibilityBus},
        {"its second process failed", "echo ready; echo 'session answered'; echo 'menu absent'; "
         "echo 'accessibility failed'; exec sleep 30",
         LookRun::Asked, Verdict::Failed, Service::SessionBus},
        // A registry the bus starts on demand has 5 s for its start, and
        // the bound again from the moment it is there.
        {"a registry answering within its start", std::string(kRegistryStarted) + "sleep 2.5; " + kRegistryAsked +
         "sleep 1; echo 'accessibility answered'",
         LookRun::Asked, Verdict::Answered, Service::SessionBus},
        {"a registry there at its start's end", std::string(kRegistryStarted) + "sleep 4.5; " + kRegistryAsked +
         "sleep 1; echo 'accessibility answered'",
         LookRun::Asked, Verdict::Answered, Service::SessionBus},
        {"a registry held in its start", std::string(kRegistryStarted) + "exec sleep 30", LookRun::Asked,
         Verdict::Late, Service::AccessibilityRegistry},
    };
    for (const Case& c : cases) {
        const app::DesktopLook look = LookWith(c.script);
        EXPECT_EQ(look.run, c.run) << c.what;
        EXPECT_EQ(look.accessibility.verdict, c.accessibility) << c.what;
        if (c.accessibility == Verdict::Late) {
            EXPECT_EQ(look.accessibility.heldBy, c.heldBy) << c.what;
        }
    }
}

// A helper that never gets ready is given up at its own bound, not taken
// for a desktop that did not answer.
TEST(DesktopLook, AHelperNeverReadyIsALookNotMadeInTime)
{
    const app::DesktopLook look = LookWith("exec sleep 30", std::chrono::milliseconds(300));
    EXPECT_EQ(look.run, LookRun::NotReady);
}
