#pragma once
// The configuration editor against the amplifier simulator: the link's
// stand-in main window, a plain widget where the main window stands
// (100, 120, 801 wide), and helpers to open the editor on a firmware
// version and read what it sent.

#include "link/SimLink.h"

#include "cfgedit/EditConfig.h"
#include "platform/Events.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QPointer>
#include <QFile>
#include <QWidget>

namespace cfgedittest {

using ampsim::Channel;
using linktest::ChannelName;
using testsupport::SimHarness;

// The simulator's version text for a firmware number: 152 -> "01.52".
inline QByteArray VersionText(int firmware)
{
    return QStringLiteral("%1.%2")
        .arg(firmware / 100, 2, 10, QLatin1Char('0'))
        .arg(firmware % 100, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

// How often `command` stands in the simulator's log.
inline int Count(const QByteArray& log, const QByteArray& command)
{
    return static_cast<int>(log.count(command));
}

// The commands of the log that start with `prefix` ("^st", "^ae"), each
// with its ";".
inline QList<QByteArray> Commands(const QByteArray& log, const QByteArray& prefix)
{
    QList<QByteArray> found;
    for (const QByteArray& part : log.split(';'))
        if (part.startsWith(prefix))
            found.append(part + ';');
    return found;
}

inline QString ReadFixture(const QString& name)
{
    QFile f(QStringLiteral(VLA_CFGEDIT_FIXTURES "/%1.layout").arg(name));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing fixture %1>").arg(name);
    return QString::fromUtf8(f.readAll());
}

class EditorTest : public linktest::SimLinkTest {
protected:
    void SetUp() override
    {
        SimLinkTest::SetUp();
        mainWindow.setGeometry(100, 120, 801, 480);
    }
    void TearDown() override
    {
        CloseEditor();
        SimLinkTest::TearDown();
    }

    // Attached and identified as main firmware of version `firmware`.
    bool Connect(SimHarness& sim, Channel channel, int firmware = 154)
    {
        sim.updateState([firmware](ampsim::AmpState& s) { s.version = VersionText(firmware); });
        if (!attach(sim, channel))
            return false;
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        Globals::m_dwMcuVersion = firmware;
        Globals::m_strMcuVersion = QString::fromLatin1(VersionText(firmware));
        // One exchange first, so the simulator knows the connection.
        host->io.Write(QStringLiteral(";"));
        if (!sim.waitForReceived(";"))
            return false;
        platform::DoEvents(20);
        host->io.Flush();
        sim.clearLog();
        return true;
    }

    // The editor over the stand-in main window, its open sequence run.
    EditConfig& OpenEditor() { return EditConfig::Instance(&mainWindow); }

    static void CloseEditor()
    {
        if (EditConfig* editor = EditConfig::Current())
            editor->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static platform::ScriptedPrompts& prompts() { return testsupport::Prompts(); }

    QWidget mainWindow;
};

class OverEachLink : public EditorTest, public testing::WithParamInterface<Channel> {};

} // namespace cfgedittest
