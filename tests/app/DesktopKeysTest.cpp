// The program on an X display as a keyboard user has it: keys typed the
// user's way (through the X server's own input, to the focused window)
// open the menus by their Alt letters, step through the tabs, cross a
// group of radio buttons in one Tab press and come back to the button
// that opened a window once it closes.

#include "BusPeers.h"
#include "support/ProcessSignal.h"
#include "support/SimHarness.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <set>

namespace {

// Runs xdotool on `display`; its output, or nothing where it failed.
QString XDo(const QString& display, const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

// The program started on an X server of its own, with the test desktop's
// reporter saying what it shows and where the focus is, and with the
// preferences `prefs` (key, value) as a user's earlier run left them.
class ProgramOnX {
public:
    ProgramOnX(const QString& name, const QList<std::pair<QString, QString>>& prefs)
    {
        if (!m_x.Start()) {
            m_error = m_x.Error();
            return;
        }
        const QString home = testsupport::TempRoot() + "/home-" + name;
        QDir(home).removeRecursively();
        QDir().mkpath(home + "/config");
        QFile file(home + "/config/VLA2200UtilPrefs");
        if (!file.open(QIODevice::WriteOnly)) {
            m_error = "cannot write " + file.fileName();
            return;
        }
        for (const auto& [key, value] : prefs)
            file.write(key.toUtf8() + '\n' + value.toUtf8() + '\n');
        file.close();
        // No session bus: the menu bar stays in the window.
        QProcessEnvironment env =
            busdesk::ProgramEnvironment(home, m_x.Display(), "unix:path=" + home + "/no-bus");
        env.insert("QT_PLUGIN_PATH", VLA_TEST_DESKTOP_PLUGINS);
        env.insert("QT_QPA_PLATFORMTHEME", "vla-test-desktop");
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.start(QStringLiteral(VLA_BUILD_TREE "/vla2200-utility"), {});
        if (!m_program.waitForStarted(30000)) {
            m_error = "the program did not start";
            return;
        }
        // Bounds that only end a hang.
        const bool settled = QTest::qWaitFor(
            [&] { return Saw("\nsettled") || m_program.state() == QProcess::NotRunning; }, 60000);
        m_window = XDo(m_x.Display(), {"search", "--onlyvisible", "--name", "^Vantorel VLA2200 Utility"})
                       .section('\n', 0, 0);
        if (!settled || m_window.isEmpty())
            m_error = "no main window; the program said: " + m_said;
    }

    ~ProgramOnX()
    {
        if (m_program.state() != QProcess::NotRunning) {
            testsupport::SignalProcess(m_program.processId(), SIGKILL);
            m_program.waitForFinished(10000);
        }
    }

    QString Error() const { return m_error; }
    const QString& Said() const { return m_said; }
    // Whether a window titled `title` (a regular expression) is on the screen.
    bool Shows(const QString& title) const { return m_x.Shows(title); }
    void Forget() { m_said = QStringLiteral("\n"); }

    // Whether the program has said `line` since the last Forget().
    bool Saw(const QString& line)
    {
        m_said += QString::fromLocal8Bit(m_program.readAll());
        return m_said.contains(line);
    }
    bool WaitFor(const QString& line) { return QTest::qWaitFor([&] { return Saw(line); }, 20000); }

    // The main window takes the focus as a click on it would give it (there
    // is no window manager to give it), then takes `keys`.
    void Type(const QString& keys)
    {
        XDo(m_x.Display(), {"windowfocus", "--sync", m_window});
        TypeWhereFocused(keys);
    }
    // `keys` to whichever window has the focus.
    void TypeWhereFocused(const QString& keys) { XDo(m_x.Display(), {"key", "--clearmodifiers", keys}); }

    // Where the focus comes to rest after `keys`; empty where it stays.
    QString FocusAfter(const QString& keys)
    {
        Forget();
        Type(keys);
        static const QRegularExpression focusLine(QStringLiteral("(?:^|\n)focus ([^\n]*)\n"));
        QString at;
        // Nothing said in the time: the focus stayed where it was.
        static_cast<void>(QTest::qWaitFor([&] {
            Saw(QString());
            const QRegularExpressionMatch m = focusLine.match(m_said);
            at = m.hasMatch() ? m.captured(1) : QString();
            return m.hasMatch();
        }, 20000));
        return at;
    }

private:
    busdesk::XServer m_x;
    QProcess m_program;
    QString m_said;
    QString m_window;
    QString m_error;
};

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
    program.Forget();
    program.TypeWhereFocused("Escape");
    EXPECT_TRUE(program.WaitFor("focus SetDateTimeButton")) << "the program said: " << program.Said().toStdString();
}
