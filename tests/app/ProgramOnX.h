#pragma once
// The program started on an X server of its own and driven as a keyboard
// user drives it: keys typed through the X server's own input (xdotool) to
// the focused window, with the test desktop's reporter saying what the
// program shows and where the focus is.

#include "BusPeers.h"
#include "DesktopReport.h"
#include "support/ProcessSignal.h"
#include "support/ProgramKill.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

namespace programonx {

using busdesk::XDo;

// The program started on an X server of its own, with the test desktop's
// reporter saying what it shows and where the focus is, and with the
// preferences `prefs` (key, value) as a user's earlier run left them.
class ProgramOnX {
public:
    // `also`: variables set in the program's environment besides.
    ProgramOnX(const QString& name, const QList<std::pair<QString, QString>>& prefs,
               const QProcessEnvironment& also = {})
    {
        if (!m_x.Start()) {
            m_error = m_x.Error();
            return;
        }
        m_home = testsupport::TempRoot() + "/home-" + name;
        const QString& home = m_home;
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
        busdesk::Reporting(env);
        for (const QString& key : also.keys())
            env.insert(key, also.value(key));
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
            testsupport::KillProgram(m_program);
        }
    }

    QString Error() const { return m_error; }
    const QString& Said() const { return m_said; }
    // Whether a window titled `title` (a regular expression) is on the screen.
    bool Shows(const QString& title) const { return m_x.Shows(title); }
    void Forget() { m_said = QStringLiteral("\n"); }

    // The preferences file the program reads and writes.
    QString PrefsFile() const { return m_home + "/config/VLA2200UtilPrefs"; }
    QProcess& Process() { return m_program; }
    // Ends the X server under the program, as a display that went away.
    void EndDisplay() { m_x.End(); }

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
    // `text` typed, one key a sign, where the focus is.
    void TypeText(const QString& text) { XDo(m_x.Display(), {"type", "--clearmodifiers", "--delay", "30", text}); }
    // Tab pressed until the focus comes to rest on the control `name`
    // (the reporter's "focus NAME ..."); false when it never does.
    bool TabTo(const QString& name)
    {
        for (int press = 0; press < 60; ++press)
            if (FocusAfter(QStringLiteral("Tab"), /*whereFocused=*/true).section(QLatin1Char(' '), 0, 0) == name)
                return true;
        return false;
    }

    // Where the focus comes to rest after `keys` (typed to the main window,
    // or with whereFocused to whichever window has the focus); empty where
    // it stays.
    QString FocusAfter(const QString& keys, bool whereFocused = false)
    {
        Forget();
        if (whereFocused)
            TypeWhereFocused(keys);
        else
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
    QString m_home;
};

} // namespace programonx
