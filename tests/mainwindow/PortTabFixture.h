#pragma once
// The main window on its Port tab, with the shared state at its start
// values, and the amplifier simulator's pseudo-terminals listed as serial
// ports.

#include "dialogs/MyMsgBoxWin.h"
#include "link/Globals.h"
#include "link/RadioState.h"
#include "link/TavoEasyPrefs.h"
#include "mainwindow/Window1.h"
#include "support/SimHarness.h"
#include "support/SimLink.h"
#include "support/TestEnvironment.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace porttab {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

inline ampsim::Options PtyOnly(int speed = 38400)
{
    ampsim::Options o;
    o.tcp = false;
    o.speed = speed;
    return o;
}

inline ampsim::Options TcpOnly()
{
    ampsim::Options o;
    o.pty = false;
    return o;
}

class PortTabTest : public testing::Test {
protected:
    void SetUp() override
    {
        Globals::Reset();
        RadioState::Reset();
        TavoEasyPrefs::Reset();
    }
    void TearDown() override
    {
        if (auto* box = dialogs::MyMsgBoxWin::Current())
            box->close();
        if (w) {
            testsupport::CloseBothPaths(*w->DataIO1());
            w.reset();
        }
        Globals::Reset();
        RadioState::Reset();
    }

    // The window, shown and active so that focus moves as a user's would.
    Window1& Open()
    {
        w = std::make_unique<Window1>();
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return *w;
    }

    // The row of the port list whose device path is `path`, -1 if none.
    int RowOf(const QString& path) const { return w->SerialPortMenu()->findData(path); }

    // What the non-modal message window shows, empty when it is closed.
    static QString MessageWindowText()
    {
        auto* box = dialogs::MyMsgBoxWin::Current();
        return box && box->isVisible() ? box->MyMsgBoxText()->text() : QString();
    }

    // The activity log's lines without their time stamps.
    QStringList ActivityLines() const
    {
        QStringList lines;
        for (const QString& line : w->StatusField()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            lines << line.mid(9); // "HH:MM:SS "
        return lines;
    }

    std::unique_ptr<Window1> w;
};

} // namespace porttab
