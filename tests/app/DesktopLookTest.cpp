// What the desktop's look leaves out for the run, from what its helper said,
// and how the program reads a helper: from its word that it is ready, to
// its bound.

#include "app/DesktopLook.h"

#include <gtest/gtest.h>

#include <QtGlobal>

using app::Finding;
using app::LeftOut;
using app::LookRun;
using app::Service;
using app::Verdict;
using app::Why;

TEST(DesktopLook, WhatDidNotAnswerIsLeftOutInTheNameOfTheServiceThatHeldIt)
{
    constexpr Verdict A = Verdict::Answered, N = Verdict::Absent, L = Verdict::Late;
    constexpr Service Bus = Service::SessionBus, A11y = Service::AccessibilityBus,
                      Registry = Service::AccessibilityRegistry, Menu = Service::GlobalMenu;
    const Finding answered{A, Bus}, absent{N, Bus};
    struct Case {
        const char* what;
        app::DesktopLook look;
        bool a11yNamed; // the environment names the accessibility bus
        std::vector<LeftOut> out;
    };
    const Case cases[] = {
        {"all answered", {answered, answered, answered}, false, {}},
        {"no bus", {absent, absent, absent}, false, {}},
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
        {"a helper that failed", {{L, Bus}, {L, Bus}, {L, Bus}, LookRun::Failed}, false, {{Bus, Why::NotAsked}}},
        {"a helper not ready in time", {{L, Bus}, {L, Bus}, {L, Bus}, LookRun::NotReady}, false,
         {{Bus, Why::NotInTime}}},
    };
    const QByteArray before = qgetenv("AT_SPI_BUS_ADDRESS");
    for (const Case& c : cases) {
        if (c.a11yNamed)
            qputenv("AT_SPI_BUS_ADDRESS", "unix:path=/nowhere");
        else
            qunsetenv("AT_SPI_BUS_ADDRESS");
        EXPECT_EQ(app::WhatToLeaveOut(c.look), c.out) << c.what;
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
    EXPECT_EQ(app::LeftOutText({Service::GlobalMenu, Why::NotAsked}),
              "The desktop's global menu could not be asked: the menu bar stays in the window.");
    // No service is blamed for the program's own slowness.
    EXPECT_EQ(app::LeftOutText({Service::SessionBus, Why::NotInTime}),
              "The program could not look at the desktop's session bus in time: the program runs without it (no "
              "screen reader, no global menu).");
}

namespace {

// A helper played by the shell: `script` is what it does.
app::DesktopLook LookWith(const std::string& script, std::chrono::milliseconds readyBound = app::kDesktopLookReadyBound)
{
    return app::LookAtTheDesktop(app::kDesktopLookBound, readyBound, {"/bin/sh", "-c", script, "helper"});
}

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
        // Its own bound ended it: what it had not said was held, not
        // unknown.
        {"ended by its own bound",
         "echo ready; echo 'session answered'; echo 'menu absent'; echo 'accessibility asks accessibility-bus'; "
         "kill -ALRM $$",
         LookRun::Asked, Verdict::Late, Service::AccessibilityBus},
        {"ended before saying all", "echo ready; echo 'session answered'; exit 0", LookRun::Failed, Verdict::Late,
         Service::SessionBus},
        {"every answer", std::string("echo ready; ") + kAllAnswer, LookRun::Asked, Verdict::Answered,
         Service::SessionBus},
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
