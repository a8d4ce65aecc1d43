// The program on an X display as a keyboard user has it: keys typed the
// user's way (through the X server's own input, to the focused window)
// open the menus by their Alt letters, step through the tabs, cross a
// group of radio buttons in one Tab press and come back to the button
// that opened a window once it closes; the program's own keys stay theirs
// whatever the macros are called, and a radio group's whatever is chosen.

#include "ProgramOnX.h"
#include "support/SimHarness.h"

#include <gtest/gtest.h>

#include <set>

using programonx::ProgramOnX;

namespace {

// The preferences an earlier run left with the amplifier `amplifier`
// chosen (the network link, on 127.0.0.1) and tab `tab` open; the macros'
// `names` and `commands` where given.
QList<std::pair<QString, QString>> WithAmplifier(const testsupport::SimHarness& amplifier, int tab,
                                                 const QStringList& names = {}, const QStringList& commands = {})
{
    QList<std::pair<QString, QString>> prefs = {{"Network", "true"},
                                                {"NetworkIP", "127.0.0.1"},
                                                {"NetworkPort", QString::number(amplifier.tcpPort())},
                                                {"Tab", QString::number(tab)}};
    for (int i = 0; i < names.size(); ++i)
        prefs.push_back({QStringLiteral("Macro%1Button").arg(i + 1), names.at(i)});
    for (int i = 0; i < commands.size(); ++i)
        prefs.push_back({QStringLiteral("Macro%1Command").arg(i + 1), commands.at(i)});
    return prefs;
}

} // namespace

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
    ProgramOnX program("keys-amplifier", WithAmplifier(amplifier, 2));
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
    ProgramOnX program("keys-macros", WithAmplifier(amplifier, 4, {}, commands));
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

// The program's own keys whatever the user names a macro. The macros are
// named, in an earlier run, by words that begin with the letters of the
// window's own controls (Clear, Edit Macros, the field's caption, the
// tabs, the menus); then one is renamed in the running program, to the
// caption of a button of the program's. Each time every key of the
// program's reaches what its caption says, and the amplifier is sent
// nothing.
TEST(DesktopKeys, OnAnXDisplayNoNameGivenAMacroTakesAKeyOfTheProgramsOwn)
{
    testsupport::SimHarness amplifier;
    ASSERT_TRUE(amplifier.isRunning()) << amplifier.error().toStdString();
    const QStringList names = {"Clock", "Edit", "Return", "Port",    "Firmware", "Operate", "Configuration", "Command",
                               "File",  "View", "Window", "Help",    "Enter",    "Zoom",    "Quit",          "Tester"};
    ProgramOnX program("keys-names", WithAmplifier(amplifier, 4, names, QStringList(names.size(), "^fw;")));
    ASSERT_TRUE(program.Error().isEmpty()) << program.Error().toStdString();
    ASSERT_TRUE(program.WaitFor("\ntab Command Tester\n")) << program.Said().toStdString();

    // The program's keys on the Command Tester, and what each says it did
    // (the button it pressed, a window or menu shown, then closed by
    // `close`; the focus in the field captioned, from the control after
    // it): each from where the one before left the focus.
    const struct {
        const char* from; // a key pressed first, to leave the control
        const char* keys;
        const char* does;
        const char* close;
        const char* closed;
    } keys[] = {
        {nullptr, "alt+c", "\nclicked ClearButton\n", nullptr, nullptr},
        {nullptr, "alt+e", "\nshown macros::CommandMacroWin\n", "Escape", "\nclicked EditMacrosButton\n"},
        {"Tab", "alt+r", "\nfocus TesterField\n", nullptr, nullptr},
        {nullptr, "alt+f", "\nshown QMenu File\n", "Escape", "\nhidden QMenu File\n"},
        {nullptr, "alt+v", "\nshown QMenu View\n", "Escape", "\nhidden QMenu View\n"},
        {nullptr, "alt+w", "\nshown QMenu Window\n", "Escape", "\nhidden QMenu Window\n"},
        {nullptr, "alt+h", "\nshown QMenu Help\n", "Escape", "\nhidden QMenu Help\n"},
    };
    const auto pressEach = [&](const char* when) {
        amplifier.clearLog();
        for (const auto& k : keys) {
            if (k.from)
                program.FocusAfter(k.from);
            program.Forget();
            program.Type(k.keys);
            EXPECT_TRUE(program.WaitFor(k.does)) << when << ": " << k.keys << " did not do \"" << k.does
                                                 << "\"; the program said: " << program.Said().toStdString();
            if (k.close) {
                program.TypeWhereFocused(k.close);
                EXPECT_TRUE(program.WaitFor(k.closed)) << when << ": " << k.close << " after " << k.keys << ": "
                                                       << program.Said().toStdString();
            }
            EXPECT_FALSE(program.Said().contains("clicked CommandMacroButton"))
                << when << ": " << k.keys << " pressed a macro: " << program.Said().toStdString();
        }
        QTest::qWait(300); // what a key would have sent
        EXPECT_EQ(amplifier.received().toStdString(), "") << when;
    };
    pressEach("at the start");

    // Renamed in the editor, as a user renames it: its first field holds
    // the first macro's name, chosen whole as the editor opens.
    program.Forget();
    program.Type("alt+e");
    ASSERT_TRUE(program.WaitFor("\nshown macros::CommandMacroWin\n")) << program.Said().toStdString();
    ASSERT_TRUE(program.WaitFor("\nfocus MacroField[0]")) << program.Said().toStdString();
    program.TypeText("Clear");
    program.Forget();
    program.TypeWhereFocused("alt+s");
    ASSERT_TRUE(program.WaitFor("\nclicked PushButton1\nclicked EditMacrosButton\n")) << program.Said().toStdString();
    pressEach("after a rename");
}

// A radio group's letter whatever is chosen in it, both band groups in
// turn: the Operate tab's ("Band MHz", Alt+B) and the configuration
// editor's (its "Band", Alt+B, and the antenna it prefers, "Preferred",
// Alt+P), each band chosen the user's way (Alt and the group's letter,
// an arrow, Space). Alt and the letter, from outside the group, goes to
// the band just chosen every time.
TEST(DesktopKeys, OnAnXDisplayEachBandGroupKeepsItsLetterWhateverBandIsChosen)
{
    testsupport::SimHarness amplifier;
    ASSERT_TRUE(amplifier.isRunning()) << amplifier.error().toStdString();
    ProgramOnX program("keys-bands", WithAmplifier(amplifier, 2));
    ASSERT_TRUE(program.Error().isEmpty()) << program.Error().toStdString();
    ASSERT_TRUE(program.WaitFor("\ntab Operate\n")) << program.Said().toStdString();

    // Every band of the group named `band` in turn, in the main window or
    // (`inDialog`) the window that has the focus; `also`: another group's
    // key on the same page, and the group it reaches.
    const auto everyBand = [&](const QString& band, int count, bool inDialog, const char* also,
                               const QString& alsoGroup) {
        std::set<QString> chosen;
        QString next;
        for (int turn = 0; turn <= count; ++turn) {
            const QString at = program.FocusAfter("alt+b", inDialog).section(QLatin1Char(' '), 0, 0);
            EXPECT_TRUE(at.startsWith(band + "[")) << "Alt+B went to " << at.toStdString();
            if (!next.isEmpty()) {
                EXPECT_EQ(at, next) << "Alt+B did not go to the band chosen";
            }
            chosen.insert(at);
            if (also) {
                const QString other = program.FocusAfter(also, true).section(QLatin1Char(' '), 0, 0);
                EXPECT_TRUE(other.startsWith(alsoGroup + "[")) << also << " went to " << other.toStdString();
                if (!program.FocusAfter("alt+b", inDialog).startsWith(band + "["))
                    return chosen;
            }
            next = program.FocusAfter("Right", true).section(QLatin1Char(' '), 0, 0);
            program.TypeWhereFocused("space");
            // Out of the group, as the next key comes from elsewhere.
            program.FocusAfter("Tab", true);
        }
        return chosen;
    };
    program.FocusAfter("Tab"); // the window has the focus
    EXPECT_EQ(everyBand("OperateBand", 12, false, nullptr, {}).size(), 12u);

    // The editor, from the Configuration tab's button.
    program.Type("ctrl+Tab");
    ASSERT_TRUE(program.WaitFor("\ntab Configuration\n")) << program.Said().toStdString();
    ASSERT_TRUE(program.TabTo("EditConfigButton")) << program.Said().toStdString();
    program.Forget();
    program.TypeWhereFocused("space");
    ASSERT_TRUE(program.WaitFor("\nshown EditConfig\n")) << program.Said().toStdString();
    ASSERT_TRUE(program.WaitFor("\nfocus ")) << program.Said().toStdString();
    EXPECT_EQ(everyBand("AntennaBandButton", 12, true, "alt+p", "AntPreferred").size(), 12u);
}
