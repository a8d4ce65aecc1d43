#pragma once
// Painting the Operate tab from the operate state, and the text of each
// read-out as a pure function of the state.

#include "operate/OperatePanel.h"
#include "operate/OperateState.h"

#include <QString>
#include <optional>

namespace Operate {

// Paints every control of the panel from `state`. Raises
// `state.m_updatingControls` (and the window's `mStartup` around the band
// selection) so that no control handler sends a command for a value set here.
// `advancedMode` decides whether the efficiency is computed.
void updateControls(const OperatePanel& panel, State& state, bool advancedMode);

// Shows nothing the amplifier has not reported: every read-out, the
// display and the relay totals empty, every lamp, choice and box clear,
// ATU STORE disabled. For a panel before the first display reply and after
// the link is lost. Sends nothing.
void ClearPanel(const OperatePanel& panel, State& state);

// Fills the efficiency read-out from the PA's DC input and the forward power.
// Leaves the field alone outside advanced mode and while the DC input is 0 W.
void OnEfficiencyChanged(const OperatePanel& panel, const State& state, bool advancedMode);

// The display text: the first two lines of the amplifier's display, always
// two lines.
QString DisplayText(const QString& currentDisplay);

// SWR times ten as "1.5"; empty outside 1.0 .. 99.9 (0 means no RF).
QString SwrText(qint64 swrTimesTen);

// PA voltage from millivolts, to the nearest tenth of a volt ("53.1").
QString PAVoltageText(qint64 millivolts);

// The frequency in kHz without leading zeros; empty while unknown (0).
QString FrequencyText(const QString& currentFrequency);

// Forward power as a percentage of the PA's DC input power (mV x A), to the
// nearest percent; nothing while the DC input rounds to 0 W.
std::optional<quint32> EfficiencyPercent(qint64 millivolts, qint64 amperes, qint64 forwardWatts);

// The efficiency read-out's text for a percentage: empty from 100 % on.
QString EfficiencyText(quint32 percent);

} // namespace Operate
