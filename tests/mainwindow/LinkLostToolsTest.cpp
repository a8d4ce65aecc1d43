// A Configuration-tab tool that finds the amplifier silent: whichever tool
// and whichever link, the whole window learns it (state unknown without
// speed or version, the Operate panel empty, the title naming no
// amplifier, "---" installed, the tools off with the reason on the tab),
// and once the amplifier answers again everything comes back without a
// key press: identified afresh, one log line, the tools and the panel.

#include "Replug.h"
#include "TesterFixture.h"

#include "clock/SetTime.h"
#include "cfgedit/EditConfig.h"
#include "config/ConfigFixture.h"
#include "config/MemoryErase.h"
#include "config/ResetConfig.h"
#include "config/ResetMcu.h"
#include "dialogs/MyMsgBoxWin.h"
#include "faultlog/FaultTableWindow.h"
#include "link/DataIO.h"
#include "link/Identification.h"
#include "link/Protocol.h"
#include "support/Identify.h"
#include "support/HexWriter.h"
#include "support/PanelShows.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

using namespace testertab;

namespace {

constexpr int kOperate = 2;
constexpr int kConfiguration = 3;

struct ToolCase {
    const char* name;
    QPushButton* (Window1::*button)() const;
};

const ToolCase kTools[] = {
    {"Edit", &Window1::EditConfigButton},
    {"Save", &Window1::SaveConfig},
    {"Restore", &Window1::RestoreConfig},
    {"FaultTable", &Window1::DisplayFaultTable},
    {"Clock", &Window1::SetDateTimeButton},
};

QList<QPushButton*> ConfigurationButtons(const Window1& w)
{
    return {w.EditConfigButton(), w.SaveConfig(),           w.RestoreConfig(),    w.DisplayFaultTable(),
            w.ATUMemoryEraseButton(), w.ResetConfigButton(), w.SetDateTimeButton()};
}

bool AllEnabled(const QList<QPushButton*>& buttons, bool enabled)
{
    for (const QPushButton* b : buttons)
        if (b->isEnabled() != enabled)
            return false;
    return true;
}

int Count(const QString& text, const QString& part)
{
    return int(text.count(part));
}

class LinkLostByTool : public TesterTab, public testing::WithParamInterface<std::tuple<int, Channel>> {};

TEST_P(LinkLostByTool, TheWindowTellsTheTruthAndComesBackByItself)
{
    const ToolCase& tool = kTools[std::get<0>(GetParam())];
    const Channel channel = std::get<1>(GetParam());
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    sim.updateState([](ampsim::AmpState& s) { s.powerForward = 600; });
    Window1& win = Open(sim, channel, 0);
    testsupport::Prompts().Clear();

    // Identified, and the Operate panel showing the amplifier's readings.
    ASSERT_TRUE(testsupport::CheckVersion());
    const QString identified = win.windowTitle();
    ASSERT_TRUE(identified.contains(QStringLiteral("S/N 12345"))) << identified.toStdString();
    win.TabPanel1()->SetValue(kOperate);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return testsupport::PanelShows(win.Poll().Panel()).contains("OperateForwardPower=600"); }, 8000));
    win.TabPanel1()->SetValue(kConfiguration);
    ASSERT_TRUE(AllEnabled(ConfigurationButtons(win), true));

    // The amplifier goes silent before the tool.
    ampsim::Faults silent;
    silent.silent = true;
    sim.setFaults(silent);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("kept.VLA2200Config"));
    {
        using namespace configtest;
        ASSERT_TRUE(testsupport::WriteFile(file, Assemble(FileLines(Pattern(5), 12345, {0x40, 0x80}))));
    }
    testsupport::Prompts().QueueFile(file);
    // A tool window stays until its request has had its answer or its time:
    // its message, or the loss concluded while it is open.
    testsupport::Prompts().QueueModalAction([&](QDialog& dialog) {
        (void)QTest::qWaitFor(
            [&] {
                return !testsupport::Prompts().Texts(QStringLiteral("message")).isEmpty() || Globals::IsUnknown();
            },
            6000);
        dialog.close();
    });
    QPushButton* button = (win.*tool.button)();
    ASSERT_TRUE(button->isEnabled());
    button->click();
    platform::DoEvents(50);

    EXPECT_TRUE(Globals::IsUnknown());
    EXPECT_EQ(Globals::m_dwBaudRate, 0);
    EXPECT_EQ(Globals::m_strMcuVersion, QStringLiteral("---"));
    EXPECT_EQ(testsupport::PanelShows(win.Poll().Panel()).join('|').toStdString(), "");
    EXPECT_EQ(win.windowTitle(), devlink::RevisionTitle(devlink::host().ShortVersion()));
    EXPECT_EQ(win.MCUinstalledText()->text(), QStringLiteral("---"));
    EXPECT_TRUE(AllEnabled(ConfigurationButtons(win), false));
    EXPECT_TRUE(win.ConfigLinkReason()->isVisible());
    EXPECT_EQ(win.ConfigLinkReason()->text(), devlink::NotAnsweringAdvice());
    EXPECT_EQ(Count(win.StatusField()->toPlainText(), QStringLiteral("VLA2200 is not responding.")), 1)
        << win.StatusField()->toPlainText().toStdString();
    if (QString(tool.name) == QLatin1String("Save") || QString(tool.name) == QLatin1String("Restore")) {
        // Said where the user is, not only in the Firmware tab's log.
        bool told = false;
        for (const auto& r : testsupport::Prompts().Records())
            told = told || (r.kind == QLatin1String("message") &&
                            (r.text + r.explanation).contains(devlink::NotAnsweringText()));
        EXPECT_TRUE(told);
    }

    // The amplifier answers again: no key is pressed.
    const QString logBefore = win.StatusField()->toPlainText();
    sim.setFaults({});
    // The look-out asks within a second or two: the bound only ends a
    // wait that would never end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return win.windowTitle() == identified; }, 60000))
        << win.windowTitle().toStdString();
    EXPECT_TRUE(Globals::IsMain());
    EXPECT_EQ(Globals::m_dwBaudRate, channel == Channel::Pty ? 38400 : 0);
    EXPECT_EQ(win.MCUinstalledText()->text(), QStringLiteral("01.60"));
    EXPECT_TRUE(AllEnabled(ConfigurationButtons(win), true));
    EXPECT_FALSE(win.ConfigLinkReason()->isVisible());
    const QString logAfter = win.StatusField()->toPlainText().mid(logBefore.size());
    EXPECT_EQ(Count(logAfter, QStringLiteral("The VLA2200 is answering again.")), 1) << logAfter.toStdString();
    win.TabPanel1()->SetValue(kOperate);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return testsupport::PanelShows(win.Poll().Panel()).contains("OperateForwardPower=600"); }, 8000))
        << testsupport::PanelShows(win.Poll().Panel()).join('|').toStdString();
    EXPECT_TRUE(win.OperateSWR()->isEnabled());
    win.Poll().Stop();
}

INSTANTIATE_TEST_SUITE_P(ToolsAndLinks, LinkLostByTool,
                         testing::Combine(testing::Range(0, int(std::size(kTools))),
                                          testing::Values(Channel::Pty, Channel::Tcp)),
                         [](const auto& info) {
                             return std::string(kTools[std::get<0>(info.param)].name) +
                                    ChannelName(std::get<1>(info.param));
                         });

// A save or a restore whose TCP connection the amplifier's end closes:
// closed before, the tool is not offered; closed while a request waits for
// its answer, or after it went unanswered (while its message is read), the
// loss is concluded before the result is told, and told over the main
// window, so that nothing the loss closes
// takes the message with it, and it is in the log; a restore that had
// written blocks says that the amplifier holds part of the file, in both.
enum class Cut { Before, During, After };

struct CutCase {
    const char* name;
    bool restore;
    Cut cut;
};

const CutCase kCuts[] = {
    {"SaveSocketClosedBefore", false, Cut::Before},   {"SaveSocketClosedDuring", false, Cut::During},
    {"SaveSocketClosedAfter", false, Cut::After},     {"RestoreSocketClosedBefore", true, Cut::Before},
    {"RestoreSocketClosedDuring", true, Cut::During}, {"RestoreSocketClosedAfter", true, Cut::After},
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.name;
}

const QString kPartial = QStringLiteral("The VLA2200 now holds part of this configuration file. "
                                        "Restoring the file again completes it.");

// The window on its Configuration tab, the amplifier identified, no prompt
// recorded yet.
class ConfigurationTab : public TesterTab {
protected:
    void OpenIdentified(testsupport::SimHarness& sim, Channel channel)
    {
        Window1& win = Open(sim, channel, kConfiguration);
        ASSERT_TRUE(testsupport::CheckVersion());
        ASSERT_TRUE(win.windowTitle().contains(QStringLiteral("S/N 12345")));
        testsupport::Prompts().Clear();
    }

    // The simulator behind a serial port name of its own, as an adapter
    // that can be pulled out and plugged in again, and the window on its
    // Configuration tab with the amplifier identified on that name.
    void OpenIdentifiedOnAdapter()
    {
        adapter = std::make_unique<testsupport::SimHarness>(LinkedPty(link));
        ASSERT_TRUE(adapter->isRunning()) << adapter->error().toStdString();
        Window1& win = Open(*adapter, Channel::Pty, kConfiguration);
        ASSERT_TRUE(IdentifyOnPortName(win, link));
        testsupport::Prompts().Clear();
    }

    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyVLA%1").arg(QCoreApplication::applicationPid()));
    std::unique_ptr<testsupport::SimHarness> adapter;
    // The amplifier's speed when the adapter is plugged back in.
    static constexpr int kNewSpeed = 115200;
};

class ConnectionCut : public ConfigurationTab, public testing::WithParamInterface<CutCase> {};

TEST_P(ConnectionCut, TheResultIsToldOverTheMainWindowAndLogged)
{
    const CutCase& c = GetParam();
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    ASSERT_NO_FATAL_FAILURE(OpenIdentified(sim, Channel::Tcp));
    Window1& win = *w;
    auto& prompts = testsupport::Prompts();
    const QString logBefore = win.StatusField()->toPlainText();

    QTemporaryDir folder;
    const QString file = folder.filePath(c.restore ? QStringLiteral("kept.VLA2200Config")
                                                   : QStringLiteral("new.VLA2200Config"));
    if (c.restore) {
        using namespace configtest;
        ASSERT_TRUE(testsupport::WriteFile(
            file, Assemble(FileLines(Pattern(5), 12345, {0x40, 0x80, 0xC0, 0x100, 0x140, 0x180}))));
    }
    prompts.QueueFile(file);

    QTcpSocket* socket = win.NetworkSocket();
    const auto closeFromTheAmplifierEnd = [&] {
        sim.dropConnection();
        return QTest::qWaitFor([&] { return socket->state() == QAbstractSocket::UnconnectedState; }, 5000);
    };
    const QByteArray kind = c.restore ? "ew" : "er";
    ampsim::Faults faults;
    switch (c.cut) {
    case Cut::Before: {
        // Closed with nothing under way: the window concludes the loss at
        // once, and the tool is not offered.
        ASSERT_TRUE(closeFromTheAmplifierEnd());
        platform::DoEvents(50);
        EXPECT_TRUE(Globals::IsUnknown());
        EXPECT_FALSE(win.windowTitle().contains(QStringLiteral("S/N"))) << win.windowTitle().toStdString();
        EXPECT_FALSE((c.restore ? win.RestoreConfig() : win.SaveConfig())->isEnabled());
        EXPECT_TRUE(win.ConfigLinkReason()->isVisible());
        EXPECT_EQ(win.ConfigLinkReason()->text().toStdString(), devlink::ConnectionClosedAdvice().toStdString());
        const QString log = win.StatusField()->toPlainText().mid(logBefore.size());
        EXPECT_EQ(Count(log, QStringLiteral("was closed by the other end")), 1) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Socket Error"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("VLA2200 is not responding."))) << log.toStdString();
        return;
    }
    case Cut::During:
        // The third request is not answered: the connection closes instead.
        faults.dropAfter = {kind, 3};
        break;
    case Cut::After:
        // Three requests are answered, the fourth not; the connection
        // closes while its message is on the screen.
        faults.silentAfter = {kind, 3};
        break;
    }
    // What the window says while the message stands: the loss concluded
    // already, and, once the connection is closed, that it was closed.
    struct WhileTold {
        bool unknown = false;
        QString title;
        bool reasonShown = false;
        QString reason;
    };
    std::optional<WhileTold> whileTold;
    prompts.SetMessageAction([&](const platform::ScriptedPrompts::Record&) {
        if (c.cut == Cut::After && socket->state() == QAbstractSocket::ConnectedState) {
            EXPECT_TRUE(closeFromTheAmplifierEnd());
            (void)QTest::qWaitFor(
                [&] { return win.ConfigLinkReason()->text() == devlink::ConnectionClosedAdvice(); }, 3000);
        }
        whileTold = WhileTold{Globals::IsUnknown(), win.windowTitle(), win.ConfigLinkReason()->isVisible(),
                              win.ConfigLinkReason()->text()};
    });
    const auto noAction = qScopeGuard([&] { prompts.SetMessageAction({}); });
    sim.setFaults(faults);

    QPushButton* button = c.restore ? win.RestoreConfig() : win.SaveConfig();
    ASSERT_TRUE(button->isEnabled());
    button->click();
    platform::DoEvents(50);

    // One message, still standing over the main window now that the tool
    // has ended and the loss has been handled.
    std::vector<platform::ScriptedPrompts::Record> messages;
    for (const auto& r : prompts.Records())
        if (r.kind == QLatin1String("message"))
            messages.push_back(r);
    ASSERT_EQ(messages.size(), 1u) << prompts.Texts().join('|').toStdString();
    const auto& told = messages.front();
    EXPECT_EQ(told.parent.data(), &win)
        << "shown over " << (told.parent ? told.parent->metaObject()->className() : "a window that has gone");
    EXPECT_TRUE(told.parent && told.parent->isVisible());
    const QString said = told.text + QLatin1Char('\n') + told.explanation;
    const bool why = said.contains(devlink::NotAnsweringText()) || said.contains(devlink::ConnectionClosedText());
    EXPECT_TRUE(why) << said.toStdString();

    ASSERT_TRUE(whileTold.has_value());
    EXPECT_TRUE(whileTold->unknown);
    EXPECT_FALSE(whileTold->title.contains(QStringLiteral("S/N"))) << whileTold->title.toStdString();
    EXPECT_TRUE(whileTold->reasonShown);
    EXPECT_EQ(whileTold->reason.toStdString(), devlink::ConnectionClosedAdvice().toStdString());

    // The log says the same; who closed the connection is said once, with
    // no socket error number and no "not responding" after it.
    const QString log = win.StatusField()->toPlainText().mid(logBefore.size());
    EXPECT_EQ(Count(log, QStringLiteral("was closed by the other end")), 1) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Socket Error"))) << log.toStdString();
    if (c.cut != Cut::After) {
        EXPECT_FALSE(log.contains(QStringLiteral("VLA2200 is not responding."))) << log.toStdString();
    }
    const QString notDone = c.restore ? QStringLiteral("Configuration was not restored - ")
                                      : QStringLiteral("Configuration was not saved - ");
    const qsizetype at = log.indexOf(notDone);
    ASSERT_GE(at, 0) << log.toStdString();
    const QString line = log.mid(at, log.indexOf(QLatin1Char('\n'), at) - at);
    EXPECT_TRUE(line.contains(devlink::NotAnsweringText()) || line.contains(devlink::ConnectionClosedText()))
        << line.toStdString();

    // Blocks were written before the cut: said in the message and the log.
    const bool written = c.restore && c.cut != Cut::Before;
    EXPECT_EQ(told.explanation.contains(kPartial), written) << said.toStdString();
    EXPECT_EQ(line.contains(kPartial), written) << line.toStdString();
    if (!c.restore) {
        EXPECT_FALSE(QFileInfo::exists(file));
    }

    // The window knows: nothing identified, and the reason line says the
    // connection was closed and what brings it back.
    EXPECT_TRUE(Globals::IsUnknown());
    EXPECT_FALSE(win.windowTitle().contains(QStringLiteral("S/N")));
    EXPECT_TRUE(win.ConfigLinkReason()->isVisible());
    EXPECT_EQ(win.ConfigLinkReason()->text().toStdString(), devlink::ConnectionClosedAdvice().toStdString());
}

INSTANTIATE_TEST_SUITE_P(SaveRestoreOverTcp, ConnectionCut, testing::ValuesIn(kCuts),
                         [](const auto& info) { return std::string(info.param.name); });

// A save, a restore or a fault-log read whose serial adapter is pulled out
// while it reads or writes: the loss is concluded before the result is
// told, and while the message stands the title has lost the serial number
// and the tab says the port is gone; the log says once that the serial
// connection was lost, and nothing of an amplifier that is not responding.
// Plugged in again while the message still stands, the port is opened
// again at once and the amplifier found on it, without a key press and
// before the message is closed.
enum class CutTool { Save, Restore, FaultRead };

void PrintTo(CutTool tool, std::ostream* os)
{
    switch (tool) {
    case CutTool::Save: *os << "Save"; return;
    case CutTool::Restore: *os << "Restore"; return;
    case CutTool::FaultRead: break;
    }
    *os << "FaultRead";
}

class SerialCut : public ConfigurationTab, public testing::WithParamInterface<CutTool> {};

TEST_P(SerialCut, TheLossIsConcludedBeforeTheResultIsToldAndThePortOpensAgainUnderIt)
{
    const CutTool tool = GetParam();
    const bool restore = tool == CutTool::Restore;
    ASSERT_NO_FATAL_FAILURE(OpenIdentifiedOnAdapter());
    testsupport::SimHarness& sim = *adapter;
    Window1& win = *w;
    auto& prompts = testsupport::Prompts();
    const QString logBefore = win.StatusField()->toPlainText();

    QTemporaryDir folder;
    const QString file =
        folder.filePath(restore ? QStringLiteral("kept.VLA2200Config") : QStringLiteral("new.VLA2200Config"));
    if (restore) {
        using namespace configtest;
        ASSERT_TRUE(testsupport::WriteFile(
            file, Assemble(FileLines(Pattern(5), 12345, {0x40, 0x80, 0xC0, 0x100, 0x140, 0x180}))));
    }
    if (tool != CutTool::FaultRead)
        prompts.QueueFile(file);

    // Pulled out when the third memory request has come (the fault log's
    // first: it reads few).
    const QByteArray request = restore ? "^EW" : "^er";
    const qsizetype requests = tool == CutTool::FaultRead ? 1 : 3;
    std::atomic<bool> stop = false;
    std::thread puller([&] {
        while (!stop && sim.received().count(request) < requests)
            QThread::msleep(1);
        if (!stop)
            sim.sim().unplugSerial();
    });
    const auto joined = qScopeGuard([&] {
        stop = true;
        puller.join();
    });
    struct WhileTold {
        bool unknown = false;
        QString title;
        bool reasonShown = false;
        QString reason;
        QString said;
        bool plugged = false;
        bool reopened = false;
        QString titleReopened;
        QString reasonReopened;
        bool found = false;
        QString titleFound;
    };
    std::optional<WhileTold> whileTold;
    prompts.SetMessageAction([&](const platform::ScriptedPrompts::Record& r) {
        if (whileTold)
            return;
        whileTold.emplace();
        whileTold->unknown = Globals::IsUnknown();
        whileTold->title = win.windowTitle();
        whileTold->reasonShown = win.ConfigLinkReason()->isVisible();
        whileTold->reason = win.ConfigLinkReason()->text();
        whileTold->said = r.text + QLatin1Char('\n') + r.explanation;
        // Plugged in again while the message stands.
        whileTold->plugged = sim.sim().plugSerial();
        whileTold->reopened = QTest::qWaitFor(
            [&] {
                return win.DataIO1()->LinkOpen() && win.ConfigLinkReason()->text() == devlink::NotAnsweringAdvice();
            },
            10000);
        whileTold->titleReopened = win.windowTitle();
        whileTold->reasonReopened = win.ConfigLinkReason()->text();
        // The tool's exchange is over: the look-out finds the amplifier
        // while the message still stands.
        whileTold->found =
            QTest::qWaitFor([&] { return win.windowTitle().contains(QStringLiteral("S/N 12345")); }, 20000);
        whileTold->titleFound = win.windowTitle();
    });
    const auto noAction = qScopeGuard([&] { prompts.SetMessageAction({}); });
    if (tool == CutTool::FaultRead) {
        prompts.QueueModalAction([&](QDialog& dialog) {
            (void)QTest::qWaitFor([&] { return whileTold.has_value(); }, 20000);
            dialog.close();
        });
    }
    switch (tool) {
    case CutTool::Save: win.SaveConfig()->click(); break;
    case CutTool::Restore: win.RestoreConfig()->click(); break;
    case CutTool::FaultRead: win.DisplayFaultTable()->click(); break;
    }
    platform::DoEvents(50);

    ASSERT_TRUE(whileTold.has_value());
    EXPECT_TRUE(whileTold->unknown);
    EXPECT_FALSE(whileTold->title.contains(QStringLiteral("S/N"))) << whileTold->title.toStdString();
    EXPECT_TRUE(whileTold->reasonShown);
    EXPECT_EQ(whileTold->reason.toStdString(), devlink::SerialPortLostAdvice(link).toStdString());
    EXPECT_TRUE(whileTold->said.contains(devlink::SerialPortLostAdvice(link))) << whileTold->said.toStdString();
    if (!restore) {
        // The message outlives the loss it tells of: it says when it was so.
        static const QRegularExpression asOf(QStringLiteral("As of \\d\\d:\\d\\d:\\d\\d: Serial port "));
        EXPECT_TRUE(whileTold->said.contains(asOf)) << whileTold->said.toStdString();
    }
    const QString log = win.StatusField()->toPlainText().mid(logBefore.size());
    EXPECT_EQ(Count(log, QStringLiteral("The serial connection to the VLA2200 was lost")), 1) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("VLA2200 is not responding."))) << log.toStdString();
    if (tool == CutTool::Save) {
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    // The port opened again under the message, and the amplifier was found
    // on it before the message was closed, without a key press.
    ASSERT_TRUE(whileTold->plugged) << sim.error().toStdString();
    EXPECT_TRUE(whileTold->reopened) << whileTold->reasonReopened.toStdString();
    EXPECT_TRUE(whileTold->found) << whileTold->titleFound.toStdString();
    EXPECT_TRUE(win.windowTitle().contains(QStringLiteral("S/N 12345"))) << win.windowTitle().toStdString();
}

INSTANTIATE_TEST_SUITE_P(SerialTools, SerialCut, testing::Values(CutTool::Save, CutTool::Restore, CutTool::FaultRead),
                         testing::PrintToStringParamName());

// The serial adapter pulled out and plugged in again while the Clock
// window is open: the title and the clock say the port is gone while it
// is, the port is opened again once the device is back, and the clock's
// own reading brings the amplifier back, at whatever speed it answers now,
// all while the window stays open.
class ClockReplug : public ConfigurationTab, public testing::WithParamInterface<int> {};

TEST_P(ClockReplug, UnderTheClockWindowAPortPluggedBackIsOpenedAgainAndTheAmplifierFound)
{
    const int speed = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenIdentifiedOnAdapter());
    testsupport::SimHarness& sim = *adapter;
    Window1& win = *w;
    const QString identified = win.windowTitle();
    ASSERT_TRUE(identified.endsWith(QStringLiteral(" - S/N 12345 on USB at 38400 bps"))) << identified.toStdString();
    const QString noTime = QStringLiteral("-- ::");

    bool read = false, goneTold = false, plugged = false, reopened = false, back = false, stillOpen = false;
    QString label, title, time, goneSeen;
    testsupport::Prompts().QueueModalAction([&](QDialog& dialog) {
        auto& clock = static_cast<clockwin::SetTime&>(dialog);
        const auto timeShown = [&] {
            const QString t = clock.VLATime()->text();
            return !t.isEmpty() && t != noTime;
        };
        read = QTest::qWaitFor(timeShown, 8000);
        sim.sim().unplugSerial();
        goneTold = QTest::qWaitFor(
            [&] {
                return !win.windowTitle().contains(QStringLiteral("S/N")) && clock.VLATime()->text() == noTime &&
                       clock.Label1()->text() == devlink::SerialPortLostAdvice(link) &&
                       win.ConfigLinkReason()->text() == devlink::SerialPortLostAdvice(link);
            },
            8000);
        goneSeen = win.windowTitle() + " | " + clock.VLATime()->text() + " | " + clock.Label1()->text() + " | " +
                   win.ConfigLinkReason()->text();
        sim.setSpeed(speed);
        plugged = sim.sim().plugSerial();
        reopened = QTest::qWaitFor([&] { return win.DataIO1()->LinkOpen(); }, 10000);
        back = QTest::qWaitFor(
            [&] {
                return win.windowTitle().endsWith(QStringLiteral(" - S/N 12345 on USB at %1 bps").arg(speed)) && timeShown() &&
                       clock.Label1()->text() == QLatin1String("Click OK or Apply to Set VLA2200 Date and Time");
            },
            15000);
        label = clock.Label1()->text();
        title = win.windowTitle();
        time = clock.VLATime()->text();
        stillOpen = dialog.isVisible();
        dialog.close();
    });
    win.SetDateTimeButton()->click();
    platform::DoEvents(50);

    EXPECT_TRUE(read);
    EXPECT_TRUE(goneTold) << goneSeen.toStdString();
    ASSERT_TRUE(plugged) << sim.error().toStdString();
    EXPECT_TRUE(reopened);
    EXPECT_TRUE(back) << title.toStdString() << " | " << label.toStdString() << " | " << time.toStdString();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(Globals::IsMain());
}

// The speed it answered at before the plug, and two others.
INSTANTIATE_TEST_SUITE_P(BackAtSpeed, ClockReplug, testing::Values(38400, 115200, 4800));

// The serial adapter pulled out and plugged in again, at the same speed or
// another, while a tool window stands open and idle (its exchange over):
// the window learns the loss at once, the port is opened again once the
// device is back, and the look-out finds the amplifier, all while the tool
// window stays open. What the look-out may do is the link's state, not
// which windows are open.
struct IdleToolCase {
    const char* name;
    QPushButton* (Window1::*button)() const;
    int speed;
};

void PrintTo(const IdleToolCase& c, std::ostream* os)
{
    *os << c.name << '@' << c.speed;
}

const IdleToolCase kIdleTools[] = {
    {"FaultTable", &Window1::DisplayFaultTable, 38400},   {"FaultTable", &Window1::DisplayFaultTable, 4800},
    {"Edit", &Window1::EditConfigButton, 38400},          {"Edit", &Window1::EditConfigButton, 115200},
    {"MemoryErase", &Window1::ATUMemoryEraseButton, 57600}, {"ResetConfig", &Window1::ResetConfigButton, 38400},
};

class IdleToolReplug : public ConfigurationTab, public testing::WithParamInterface<IdleToolCase> {};

TEST_P(IdleToolReplug, UnderAnIdleToolWindowThePortPluggedBackIsOpenedAgainAndTheAmplifierFound)
{
    const IdleToolCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenIdentifiedOnAdapter());
    testsupport::SimHarness& sim = *adapter;
    Window1& win = *w;
    const QString backTitle = QStringLiteral(" - S/N 12345 on USB at %1 bps").arg(c.speed);

    bool idle = false, goneTold = false, plugged = false, back = false, stillOpen = false;
    QString title;
    testsupport::Prompts().QueueModalAction([&](QDialog& dialog) {
        // The Fault Table reads the log once it shows; the others have
        // read what they need before they show.
        const auto* table = qobject_cast<faultlog::FaultTableWindow*>(&dialog);
        idle = QTest::qWaitFor(
            [&] { return !table || (sim.received().contains("^er") && !table->m_loadingFaultEntries); }, 10000);
        sim.sim().unplugSerial();
        goneTold = QTest::qWaitFor(
            [&] {
                return !win.windowTitle().contains(QStringLiteral("S/N")) &&
                       win.ConfigLinkReason()->text() == devlink::SerialPortLostAdvice(link);
            },
            8000);
        sim.setSpeed(c.speed);
        plugged = sim.sim().plugSerial();
        // The program's own recovery is about a second; the bound leaves
        // room for a loaded machine.
        back = QTest::qWaitFor([&] { return win.windowTitle().endsWith(backTitle); }, 10000);
        title = win.windowTitle();
        stillOpen = dialog.isVisible();
        dialog.close();
    });
    (win.*c.button)()->click();
    platform::DoEvents(50);

    EXPECT_TRUE(idle);
    EXPECT_TRUE(goneTold) << title.toStdString();
    ASSERT_TRUE(plugged) << sim.error().toStdString();
    EXPECT_TRUE(back) << title.toStdString();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(Globals::IsMain());
    EXPECT_TRUE(win.windowTitle().endsWith(backTitle)) << win.windowTitle().toStdString();
}

INSTANTIATE_TEST_SUITE_P(ToolWindows, IdleToolReplug, testing::ValuesIn(kIdleTools), [](const auto& info) {
    return std::string(info.param.name) + "At" + std::to_string(info.param.speed);
});

// The Fault Table and the Clock on a silent amplifier: the main window
// learns the loss from their failed read while their own window is still
// open, and the tool says why in its window or its message.
class SilentUnderToolWindow : public ConfigurationTab, public testing::WithParamInterface<int> {};

TEST_P(SilentUnderToolWindow, TheLossIsConcludedWhileTheToolIsOpenAndTheToolSaysWhy)
{
    const bool clock = GetParam() == 1;
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    ASSERT_NO_FATAL_FAILURE(OpenIdentified(sim, Channel::Pty));
    Window1& win = *w;
    auto& prompts = testsupport::Prompts();
    ampsim::Faults silent;
    silent.silent = true;
    sim.setFaults(silent);

    bool learned = false;
    bool open = false;
    bool cameBack = false;
    bool staysBack = false;
    bool stillOpen = false;
    QString toolSays;
    prompts.QueueModalAction([&](QDialog& dialog) {
        learned = QTest::qWaitFor(
            [&] {
                return Globals::IsUnknown() && !win.windowTitle().contains(QStringLiteral("S/N")) &&
                       win.ConfigLinkReason()->isVisible() &&
                       win.ConfigLinkReason()->text() == devlink::NotAnsweringAdvice();
            },
            8000);
        open = dialog.isVisible();
        if (clock) {
            auto& window = static_cast<clockwin::SetTime&>(dialog);
            (void)QTest::qWaitFor([&] { return window.Label1()->text().contains(devlink::NotAnsweringText()); },
                                  2000);
            toolSays = window.Label1()->text();
            // The amplifier answers again while the clock is open (all but
            // the clock's own reading): the title and the tabs come back,
            // and the clock's line follows, without the window closing.
            ampsim::Faults noClock;
            noClock.answerLimit.insert("cc", 0);
            sim.setFaults(noClock);
            cameBack = QTest::qWaitFor(
                [&] {
                    return win.windowTitle().contains(QStringLiteral("S/N 12345")) &&
                           !win.ConfigLinkReason()->isVisible() &&
                           window.Label1()->text() == QLatin1String("Click OK or Apply to Set VLA2200 Date and Time");
                },
                8000);
            // The clock's readings go on unanswered: the amplifier, asked
            // to name itself, does, and the line stays.
            platform::DoEvents(4 * clockwin::SetTime::kTickMs);
            staysBack = win.windowTitle().contains(QStringLiteral("S/N 12345")) &&
                        window.Label1()->text() == QLatin1String("Click OK or Apply to Set VLA2200 Date and Time");
            stillOpen = dialog.isVisible();
        } else {
            for (const auto& r : prompts.Records())
                if (r.kind == QLatin1String("message"))
                    toolSays += r.text + QLatin1Char('\n') + r.explanation;
        }
        dialog.close();
    });
    (clock ? win.SetDateTimeButton() : win.DisplayFaultTable())->click();
    platform::DoEvents(50);

    EXPECT_TRUE(learned);
    EXPECT_TRUE(open);
    EXPECT_TRUE(toolSays.contains(devlink::NotAnsweringAdvice())) << toolSays.toStdString();
    if (clock) {
        EXPECT_TRUE(cameBack) << win.windowTitle().toStdString();
        EXPECT_TRUE(staysBack);
        EXPECT_TRUE(stillOpen);
        EXPECT_TRUE(Globals::IsMain());
    } else {
        EXPECT_TRUE(Globals::IsUnknown());
    }
}

INSTANTIATE_TEST_SUITE_P(FaultTableAndClock, SilentUnderToolWindow, testing::Values(0, 1),
                         [](const auto& info) { return info.param == 1 ? "Clock" : "FaultTable"; });

// The amplifier's end closes the TCP connection while the Operate tab
// polls: every tab's reason line says so, that it stays closed and what to
// press, and that press brings the amplifier back.
TEST_F(ConfigurationTab, AConnectionClosedByTheOtherEndHasItsOwnReason)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    ASSERT_NO_FATAL_FAILURE(OpenIdentified(sim, Channel::Tcp));
    Window1& win = *w;
    win.TabPanel1()->SetValue(kOperate);

    sim.dropConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Globals::IsUnknown(); }, 8000));
    platform::DoEvents(50);
    for (const QLabel* reason : {win.OperateLinkReason(), win.ConfigLinkReason(), win.TesterLinkReason()}) {
        EXPECT_EQ(reason->text().toStdString(), devlink::ConnectionClosedAdvice().toStdString());
        EXPECT_TRUE(reason->text().contains(QStringLiteral("Test Communications")));
    }
    EXPECT_TRUE(win.OperateLinkReason()->isVisible());

    win.TabPanel1()->SetValue(0);
    QTest::mouseClick(win.TestCommunications(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return win.windowTitle().contains(QStringLiteral("S/N 12345")); }, 5000));
    EXPECT_TRUE(Globals::IsMain());
    EXPECT_FALSE(devlink::Transport().ClosedByPeer());
    win.Poll().Stop();
}

// A tool's failure message stands while the serial adapter is pulled out
// and plugged in again, the amplifier now at another speed: the message
// holds nothing of the link, so the title drops the serial number once
// the port is gone, the port is opened again once it is back, and the
// look-out finds the amplifier at its new speed, all under the message.
enum class FailingTool { Erase, Reset, FaultTable };

struct FailingCase {
    const char* name;
    FailingTool tool;
    QPushButton* (Window1::*button)() const;
    QString message;
};

void PrintTo(const FailingCase& c, std::ostream* os)
{
    *os << c.name;
}

const FailingCase kFailing[] = {
    {"Erase", FailingTool::Erase, &Window1::ATUMemoryEraseButton, QStringLiteral("Memory Erase Failed..")},
    {"Reset", FailingTool::Reset, &Window1::ResetConfigButton, QStringLiteral("Configuration Reset Failed..")},
    {"FaultTable", FailingTool::FaultTable, &Window1::DisplayFaultTable, faultlog::kIndexReadFailed},
};

// The tool's own action in its window: the erase and the reset are
// clicked; the fault table reads by itself once shown.
void RunTool(FailingTool tool, QDialog& dialog, const std::function<bool()>& done)
{
    switch (tool) {
    case FailingTool::Erase:
        static_cast<SaveRestoreConfig::MemoryErase&>(dialog).EraseAntenna1Button()->click();
        break;
    case FailingTool::Reset:
        static_cast<SaveRestoreConfig::ResetConfig&>(dialog).OKButton()->click();
        break;
    case FailingTool::FaultTable:
        (void)QTest::qWaitFor(done, 20000);
        break;
    }
    if (dialog.isVisible())
        dialog.close();
}

class UnderAFailureMessage : public ConfigurationTab, public testing::WithParamInterface<FailingCase> {};

TEST_P(UnderAFailureMessage, TheAdapterPulledAndPluggedBackIsSeenWhileTheMessageStands)
{
    const FailingCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenIdentifiedOnAdapter());
    testsupport::SimHarness& sim = *adapter;
    Window1& win = *w;
    auto& prompts = testsupport::Prompts();

    // What makes each tool fail: the erase's version query unanswered, an
    // amplifier silent to the reset's probes, the fault log's index read
    // unanswered.
    ampsim::Faults fails;
    switch (c.tool) {
    case FailingTool::Erase: fails.answerLimit.insert("rv", 0); break;
    case FailingTool::Reset: fails.silent = true; break;
    case FailingTool::FaultTable: fails.answerLimit.insert("er", 0); break;
    }
    sim.setFaults(fails);

    QString text;
    std::optional<replug::Seen> told;
    QPointer<QDialog> tool;
    bool toolStillOpen = false;
    prompts.SetMessageAction([&](const platform::ScriptedPrompts::Record& r) {
        if (told)
            return;
        text = r.text;
        sim.setFaults({});
        told = replug::PullAndPlugBack(sim, win, kNewSpeed);
        toolStillOpen = tool && tool->isVisible();
    });
    const auto noAction = qScopeGuard([&] { prompts.SetMessageAction({}); });
    prompts.QueueModalAction([&](QDialog& dialog) {
        tool = &dialog;
        RunTool(c.tool, dialog, [&] { return told.has_value(); });
    });
    (win.*c.button)()->click();
    platform::DoEvents(50);

    ASSERT_TRUE(told.has_value()) << prompts.Texts().join('|').toStdString();
    EXPECT_EQ(text.toStdString(), c.message.toStdString());
    EXPECT_TRUE(told->titleAtFirst.contains(QStringLiteral("S/N 12345"))) << told->titleAtFirst.toStdString();
    EXPECT_TRUE(told->gone) << "still " << told->title.toStdString();
    ASSERT_TRUE(told->plugged) << sim.error().toStdString();
    EXPECT_TRUE(told->back) << told->title.toStdString();
    EXPECT_TRUE(toolStillOpen);
}

INSTANTIATE_TEST_SUITE_P(Tools, UnderAFailureMessage, testing::ValuesIn(kFailing),
                         [](const auto& info) { return std::string(info.param.name); });

// The restore is busy only while it asks the amplifier: its file chooser,
// its refusals and its serial-number question hold nothing of the link.
// The adapter pulled out and plugged back in, the amplifier now at another
// speed, while one of them stands: the title drops the serial number once
// the port is gone and names the amplifier again once the look-out has
// found it, before the user has answered; nothing is written.
enum class RestoreShows { Chooser, NotAConfigFile, TooLarge, SerialNumberQuestion };

struct RestoreShowsCase {
    const char* name;
    RestoreShows what;
    const char* kind; // the prompt it stands in
};

void PrintTo(const RestoreShowsCase& c, std::ostream* os)
{
    *os << c.name;
}

const RestoreShowsCase kRestoreShows[] = {
    {"ChooserCancelled", RestoreShows::Chooser, "open"},
    {"NotAConfigFile", RestoreShows::NotAConfigFile, "message"},
    {"TooLarge", RestoreShows::TooLarge, "message"},
    {"SerialNumberQuestion", RestoreShows::SerialNumberQuestion, "ask"},
};

class UnderTheRestoresPrompts : public ConfigurationTab, public testing::WithParamInterface<RestoreShowsCase> {};

TEST_P(UnderTheRestoresPrompts, TheAdapterPulledAndPluggedBackIsSeenBeforeTheUserAnswers)
{
    const RestoreShowsCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenIdentifiedOnAdapter());
    testsupport::SimHarness& sim = *adapter;
    Window1& win = *w;
    auto& prompts = testsupport::Prompts();

    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("kept.VLA2200Config"));
    {
        using namespace configtest;
        // Another amplifier's serial number: the question is asked in
        // advanced mode (and answered No).
        const int serial = c.what == RestoreShows::SerialNumberQuestion ? 999 : 12345;
        ASSERT_TRUE(testsupport::WriteFile(config, Assemble(FileLines(Pattern(5), serial, {0x40, 0x80}))));
    }
    switch (c.what) {
    case RestoreShows::Chooser:
        break; // cancelled
    case RestoreShows::NotAConfigFile: {
        const QString text = folder.filePath(QStringLiteral("kept.txt"));
        ASSERT_TRUE(QFile::copy(config, text));
        prompts.QueueFile(text);
        break;
    }
    case RestoreShows::TooLarge: {
        const QString large = folder.filePath(QStringLiteral("large.VLA2200Config"));
        ASSERT_TRUE(testsupport::WriteFile(large, QByteArray(3 * 1024 * 1024, 'x')));
        prompts.QueueFile(large);
        break;
    }
    case RestoreShows::SerialNumberQuestion:
        Globals::m_AdvancedMode = true;
        prompts.QueueFile(config);
        prompts.QueueAnswer(0);
        break;
    }

    std::optional<replug::Seen> seen;
    QString shown;
    const platform::ScriptedPrompts::MessageAction replugUnder = [&](const platform::ScriptedPrompts::Record& r) {
        if (seen || r.kind != QLatin1String(c.kind))
            return;
        shown = r.text;
        seen = replug::PullAndPlugBack(sim, win, kNewSpeed);
    };
    prompts.SetMessageAction(replugUnder);
    prompts.SetChoiceAction(replugUnder);
    const auto noAction = qScopeGuard([&] {
        prompts.SetMessageAction({});
        prompts.SetChoiceAction({});
        Globals::m_AdvancedMode = false;
    });
    sim.clearLog();
    win.RestoreConfig()->click();
    platform::DoEvents(50);

    ASSERT_TRUE(seen.has_value()) << prompts.Texts().join('|').toStdString();
    switch (c.what) {
    case RestoreShows::Chooser: EXPECT_EQ(shown, QStringLiteral("Select VLA2200Config file")); break;
    case RestoreShows::NotAConfigFile:
        EXPECT_EQ(shown, QStringLiteral("This is not a valid VLA2200Config file!\nRestore canceled."));
        break;
    case RestoreShows::TooLarge: EXPECT_TRUE(shown.startsWith(QStringLiteral("The file is far larger"))); break;
    case RestoreShows::SerialNumberQuestion:
        EXPECT_TRUE(shown.startsWith(QStringLiteral("The Serial Number within the restore file")));
        break;
    }
    EXPECT_TRUE(seen->titleAtFirst.contains(QStringLiteral("S/N 12345"))) << seen->titleAtFirst.toStdString();
    EXPECT_TRUE(seen->gone) << "still " << seen->title.toStdString();
    ASSERT_TRUE(seen->plugged) << sim.error().toStdString();
    EXPECT_TRUE(seen->back) << seen->title.toStdString();
    // Nothing was written, and the amplifier stays found.
    EXPECT_FALSE(sim.received().contains("^EW")) << sim.received().toStdString();
    EXPECT_FALSE(sim.received().contains("^on0;")) << sim.received().toStdString();
    EXPECT_TRUE(win.windowTitle().endsWith(QStringLiteral(" - S/N 12345 on USB at %1 bps").arg(kNewSpeed)))
        << win.windowTitle().toStdString();
    EXPECT_TRUE(win.RestoreConfig()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Restore, UnderTheRestoresPrompts, testing::ValuesIn(kRestoreShows),
                         [](const auto& info) { return std::string(info.param.name); });

// The serial-number question answered Yes while the adapter is out: the
// answer was about the amplifier that was asked, and the one there now
// (if any) is written nothing; the message says why, and once the adapter
// is back the amplifier is found again.
// Lost under the question, or replaced by another amplifier plugged in
// under it: a Yes writes nothing, and the message says which.
class UnderTheSerialNumberQuestion : public ConfigurationTab, public testing::WithParamInterface<bool> {};

TEST_P(UnderTheSerialNumberQuestion, AYesWritesNothingToAnAmplifierLostOrReplaced)
{
    const bool replaced = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenIdentifiedOnAdapter());
    testsupport::SimHarness& sim = *adapter;
    Window1& win = *w;
    auto& prompts = testsupport::Prompts();
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("other.VLA2200Config"));
    {
        using namespace configtest;
        ASSERT_TRUE(testsupport::WriteFile(config, Assemble(FileLines(Pattern(5), 999, {0x40, 0x80}))));
    }
    Globals::m_AdvancedMode = true;
    prompts.QueueFile(config);
    prompts.QueueAnswer(1);
    bool gone = false;
    bool other = false;
    prompts.SetChoiceAction([&](const platform::ScriptedPrompts::Record& r) {
        if (r.kind != QLatin1String("ask") || gone)
            return;
        sim.sim().unplugSerial();
        gone = QTest::qWaitFor([&] { return !replug::HasSerialNumber(win); }, 8000);
        if (!replaced)
            return;
        ampsim::AmpState state = sim.state();
        state.serialNumber = 54321;
        sim.setState(state);
        other = sim.sim().plugSerial() &&
                QTest::qWaitFor([&] { return win.windowTitle().contains(QStringLiteral("S/N 54321")); }, 15000);
    });
    const auto noAction = qScopeGuard([&] {
        prompts.SetChoiceAction({});
        Globals::m_AdvancedMode = false;
    });
    win.RestoreConfig()->click();
    platform::DoEvents(50);

    EXPECT_TRUE(gone);
    EXPECT_EQ(other, replaced);
    EXPECT_EQ(prompts.Texts(QStringLiteral("ask")).size(), 1);
    const QStringList told = prompts.Texts(QStringLiteral("message"));
    ASSERT_EQ(told.size(), 1) << prompts.Texts().join('|').toStdString();
    EXPECT_EQ(told.front(), replaced ? QStringLiteral("While the question was open, the VLA2200 S/N 12345 was "
                                                      "replaced by another: S/N 54321.\nRestore cannot continue.")
                                     : QStringLiteral("The link to the VLA2200 was lost while the question was "
                                                      "open.\nRestore cannot continue."));
    EXPECT_TRUE(win.StatusField()->toPlainText().contains(QStringLiteral("Configuration was not restored")));

    if (!replaced) {
        sim.clearLog();
        ASSERT_TRUE(sim.sim().plugSerial()) << sim.error().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return replug::HasSerialNumber(win); }, 15000))
            << win.windowTitle().toStdString();
    }
    EXPECT_FALSE(sim.received().contains("^EW")) << sim.received().toStdString();
    EXPECT_FALSE(sim.received().contains("^cf;")) << sim.received().toStdString();
}

INSTANTIATE_TEST_SUITE_P(LostOrReplaced, UnderTheSerialNumberQuestion, testing::Bool(),
                         [](const auto& info) { return info.param ? "Replaced" : "Lost"; });

// The connection dropped as the reset's restart switches the amplifier off
// (its network server restarts with it): the loss is met inside the reset,
// whose restart connects anew and identifies the amplifier. The loss met
// before is answered by that: the window does not conclude it afterwards.
TEST_F(ConfigurationTab, ALossMetUnderAToolThatFindsTheAmplifierAgainIsNotConcludedAfterIt)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    ASSERT_NO_FATAL_FAILURE(OpenIdentified(sim, Channel::Tcp));
    Window1& win = *w;
    ampsim::Faults drop;
    drop.dropAfter = {"on", 1};
    sim.setFaults(drop);
    bool closedMet = false;
    QObject::connect(win.DataIO1(), &DataIO::ClosedNotByProgram, &win, [&] { closedMet = true; });
    int dropped = 0;
    QObject::connect(&win, &QWidget::windowTitleChanged, &win, [&](const QString& title) {
        if (!title.contains(QStringLiteral("S/N")))
            ++dropped;
    });
    testsupport::Prompts().QueueModalAction(
        [](QDialog& dialog) { static_cast<SaveRestoreConfig::ResetConfig&>(dialog).OKButton()->click(); });
    win.ResetConfigButton()->click();
    // Several of the window's looks at a loss met while the link was held.
    platform::DoEvents(5 * devlink::LinkWatch::kBusyRetryMs);

    EXPECT_TRUE(closedMet);
    EXPECT_EQ(dropped, 0);
    EXPECT_TRUE(Globals::IsMain());
    EXPECT_TRUE(win.windowTitle().contains(QStringLiteral("S/N 12345"))) << win.windowTitle().toStdString();
    EXPECT_TRUE(testsupport::Prompts().Texts(QStringLiteral("message")).isEmpty());
}

// A loss met while something holds the link, which that holder does not
// conclude itself: the window concludes it as soon as the link is free, at
// its first look after the release, well before a second has passed.
TEST_F(ConfigurationTab, ALossMetUnderAHolderIsConcludedOnceTheLinkIsFree)
{
    ASSERT_NO_FATAL_FAILURE(OpenIdentifiedOnAdapter());
    Window1& win = *w;
    bool keptWhileHeld = false;
    {
        const devlink::ExchangeScope held;
        adapter->sim().unplugSerial();
        ASSERT_TRUE(QTest::qWaitFor([&] { return win.DataIO1()->ClosedNotByUs(); }, 8000));
        platform::DoEvents(-1);
        // Whoever holds the link may conclude the loss at its end.
        keptWhileHeld = replug::HasSerialNumber(win) && !Globals::IsUnknown();
    }
    // Timers fire in the order they fall due, however loaded the machine.
    bool secondPassed = false;
    QTimer::singleShot(1000, &win, [&] { secondPassed = true; });
    const bool concluded = QTest::qWaitFor([&] { return !replug::HasSerialNumber(win) || secondPassed; }, 20000) &&
                           !replug::HasSerialNumber(win);

    EXPECT_TRUE(keptWhileHeld);
    EXPECT_TRUE(concluded);
    EXPECT_FALSE(secondPassed) << "concluded only after a second";
    EXPECT_TRUE(Globals::IsUnknown());
}

// Test Communications' messages are told once the test is over: its flag
// keeps the look-out off only while it asks. Under "The VLA2200 is not
// answering" (it named itself, then said nothing to the confirming
// question) the title has dropped the serial number already; under the
// message window's "VLA2200 is not responding." (nothing answered) as well.
// The adapter pulled out and plugged back in with the amplifier answering
// at another speed: it is found again before the message is closed.
class UnderTestCommunications : public ConfigurationTab, public testing::WithParamInterface<bool> {};

TEST_P(UnderTestCommunications, TheAdapterPulledAndPluggedBackIsSeenUnderItsMessage)
{
    const bool confirming = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenIdentifiedOnAdapter());
    testsupport::SimHarness& sim = *adapter;
    Window1& win = *w;
    auto& prompts = testsupport::Prompts();
    win.TabPanel1()->SetValue(0);

    ampsim::Faults fails;
    if (confirming)
        fails.answerLimit.insert("i", 1); // the identification's name question only
    else
        fails.silent = true;
    sim.setFaults(fails);
    std::optional<replug::Seen> seen;
    QString shown;
    bool unknownWhenShown = false;
    prompts.SetMessageAction([&](const platform::ScriptedPrompts::Record& r) {
        if (seen)
            return;
        shown = r.text;
        unknownWhenShown = Globals::IsUnknown() && !replug::HasSerialNumber(win);
        // Plugged back in with the amplifier answering.
        sim.setFaults({});
        seen = replug::PullAndPlugBack(sim, win, kNewSpeed);
    });
    const auto noAction = qScopeGuard([&] { prompts.SetMessageAction({}); });
    QTest::mouseClick(win.TestCommunications(), Qt::LeftButton);
    if (!confirming) {
        // The message window stands after the press; it is no prompt.
        ASSERT_TRUE(dialogs::MyMsgBoxWin::Current() && dialogs::MyMsgBoxWin::Current()->isVisible());
        EXPECT_EQ(dialogs::MyMsgBoxWin::Current()->MyMsgBoxText()->text(),
                  QStringLiteral("VLA2200 is not responding."));
        unknownWhenShown = Globals::IsUnknown() && !replug::HasSerialNumber(win);
        sim.setFaults({});
        seen = replug::PullAndPlugBack(sim, win, kNewSpeed);
        EXPECT_TRUE(dialogs::MyMsgBoxWin::Current() && dialogs::MyMsgBoxWin::Current()->isVisible());
    }
    platform::DoEvents(50);

    ASSERT_TRUE(seen.has_value()) << prompts.Texts().join('|').toStdString();
    if (confirming) {
        EXPECT_EQ(shown, devlink::NotAnsweringText());
    }
    EXPECT_TRUE(unknownWhenShown) << seen->titleAtFirst.toStdString();
    ASSERT_TRUE(seen->plugged) << sim.error().toStdString();
    EXPECT_TRUE(seen->back) << seen->title.toStdString();
    EXPECT_TRUE(Globals::IsMain());
}

INSTANTIATE_TEST_SUITE_P(TestCommunications, UnderTestCommunications, testing::Bool(),
                         [](const auto& info) { return info.param ? "NotAnswering" : "NotResponding"; });

// While a tool's exchange is out the link is its alone. An adapter plugged
// back in meanwhile is not opened again under it, and the look-out, due,
// asks nothing; both wait for the exchange's end, and then the amplifier is
// found. Told from what the program does (the transport's reopening, the
// look-out's question out), not from what the simulator read when.
enum class Marked { Erase, FaultWalk, Restart, ResetWindow };

void PrintTo(Marked marked, std::ostream* os)
{
    switch (marked) {
    case Marked::Erase: *os << "Erase"; return;
    case Marked::FaultWalk: *os << "FaultWalk"; return;
    case Marked::Restart: *os << "Restart"; return;
    case Marked::ResetWindow: break;
    }
    *os << "ResetWindow";
}

class ExchangeMark : public ConfigurationTab, public testing::WithParamInterface<Marked> {
protected:
    // Watches for the port opened again and the look-out asking anew while
    // `inExchange` holds.
    void Watch(std::function<bool()> inExchange)
    {
        m_inExchange = std::move(inExchange);
        QObject::connect(w->DataIO1(), &DataIO::PortReopened, &m_probe, [this] {
            if (m_inExchange())
                m_broken << QStringLiteral("the port was opened again");
        });
        // A question out when the exchange began is given up at the
        // look-out's next step; a question seen after that was asked inside.
        QObject::connect(&m_probe, &QTimer::timeout, [this] {
            if (!m_inExchange()) {
                m_idleSeen = false;
                return;
            }
            m_exchangeSeen = true;
            if (!w->LinkWatch().Asking())
                m_idleSeen = true;
            else if (m_idleSeen && !m_broken.contains(QStringLiteral("the look-out asked")))
                m_broken << QStringLiteral("the look-out asked");
        });
        m_probe.start(1);
    }

    // Pulls the adapter out and waits until the window has concluded the
    // loss (the look-out armed).
    bool Unplugged()
    {
        adapter->sim().unplugSerial();
        return QTest::qWaitFor([&] { return !w->windowTitle().contains(QStringLiteral("S/N")); }, 8000) &&
               w->LinkWatch().Armed();
    }

    bool FoundAfterwards()
    {
        return QTest::qWaitFor([&] { return w->windowTitle().contains(QStringLiteral("S/N 12345")); }, 15000);
    }

    QTimer m_probe;
    std::function<bool()> m_inExchange = [] { return false; };
    QStringList m_broken;
    bool m_idleSeen = false;
    bool m_exchangeSeen = false;
};

TEST_P(ExchangeMark, NothingElseAsksOrReopensInsideTheExchange)
{
    const Marked marked = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenIdentifiedOnAdapter());
    testsupport::SimHarness& sim = *adapter;
    Window1& win = *w;
    auto& prompts = testsupport::Prompts();
    const auto noMessageYet = [&] { return prompts.Texts(QStringLiteral("message")).isEmpty(); };
    bool unplugged = false;
    bool plugged = false;
    bool found = false;
    bool restarting = false;
    prompts.SetMessageAction([&](const platform::ScriptedPrompts::Record&) { found = FoundAfterwards(); });
    const auto noAction = qScopeGuard([&] { prompts.SetMessageAction({}); });
    // Plugged in once the exchange is under way.
    const auto plugSoon = [&] { QTimer::singleShot(0, &win, [&] { plugged = sim.sim().plugSerial(); }); };

    switch (marked) {
    case Marked::Erase:
        // The erase clicked in a window left open while the adapter was out.
        prompts.QueueModalAction([&](QDialog& dialog) {
            const QPointer erase = static_cast<SaveRestoreConfig::MemoryErase*>(&dialog);
            unplugged = Unplugged();
            Watch([=] { return erase && erase->Busy() && noMessageYet(); });
            plugSoon();
            erase->EraseAntenna1Button()->click();
            dialog.close();
        });
        win.ATUMemoryEraseButton()->click();
        break;
    case Marked::FaultWalk: {
        // Pulled out as the table opens; plugged in once the walk begins.
        const auto walking = [] {
            const faultlog::FaultTableWindow* table = faultlog::FaultTableWindow::Current();
            return table && table->m_loadingFaultEntries;
        };
        Watch([=] { return walking() && noMessageYet(); });
        QTimer plugWhenWalking;
        QObject::connect(&plugWhenWalking, &QTimer::timeout, [&] {
            if (walking() && !plugged) {
                unplugged = true;
                plugged = sim.sim().plugSerial();
            }
        });
        plugWhenWalking.start(1);
        prompts.QueueModalAction([&](QDialog& dialog) {
            (void)QTest::qWaitFor([&] { return !noMessageYet(); }, 20000);
            dialog.close();
        });
        sim.sim().unplugSerial();
        win.DisplayFaultTable()->click();
        break;
    }
    case Marked::Restart: {
        // The restart that follows a restore or a reset, on a port that
        // failed.
        unplugged = Unplugged();
        restarting = true;
        Watch([&] { return restarting; });
        plugSoon();
        SaveRestoreConfig::ResetMcu();
        restarting = false;
        found = FoundAfterwards();
        break;
    }
    case Marked::ResetWindow:
        // The amplifier lost with its port open; it answers again as OK is
        // clicked, and the reset identifies it. The adapter is pulled out
        // and plugged back in the reset's pause between the erase and the
        // restart: the loss is the restart's to conclude, when it finds
        // nothing, and the port is opened again after the reset.
        prompts.QueueModalAction([&](QDialog& dialog) {
            // The window goes once closed: the watches hold it weakly.
            const QPointer reset = static_cast<SaveRestoreConfig::ResetConfig*>(&dialog);
            ampsim::Faults silent;
            silent.silent = true;
            sim.setFaults(silent);
            unplugged = Unplugged();
            plugged = sim.sim().plugSerial();
            const bool reopened = QTest::qWaitFor([&] { return win.DataIO1()->LinkOpen(); }, 8000);
            EXPECT_TRUE(reopened);
            plugged = false;
            sim.setFaults({});
            Watch([=] { return reset && reset->Busy() && noMessageYet(); });
            // The reset's own identification makes the state "Main"; the
            // erase command goes next, and the restart begins with the
            // second request after it.
            quint64 restartFrom = 0;
            QTimer inThePause;
            QObject::connect(&inThePause, &QTimer::timeout, [&] {
                if (!reset || !reset->Busy())
                    return;
                const quint64 requests = win.DataIO1()->Last().requests;
                if (restartFrom == 0 && Globals::IsMain()) {
                    restartFrom = requests + 2;
                    sim.sim().unplugSerial();
                    plugged = sim.sim().plugSerial();
                } else if (restartFrom > 0 && requests < restartFrom && Globals::IsUnknown() &&
                           !m_broken.contains(QStringLiteral("the loss was concluded before the restart"))) {
                    m_broken << QStringLiteral("the loss was concluded before the restart");
                }
            });
            inThePause.start(1);
            reset->OKButton()->click();
            EXPECT_GT(restartFrom, 0u);
            found = FoundAfterwards();
        });
        win.ResetConfigButton()->click();
        break;
    }
    platform::DoEvents(50);

    EXPECT_TRUE(unplugged);
    ASSERT_TRUE(plugged) << sim.error().toStdString();
    // An erase or a fault read begun on a port that is gone asks nothing
    // and ends at once: there is no exchange to see.
    if (marked == Marked::Restart || marked == Marked::ResetWindow) {
        EXPECT_TRUE(m_exchangeSeen);
    }
    EXPECT_EQ(m_broken.join(", ").toStdString(), "");
    EXPECT_TRUE(found) << win.windowTitle().toStdString();
    m_probe.stop();
}

INSTANTIATE_TEST_SUITE_P(Exchanges, ExchangeMark,
                         testing::Values(Marked::Erase, Marked::FaultWalk, Marked::Restart, Marked::ResetWindow),
                         testing::PrintToStringParamName());

} // namespace

// Each tool with the adapter pulled out while it waits for the amplifier's
// answer: the wait ends at the close (no pause of it begins with the port
// closed), the tool says what it found with no pause between, nothing more
// is asked until it has, and by then the whole window has concluded the
// loss and names the port. The amplifier leaves the question unanswered,
// so that the wait is out when the adapter goes.
struct PulledCase {
    const char* name;
    const char* word;     // the question's command word, left unanswered
    int nth;              // pulled as the nth request of `pull` goes out
    const char* pull;     // how the request begins
    QPushButton* (Window1::*button)() const;
    const char* message;  // what the tool says, or nullptr for none
};

void PrintTo(const PulledCase& c, std::ostream* os) { *os << c.name; }

const PulledCase kPulled[] = {
    {"Save", "er", 3, "er", &Window1::SaveConfig, "*Unable to read EEPROM address 00000080"},
    {"Restore", "ew", 3, "ew", &Window1::RestoreConfig, "*Unable to write EEPROM address 000000C0"},
    {"FaultRead", "er", 1, "er", &Window1::DisplayFaultTable, "Fault Table Index Read Failed..."},
    {"Erase", "rv", 1, "em", &Window1::ATUMemoryEraseButton, "Memory Erase Failed.."},
    {"Reset", "i", 1, "i", &Window1::ResetConfigButton, "Configuration Reset Failed.."},
    {"EditorReading", "ip", 1, "ip", &Window1::EditConfigButton,
     "The VLA2200 did not answer, so these settings are disabled"},
    {"EditorApplying", "ip", 2, "ip", &Window1::EditConfigButton, "Net IP write failed"},
    {"Clock", "cc", 1, "cc", &Window1::SetDateTimeButton, nullptr},
    {"TestCommunications", "i", 1, "i", &Window1::TestCommunications, nullptr},
};

class PulledUnderAWait : public ConfigurationTab, public testing::WithParamInterface<PulledCase> {};

TEST_P(PulledUnderAWait, TheWaitEndsAtTheCloseNothingMoreIsAskedAndTheLossIsNamed)
{
    const PulledCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenIdentifiedOnAdapter());
    testsupport::SimHarness& sim = *adapter;
    Window1& win = *w;
    DataIO& io = *win.DataIO1();
    auto& prompts = testsupport::Prompts();
    if (std::string_view(c.name) == "TestCommunications")
        win.TabPanel1()->SetValue(0);

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("kept.VLA2200Config"));
    if (c.button == &Window1::RestoreConfig) {
        using namespace configtest;
        ASSERT_TRUE(testsupport::WriteFile(file, Assemble(FileLines(Pattern(5), 12345, {0x40, 0x80, 0xC0}))));
    }
    if (c.button == &Window1::SaveConfig || c.button == &Window1::RestoreConfig)
        prompts.QueueFile(file);

    const auto unanswered = [&](int answered) {
        ampsim::Faults faults;
        faults.answerLimit.insert(c.word, answered);
        sim.setFaults(faults);
    };
    const bool applying = std::string_view(c.name) == "EditorApplying";
    if (!applying)
        unanswered(c.nth - 1);

    // The program's own record: the questions as they go out, the waits as
    // they end, and how many requests were asked when the port went.
    const replug::PullUnderQuestion puller(sim, io, &win, QByteArray("^") + c.pull, c.nth);
    const std::optional<quint64>& requestsAtPull = puller.requestsAtPull;
    const std::vector<DataIO::WaitRecord>& waitsAfterPull = puller.waits;
    // How many waits had ended when the title dropped the serial number:
    // the loss is concluded as soon as the link is free, before the tool
    // (the clock's next reading) asks again.
    std::optional<size_t> waitsWhenConcluded;
    QObject::connect(&win, &QWidget::windowTitleChanged, &win, [&](const QString& title) {
        if (requestsAtPull && !waitsWhenConcluded && !title.contains(QStringLiteral("S/N")))
            waitsWhenConcluded = waitsAfterPull.size();
    });

    struct WhenTold {
        quint64 requests = 0;
        bool unknown = false;
        QString title;
        QString said;
        std::optional<qint64> pausedSinceWaitEnded;
    };
    std::optional<WhenTold> told;
    const auto look = [&](const QString& said) {
        if (told || !requestsAtPull)
            return;
        told = WhenTold{io.Last().requests, Globals::IsUnknown(), win.windowTitle(), said,
                        puller.PausedSinceFirstWaitEnded()};
    };
    prompts.SetMessageAction([&](const platform::ScriptedPrompts::Record& r) {
        look(r.text + QLatin1Char('\n') + r.explanation);
    });
    const auto noAction = qScopeGuard([&] { prompts.SetMessageAction({}); });
    // A tool in a window of its own is driven there the user's way.
    prompts.QueueModalAction([&](QDialog& dialog) {
        if (auto* erase = qobject_cast<SaveRestoreConfig::MemoryErase*>(&dialog)) {
            QTest::mouseClick(erase->EraseAntenna1Button(), Qt::LeftButton);
        } else if (auto* reset = qobject_cast<SaveRestoreConfig::ResetConfig*>(&dialog)) {
            QTest::mouseClick(reset->OKButton(), Qt::LeftButton);
            return; // it closes itself
        } else if (auto* editor = qobject_cast<EditConfig*>(&dialog); editor && applying) {
            unanswered(c.nth - 1);
            editor->IPField()->setText(QStringLiteral("192.0.2.77"));
            QTest::mouseClick(editor->ApplyButton(), Qt::LeftButton);
        } else if (auto* clock = qobject_cast<clockwin::SetTime*>(&dialog)) {
            (void)QTest::qWaitFor([&] { return !waitsAfterPull.empty() && Globals::IsUnknown(); }, 20000);
            look(clock->Label1()->text());
        } else {
            (void)QTest::qWaitFor([&] { return told.has_value(); }, 20000);
        }
        dialog.close();
    });
    QTest::mouseClick((win.*c.button)(), Qt::LeftButton);
    if (!c.message && !told)
        look(QString());
    platform::DoEvents(50);

    ASSERT_TRUE(requestsAtPull.has_value()) << "the question never went out";
    // The wait that was out ended at the close, without a pause begun on
    // the closed port; no other wait of the tool's question followed.
    ASSERT_FALSE(waitsAfterPull.empty());
    const DataIO::WaitRecord& pulled = waitsAfterPull.front();
    EXPECT_EQ(pulled.end, DataIO::WaitEnd::Closed);
    EXPECT_EQ(pulled.pausesAfterClose, 0);
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->requests, *requestsAtPull) << "asked after the close";
    // Told as soon as the wait ended: no pause of the program's in
    // between, of any length.
    EXPECT_EQ(told->pausedSinceWaitEnded, std::optional<qint64>(0)) << "ms of pause after the wait ended";
    for (const DataIO::WaitRecord& r : waitsAfterPull)
        EXPECT_EQ(r.pausesAfterClose, 0) << r.question.toStdString();
    // Concluded before it was told, and named.
    EXPECT_TRUE(told->unknown);
    EXPECT_EQ(waitsWhenConcluded, std::optional<size_t>(1));
    EXPECT_FALSE(replug::HasSerialNumber(win)) << told->title.toStdString();
    EXPECT_EQ(win.ConfigLinkReason()->text().toStdString(), devlink::SerialPortLostAdvice(link).toStdString());
    if (c.message) {
        EXPECT_TRUE(told->said.startsWith(QLatin1String(c.message))) << told->said.toStdString();
        EXPECT_TRUE(told->said.contains(devlink::SerialPortLostAdvice(link))) << told->said.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTool, PulledUnderAWait, testing::ValuesIn(kPulled),
                         [](const auto& info) { return std::string(info.param.name); });
