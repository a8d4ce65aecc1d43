// What the desktop's look leaves out for the run, from what its helper said.

#include "app/DesktopLook.h"

#include <gtest/gtest.h>

#include <QtGlobal>

using app::LeftOut;
using app::Service;
using app::Verdict;

TEST(DesktopLook, OnlyWhatTheToolkitWouldAskAndDidNotAnswerIsLeftOut)
{
    constexpr Verdict A = Verdict::Answered, N = Verdict::Absent, L = Verdict::Late;
    struct Case {
        const char* what;
        app::DesktopLook look;
        bool a11yNamed; // the environment names the accessibility bus
        std::vector<LeftOut> out;
    };
    const Case cases[] = {
        {"all answered", {A, A, A}, false, {}},
        {"no bus", {N, N, N}, false, {}},
        // The session bus held the helper: what it would have asked there
        // was never asked, and is left out with it.
        {"a late session bus", {L, L, L}, false, {{Service::SessionBus, true}}},
        {"a late accessibility bus", {A, L, A}, false, {{Service::AccessibilityBus, true}}},
        {"a late global menu", {A, A, L}, false, {{Service::GlobalMenu, true}}},
        // Named in the environment, the accessibility bus is asked with or
        // without a session bus.
        {"no session bus, an accessibility bus named and late", {N, L, N}, true, {{Service::AccessibilityBus, true}}},
        {"a late session bus, an accessibility bus named and late", {L, L, L}, true,
         {{Service::SessionBus, true}, {Service::AccessibilityBus, true}}},
        {"a helper that failed", {L, L, L, false}, false, {{Service::SessionBus, false}}},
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
    EXPECT_EQ(app::LeftOutText({Service::SessionBus, true}),
              "The desktop's session bus did not answer within 2 s: the program runs without it (no screen reader, "
              "no global menu).");
    EXPECT_EQ(app::LeftOutText({Service::GlobalMenu, false}),
              "The desktop's global menu could not be asked: the menu bar stays in the window.");
}
