/*
 * Turns the user's actions on the Operate tab into command strings written to DataIO. Where an
 * action changes a value held in State, the new value is stored at once, so a repeated action is
 * judged against it before the next reply arrives. The mode and antenna keys also call
 * updateControls to repaint from that value. Painting sets widgets and so can raise these handlers
 * again, which is why those for power, side, band and lamps test m_updatingControls first.
 */
#include "operate/OperateCommands.h"

#include "link/DataIO.h"
#include "operate/OperateDisplay.h"

#include <QAbstractButton>

namespace Operate {

namespace {
void Select(QAbstractButton* button)
{
    if (button && !button->isChecked())
        button->setChecked(true);
}

bool Checked(const QAbstractButton* button)
{
    return button && button->isChecked();
}
} // namespace

// Names are matched exactly, case included. The up and down keys are outside kKeyButtons and are
// tested after it; an unknown name gives an empty string, which PressKey drops.
QString KeyCommand(const QString& control)
{
    for (const KeyButton& key : kKeyButtons) {
        if (control == QLatin1String(key.control))
            return QString::fromLatin1(key.command);
    }
    if (control == QLatin1String("OperateUpButton"))
        return QString::fromLatin1(kUpKey);
    if (control == QLatin1String("OperateDnButton"))
        return QString::fromLatin1(kDnKey);
    return {};
}

void PressKey(DataIO& io, const QString& command)
{
    if (!command.isEmpty())
        io.Write(command);
}

bool PowerChanged(State& state, DataIO& io, bool ticked)
{
    if (state.m_updatingControls)
        return false;
    if (ticked) {
        // The status is stored before the write, so ticking again before a reply returns here. A
        // status such as 2 is neither 1 nor 0, so either change of the box still sends its
        // command.
        if (state.m_currentPowerStatus == 1)
            return false;
        state.m_currentPowerStatus = 1;
        // Sent twice: the amplifier may still be waking when the first arrives.
        io.Write(QStringLiteral("^on1;^on1;"));
        return true;
    }
    if (state.m_currentPowerStatus == 0)
        return false;
    state.m_currentPowerStatus = 0;
    io.Write(QStringLiteral("^on0;"));
    return false;
}

void TXSideChanged(State& state, DataIO& io, bool ticked)
{
    if (state.m_updatingControls)
        return;
    const QString wanted = ticked ? QStringLiteral("T") : QStringLiteral("A");
    // Case is ignored, so a stored "t" already counts as "T" and nothing is sent.
    if (state.m_currentSide.compare(wanted, Qt::CaseInsensitive) == 0)
        return;
    state.m_currentSide = wanted;
    io.Write(ticked ? QStringLiteral("^sit;") : QStringLiteral("^sia;"));
}

void ModeKey(const OperatePanel& panel, State& state, DataIO& io, bool advancedMode)
{
    io.Write(KeyCommand(QStringLiteral("OperateModeButton")));
    // The lamps must be read before updateControls repaints them. With OperateButton lit the mode
    // becomes "0", which is painted as standby; with neither lamp lit the stored mode stays.
    if (Checked(panel.OperateButton))
        state.m_currentMode = QStringLiteral("0");
    else if (Checked(panel.OperateStandbyButton))
        state.m_currentMode = QStringLiteral("1");
    updateControls(panel, state, advancedMode);
}

void AntennaKey(const OperatePanel& panel, State& state, DataIO& io, bool advancedMode)
{
    io.Write(KeyCommand(QStringLiteral("OperateAntennaButton")));
    if (Checked(panel.OperateAnt1Button))
        state.m_currentAntenna = 2;
    else if (Checked(panel.OperateAnt2Button))
        state.m_currentAntenna = 1;
    updateControls(panel, state, advancedMode);
}

void BandSelected(const OperatePanel& panel, State& state, DataIO& io, int index)
{
    if ((panel.mStartup && *panel.mStartup) || state.m_updatingControls)
        return;
    if (index < 0 || index >= int(kBandCommands.size()))
        return;
    io.Write(QString::fromLatin1(kBandCommands[std::size_t(index)]));
    // The same zero-based index picks the command, the stored band and the button, so index 0
    // sends "^bpt07;" and stores band 0.
    state.m_currentBand = index;
    Select(panel.OperateBand[std::size_t(index)]);
}

void IndicatorSelected(const OperatePanel& panel, const State& state, const QAbstractButton* lamp)
{
    if (!lamp || state.m_updatingControls)
        return;
    // With mode "1", a click on standby selects OperateButton again. If that selection re-enters
    // this function, no branch matches, so the correction ends there.
    if (lamp == panel.OperateStandbyButton && state.m_currentMode == u"1")
        Select(panel.OperateButton);
    else if (lamp == panel.OperateButton && state.m_currentMode == u"0")
        Select(panel.OperateStandbyButton);
    else if (lamp == panel.OperateAnt1Button && state.m_currentAntenna == 2)
        Select(panel.OperateAnt2Button);
    else if (lamp == panel.OperateAnt2Button && state.m_currentAntenna == 1)
        Select(panel.OperateAnt1Button);
}

} // namespace Operate
