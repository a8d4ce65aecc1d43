// The program on an X display as a keyboard user has it: keys typed the
// user's way (through the X server's own input, to the focused window)
// open the menus by their Alt letters, step through the tabs, cross a
// group of radio buttons in one Tab press and come back to the button
// that opened a window once it closes.

#include "ProgramOnX.h"
#include "support/SimHarness.h"

#include <gtest/gtest.h>

#include <set>

using programonx::ProgramOnX;

TEST(DesktopKeys, OnAnXDisplayAltAndAMenusLetterOpensThatMenu)
{
    ProgramOnX program("keys", {});
    ASSERT_TRUE(program.Error().isEmpty()) << program.Error().toStdString();

    struct Case {
        const char* keys;
        const char* menu;
    };
    for (const Case& c : {Case{"alt+f", "File"}, Case{"alt+v", "View"}, Case{"alt+w", "Window"}, Case{"alt+h", "Help"}}) {
        program.Forget();
        program.Type(c.keys);
        EXPECT_TRUE(program.WaitFor(QStringLiteral("shown QMenu %1\n").arg(c.menu)))
            << c.keys << " opened no " << c.menu << " menu; the program said: " << program.Said().toStdString();
        program.TypeWhereFocused("Escape");
        EXPECT_TRUE(program.WaitFor(QStringLiteral("hidden QMenu %1\n").arg(c.menu)))
            << "Escape left the " << c.menu << " menu open";
    }
}

// The About window, opened from the Help menu by its letters, closes on
// Escape and, opened again, on Return.
TEST(DesktopKeys, OnAnXDisplayTheAboutWindowClosesOnEscapeAndOnReturn)
{
    ProgramOnX program("keys-about", {});
    ASSERT_TRUE(program.Error().isEmpty()) << program.Error().toStdString();
    for (const char* key : {"Escape", "Return"}) {
        program.Forget();
        program.Type("alt+h");
        ASSERT_TRUE(program.WaitFor("shown QMenu Help\n")) << program.Said().toStdString();
        program.TypeWhereFocused("a");
        ASSERT_TRUE(program.WaitFor("AboutWindow\n")) << program.Said().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.Shows("^About$"); }, 20000));
        program.TypeWhereFocused(key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !program.Shows("^About$"); }, 20000))
            << key << " left the About window open";
    }
}

// With the amplifier there (the simulator on 127.0.0.1, the network link
// chosen in an earlier run, which left the Operate tab open), the user
// goes by keys alone: once into the Operate tab's controls, round them
// with Tab, to the next tabs and back, and into the clock window and out.
TEST(DesktopKeys, OnAnXDisplayTheKeysMoveRoundTheTabsTheirControlsAndTheWindowsOpenedThere)
{
    testsupport::SimHarness amplifier;
    ASSERT_TRUE(amplifier.isRunning()) << amplifier.error().toStdString();
    ProgramOnX program("keys-amplifier", {{"Network", "true"},
                                          {"NetworkIP", "127.0.0.1"},
                                          {"NetworkPort", QString::number(amplifier.tcpPort())},
                                          {"Tab", "2"}});
    ASSERT_TRUE(program.Error().isEmpty()) << program.Error().toStdString();
    ASSERT_TRUE(program.WaitFor("\ntab Operate\n")) << program.Said().toStdString();

    // Tab round the whole tab until it comes back to where it started:
    // the twelve band buttons are one stop (the chosen band), which the
    // next press leaves.
    std::set<QString> bands;
    QStringList stops;
    QString at;
    for (int press = 0; press < 40; ++press) {
        at = program.FocusAfter("Tab");
        if (at.isEmpty() || stops.contains(at))
            break;
        stops << at;
        if (at.startsWith("OperateBand["))
            bands.insert(at);
    }
    EXPECT_EQ(bands.size(), 1u) << "Tab stopped at: " << stops.join(", ").toStdString();
    EXPECT_TRUE(!stops.isEmpty() && at == stops.first())
        << "Tab did not come round, stopped at: " << stops.join(", ").toStdString() << " then "
        << (at.isEmpty() ? "stayed" : at.toStdString());

    // From a control inside the tabs.
    const struct {
        const char* keys;
        const char* tab;
    } steps[] = {
        {"ctrl+Tab", "Configuration"},
        {"ctrl+Next", "Command Tester"},
        {"ctrl+Prior", "Configuration"},
        {"ctrl+shift+Tab", "Operate"},
        {"ctrl+Next", "Configuration"},
    };
    for (const auto& s : steps) {
        program.Forget();
        program.Type(s.keys);
        EXPECT_TRUE(program.WaitFor(QStringLiteral("\ntab %1\n").arg(s.tab)))
            << s.keys << " did not show the " << s.tab << " tab; the program said: " << program.Said().toStdString();
    }

    // To the clock's button, into its window with Space, out with Escape.
    for (int press = 0; press < 40 && !at.startsWith("SetDateTimeButton"); ++press)
        at = program.FocusAfter("Tab");
    ASSERT_TRUE(at.startsWith("SetDateTimeButton")) << program.Said().toStdString();
    program.Forget();
    program.TypeWhereFocused("space");
    ASSERT_TRUE(program.WaitFor("SetTime\n")) << program.Said().toStdString();
    // Shown is not yet mapped, nor focused: a key typed before the clock
    // window has the focus goes to the main window. Its own focus line
    // says it has it.
    ASSERT_TRUE(program.WaitFor("\nfocus ")) << program.Said().toStdString();
    ASSERT_FALSE(program.Said().contains("\nfocus SetDateTimeButton")) << program.Said().toStdString();
    program.Forget();
    program.TypeWhereFocused("Escape");
    EXPECT_TRUE(program.WaitFor("focus SetDateTimeButton")) << "the program said: " << program.Said().toStdString();
}

// With the amplifier there and macros set in an earlier run (Macro 1
// "^fw;", Macro 11 "^bt;", each its own), Alt and a digit typed on the
// Command Tester sends that macro's commands and no other's.
TEST(DesktopKeys, OnAnXDisplayAltAndAMacrosDigitSendsThatMacrosCommandsAndNoOthers)
{
    testsupport::SimHarness amplifier;
    ASSERT_TRUE(amplifier.isRunning()) << amplifier.error().toStdString();
    const QStringList commands = {"^fw;", "^rv;", "^sn;", "^ip;", "^cp;", "^nm;", "^gw;", "^ma;",
                                  "^dh;", "^xk;", "^bt;", "^aa;", "^tp;", "^sw;", "^fl;", "^tm;"};
    QList<std::pair<QString, QString>> prefs = {{"Network", "true"},
                                                {"NetworkIP", "127.0.0.1"},
                                                {"NetworkPort", QString::number(amplifier.tcpPort())},
                                                {"Tab", "4"}};
    for (int i = 0; i < commands.size(); ++i)
        prefs.push_back({QStringLiteral("Macro%1Command").arg(i + 1), commands.at(i)});
    ProgramOnX program("keys-macros", prefs);
    ASSERT_TRUE(program.Error().isEmpty()) << program.Error().toStdString();
    ASSERT_TRUE(program.WaitFor("\ntab Command Tester\n")) << program.Said().toStdString();

    for (int n = 1; n <= 9; ++n) {
        const QByteArray own = commands.at(n - 1).toLatin1();
        amplifier.clearLog();
        program.Type(QStringLiteral("alt+%1").arg(n));
        EXPECT_TRUE(amplifier.waitForReceived(own, 20000)) << "alt+" << n << " did not send " << own.constData();
        QTest::qWait(300); // what else the key would have sent
        const QByteArray sent = amplifier.received();
        for (const QString& other : commands)
            if (other.toLatin1() != own) {
                EXPECT_FALSE(sent.contains(other.toLatin1())) << "alt+" << n << " sent " << sent.constData();
            }
    }
}
