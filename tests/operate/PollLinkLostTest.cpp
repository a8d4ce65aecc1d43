// A poll whose amplifier falls silent: the recovery marks the link lost,
// the panel stops presenting its last readings as live, the activity log
// says so once; an answer while lost is passed on to the window, and the
// panel comes back when the window has identified the amplifier.

#include "PollFixture.h"

#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "operate/OperateEnabling.h"
#include "support/PanelShows.h"

#include <QBuffer>
#include <QStringList>
#include <QTextEdit>

using optest::Path;
using optest::PollRig;
using Operate::PollCycle;

namespace {

// Takes the activity log in place of the main window.
class LogHost : public devlink::LinkHost {
public:
    LogHost() : m_old(devlink::SetHost(this)) {}
    ~LogHost() override { devlink::SetHost(m_old); }
    void AppendActivityLog(const QString& line) override { lines << line; }
    void SetTitle(const QString& text) override { title = text; }
    void AmplifierHeard() override { ++heard; }

    int Count(const QString& text) const
    {
        int n = 0;
        for (const QString& line : lines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }

    QStringList lines;
    QString title;
    int heard = 0;

private:
    devlink::LinkHost* m_old;
};

bool PanelEnabled(const PollRig& rig)
{
    const auto& p = rig.panel.panel;
    return p.OperateBandGroup->isEnabled() && p.OperateModeButton->isEnabled() && p.OperateSWR->isEnabled();
}

bool PanelDisabled(const PollRig& rig)
{
    const auto& p = rig.panel.panel;
    return !p.OperateBandGroup->isEnabled() && !p.OperateModeButton->isEnabled() && !p.OperateSWR->isEnabled();
}

template <typename Condition>
bool WaitFor(Condition done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        platform::DoEvents(10);
    }
    return true;
}

void Deliver(PollCycle& poll, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    poll.DataAvailable(buffer);
}

const QString kNotResponding = PollCycle::NotRespondingText();

// The read-outs and the two-line display: what a lost link must not go on
// showing as live.
QStringList Readings(const PollRig& rig)
{
    const auto& p = rig.panel.panel;
    QStringList shown;
    for (const QLineEdit* field : {p.OperateForwardPower, p.OperateReflectedPower, p.OperateSWR, p.OperateBypassSWR,
                                   p.OperateFrequency, p.OperateInputPower, p.OperatePACurrent, p.OperatePAVoltage,
                                   p.OperateTemperature, p.OperateDissPower, p.OperateEfficiency})
        shown << field->text();
    shown << static_cast<const QTextEdit*>(p.OperateDisplay)->toPlainText();
    return shown;
}

bool ShowsNoReadings(const PollRig& rig)
{
    for (const QString& text : Readings(rig))
        if (!text.isEmpty())
            return false;
    return true;
}

QString LinkTitle()
{
    return devlink::IdentifiedTitle(devlink::host().ShortVersion(), Globals::m_SerialNumber, Globals::m_Networked,
                                    Globals::m_IP, Globals::m_PortNum, Globals::m_dwBaudRate);
}

// Tick by tick: the 40th tick without a display reply disables the panel,
// empties its read-outs and display, takes the link out of the title and
// logs one line; further silent batches change nothing; replies are passed
// on while the panel stays lost, and the window's LinkBack restores it.
TEST(PollLinkLost, FortySilentTicksDisableThePanelOnceAndLinkBackEnablesIt)
{
    LogHost log;
    PollRig rig;
    Globals::m_SerialNumber = 1234;
    Globals::m_dwBaudRate = 38400;
    ampsim::Faults silent;
    silent.silent = true;
    rig.sim.setFaults(silent);
    ASSERT_TRUE(rig.Open(Path::Tcp)) << rig.sim.error().toStdString();
    log.title = LinkTitle();

    auto tick = [&] {
        rig.poll.OperatePollTimer_Action();
        platform::DoEvents(-1);
    };
    tick(); // sends batch 1
    // Nothing has answered yet: the panel claims nothing.
    EXPECT_EQ(testsupport::PanelShows(rig.panel.panel).join('|').toStdString(), "");
    Deliver(rig.poll, "^PWF1500;^SW15;^TM35;^FQ07100;");
    tick(); // no display reply yet: still nothing painted
    EXPECT_EQ(testsupport::PanelShows(rig.panel.panel).join('|').toStdString(), "");
    rig.poll.m_CTS = true; // as the recovery would, without counting 40 ticks
    tick(); // sends batch 2
    Deliver(rig.poll, "^DSOPERATE\nREADY;");
    tick(); // paints the readings, sends the next batch
    const QStringList live = Readings(rig);
    EXPECT_EQ(live.value(0), "1500");
    EXPECT_FALSE(live.last().isEmpty());
    for (int i = 1; i < PollCycle::kRecoveryTicks; ++i)
        tick();
    EXPECT_FALSE(rig.poll.LinkLost());
    EXPECT_TRUE(PanelEnabled(rig));
    tick(); // the 40th silent tick
    EXPECT_TRUE(rig.poll.LinkLost());
    EXPECT_TRUE(PanelDisabled(rig));
    EXPECT_TRUE(ShowsNoReadings(rig)) << Readings(rig).join('|').toStdString();
    EXPECT_EQ(log.title.toStdString(), devlink::RevisionTitle(devlink::host().ShortVersion()).toStdString());
    platform::DoEvents(20);
    EXPECT_EQ(1, log.Count(kNotResponding));

    for (int i = 0; i < 3 * (PollCycle::kRecoveryTicks + 1); ++i)
        tick();
    platform::DoEvents(20);
    EXPECT_EQ(1, log.Count(kNotResponding)) << "logged once per loss";
    EXPECT_TRUE(PanelDisabled(rig));
    EXPECT_TRUE(ShowsNoReadings(rig)) << "the batches' repaints show nothing old";

    // Replies while lost are heard and passed on, but the panel stays
    // lost and empty: only the window's identification brings it back.
    EXPECT_EQ(log.heard, 0);
    Deliver(rig.poll, "^PWF1500;^SW15;^TM35;^FQ07100;");
    Deliver(rig.poll, "^DSOPERATE\nREADY;");
    platform::DoEvents(20);
    EXPECT_GT(log.heard, 0);
    EXPECT_TRUE(rig.poll.LinkLost());
    EXPECT_TRUE(PanelDisabled(rig));
    EXPECT_TRUE(ShowsNoReadings(rig));
    // Identified again: each reading shows again only once its own reply
    // has come since.
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    rig.poll.LinkBack();
    EXPECT_FALSE(rig.poll.LinkLost());
    EXPECT_TRUE(PanelEnabled(rig));
    EXPECT_TRUE(ShowsNoReadings(rig));
    Deliver(rig.poll, "^PWF1500;^SW15;^TM35;^FQ07100;");
    Deliver(rig.poll, "^DSOPERATE\nREADY;");
    tick();
    EXPECT_EQ(Readings(rig), live);
    EXPECT_EQ(1, log.Count(kNotResponding));

    // Leaving the tab and coming back while it is lost again: the panel
    // stays lost until the amplifier answers.
    for (int i = 0; i <= PollCycle::kRecoveryTicks; ++i)
        tick();
    ASSERT_TRUE(rig.poll.LinkLost());
    rig.poll.Stop();
    Operate::EnableControls(rig.panel.panel, rig.poll.m_state, true, false); // the tab's own enabling
    rig.poll.Start();
    EXPECT_TRUE(rig.poll.LinkLost());
    EXPECT_TRUE(PanelDisabled(rig));
    EXPECT_TRUE(ShowsNoReadings(rig));
    rig.poll.Stop();
}

// With the real timer against the simulator, on both paths: silence, then
// the amplifier answering again.
class PollLinkLostLive : public testing::TestWithParam<Path> {};

TEST_P(PollLinkLostLive, SilenceDisablesThePanelAndRepliesArePassedOn)
{
    LogHost log;
    PollRig rig;
    // Advanced Mode's relay boxes and totals, POWER ON and a lamp all show
    // something while the amplifier answers.
    rig.sim.updateState([](ampsim::AmpState& st) {
        st.capacitor = 0xA5;
        st.inductor = 0x7F;
        st.power = 1;
        st.overdrive = 1;
    });
    ASSERT_TRUE(rig.Open(GetParam())) << rig.sim.error().toStdString();
    rig.poll.Start();
    const QStringList fields = {"OperateTFCapacitance=1737", "OperateTFInductance=8370", "OperateCBPower (POWER ON)",
                                "OperateOvrButton (OVR)", "OperateCBCapacitor (1360)", "OperateCBInductor (4400)"};
    const auto showsAll = [&] {
        const QStringList shown = testsupport::PanelShows(rig.panel.panel);
        for (const QString& field : fields)
            if (!shown.contains(field))
                return false;
        return true;
    };
    ASSERT_TRUE(WaitFor(showsAll, 8000)) << testsupport::PanelShows(rig.panel.panel).join('|').toStdString();
    EXPECT_TRUE(PanelEnabled(rig));

    ampsim::Faults silent;
    silent.silent = true;
    rig.sim.setFaults(silent);
    ASSERT_TRUE(WaitFor([&] { return rig.poll.LinkLost(); }, 15000));
    EXPECT_TRUE(PanelDisabled(rig));
    EXPECT_EQ(testsupport::PanelShows(rig.panel.panel).join('|').toStdString(), "");
    // The amplifier is unknown for every tab, and the poll asks on.
    EXPECT_TRUE(Globals::IsUnknown());

    // The poll asks on, and the amplifier's answer is passed on for the
    // window to identify it.
    rig.sim.setFaults({});
    ASSERT_TRUE(WaitFor([&] { return log.heard > 0; }, 15000));
    EXPECT_TRUE(rig.poll.LinkLost());
    EXPECT_TRUE(PanelDisabled(rig));
    rig.poll.Stop();
    platform::DoEvents(20);
    EXPECT_EQ(1, log.Count(kNotResponding)) << log.lines.join(QString()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Paths, PollLinkLostLive, testing::Values(Path::Tcp, Path::Pty),
                         [](const auto& info) { return std::string(optest::PathName(info.param)); });

// A TCP connection closed by the amplifier's end: the transport logs who
// closed it, without a socket error number; the poll adds no "not
// responding" (the amplifier did not fall silent), and no line speaks of a
// serial port.
TEST(PollLinkLost, DroppedTcpLinkIsLoggedWithoutSerialText)
{
    LogHost log;
    PollRig rig;
    ASSERT_TRUE(rig.Open(Path::Tcp)) << rig.sim.error().toStdString();
    rig.poll.Start();
    ASSERT_TRUE(rig.WaitForReads(2, 8000));
    rig.sim.dropConnection();
    ASSERT_TRUE(WaitFor([&] { return rig.poll.LinkLost(); }, 15000));
    rig.poll.Stop();
    platform::DoEvents(50);

    EXPECT_TRUE(PanelDisabled(rig));
    EXPECT_EQ(0, log.Count(kNotResponding)) << log.lines.join(QString()).toStdString();
    EXPECT_EQ(1, log.Count(QStringLiteral("was closed by the other end"))) << log.lines.join(QString()).toStdString();
    for (const QString& line : log.lines) {
        EXPECT_FALSE(line.contains(QStringLiteral("erial"), Qt::CaseInsensitive)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("Socket Error"))) << line.toStdString();
    }
}

} // namespace
