/*
 * Paints the Operate panel from the values in State and holds the conversions from raw reply
 * numbers to the text shown. updateControls does the painting: it asks State::Received about a
 * reply before showing its value, so old values left in State do not reappear after a clear.
 * ClearPanel empties the widgets and resets m_received, which returns the panel to that unknown
 * state. Both hold m_updatingControls raised while they touch widgets, because a programmatic
 * change raises the same handlers as a click. The small setters write only on a difference, which
 * keeps repeated painting quiet.
 */
#include "operate/OperateDisplay.h"

#include "operate/ReplyParser.h"
#include "platform/KeyAccess.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <cmath>

namespace Operate {

namespace {

void SetText(QLineEdit* field, const QString& text)
{
    // Rewriting an unchanged text would reset the caret and repaint for nothing.
    if (field && field->text() != text)
        field->setText(text);
}

// This can only switch a button on. In an exclusive group Qt then clears the previous one itself,
// so callers name just the new choice.
void Select(QAbstractButton* button)
{
    if (button && !button->isChecked())
        button->setChecked(true);
}

// The comparison avoids a needless setChecked call; a real change still emits toggled, so callers
// rely on the painting flag to keep handlers silent.
void SetChecked(QAbstractButton* box, bool on)
{
    if (box && box->isChecked() != on)
        box->setChecked(on);
}

// A lamp is a radio button alone in its group. Qt refuses to clear the
// checked button of an exclusive group, so exclusivity is lifted while the
// lamp is switched off.
void SetLamp(QAbstractButton* lamp, bool on)
{
    if (!lamp || lamp->isChecked() == on)
        return;
    if (on) {
        lamp->setChecked(true);
        return;
    }
    // The earlier setting is remembered and put back, so a button that was not exclusive does not
    // become so. Clearing before exclusivity is lifted would leave the lamp lit.
    const bool exclusive = lamp->autoExclusive();
    lamp->setAutoExclusive(false);
    lamp->setChecked(false);
    lamp->setAutoExclusive(exclusive);
}

void SetDisplay(QWidget* display, const QString& text)
{
    // The display may be either kind of text editor; a null pointer or another widget type fails
    // both casts and is ignored.
    if (auto* rich = qobject_cast<QTextEdit*>(display)) {
        if (rich->toPlainText() != text)
            rich->setPlainText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(display)) {
        if (plain->toPlainText() != text)
            plain->setPlainText(text);
    }
}

// A one-letter reply value: the amplifier's letters mean the same in
// either case, as its reply prefixes do.
bool IsLetter(const QString& value, char16_t letter)
{
    return value.compare(QStringView(&letter, 1), Qt::CaseInsensitive) == 0;
}

// Tenths as "#0.0": 531 -> "53.1", 0 -> "0.0".
QString TenthsText(qint64 tenths)
{
    // The sign is taken separately because integer division loses it for small values: -5 gives 0
    // and 5, and only the prefix makes it "-0.5".
    const QString sign = tenths < 0 ? QStringLiteral("-") : QString();
    const qint64 magnitude = tenths < 0 ? -tenths : tenths;
    return sign + QString::number(magnitude / 10) + u'.' + QString::number(magnitude % 10);
}

} // namespace

QString DisplayText(const QString& currentDisplay)
{
    // The result has exactly two lines. value() yields an empty string for a missing one, so "A"
    // becomes "A" plus an empty line, and a third line is dropped.
    const QStringList lines = currentDisplay.split(u'\n');
    return lines.value(0) + u'\n' + lines.value(1);
}

QString SwrText(qint64 swrTimesTen)
{
    // Only 1.0 to 99.9 is shown: 10 gives "1.0" and 999 gives "99.9", while 9 or 1000 gives an
    // empty field.
    if (swrTimesTen < 10 || swrTimesTen > 999)
        return {};
    return TenthsText(swrTimesTen);
}

QString PAVoltageText(qint64 millivolts)
{
    // Adding 50 before the division rounds to the nearest tenth of a volt: 53149 gives 531 and
    // "53.1", 53150 gives 532 and "53.2".
    const double tenths = std::trunc((double(millivolts) + 50.0) / 100.0);
    return TenthsText(qint64(tenths));
}

QString FrequencyText(const QString& currentFrequency)
{
    // The full value is shown: the amplifier's five digits fit, and nothing
    // is gained by wrapping a larger one.
    const qint64 kHz = DecimalValue(currentFrequency);
    return kHz > 0 ? QString::number(kHz) : QString();
}

std::optional<quint32> EfficiencyPercent(qint64 millivolts, qint64 amperes, qint64 forwardWatts)
{
    // Millivolts times amperes is milliwatts, rounded here to whole watts. The product is formed
    // in double because two large qint64 values could overflow. Input under half a watt rounds to
    // 0 and returns no value, which also keeps the next division from dividing by zero.
    const double dcWatts = std::trunc((double(millivolts) * double(amperes) + 500.0) / 1000.0);
    if (dcWatts < 1.0)
        return std::nullopt;
    // Half the divisor is added to round to the nearest percent: 50000 mV at 20 A is 1000 W, and
    // 605 W forward gives 61000 / 1000 = 61.
    const double percent = std::trunc((double(forwardWatts) * 100.0 + dcWatts / 2.0) / dcWatts);
    if (percent < 0.0)
        return 0u;
    // Converting a double beyond the range of quint32 is undefined in C++, so both ends are
    // clamped first.
    return percent > 4294967295.0 ? 4294967295u : quint32(percent);
}

QString EfficiencyText(quint32 percent)
{
    // A result of 100 percent or more is left blank: 99 is shown, 100 is not.
    return percent < 100 ? QString::number(percent) : QString();
}

void OnEfficiencyChanged(const OperatePanel& panel, const State& state, bool advancedMode)
{
    // Leaving here, or finding no percentage below, does not touch the field, so it keeps its
    // earlier text.
    if (!advancedMode || !state.Received(kPAVoltage | kPACurrent | kPowerForward))
        return;
    const auto percent = EfficiencyPercent(state.m_currentPAVoltage, state.m_currentPACurrent,
                                           state.m_currentPowerForward);
    if (percent)
        SetText(panel.OperateEfficiency, EfficiencyText(*percent));
}

void ClearPanel(const OperatePanel& panel, State& state)
{
    // Clearing a relay box or POWER ON raises its handler as a click would:
    // the flags make the handlers send nothing, as they do for painting.
    state.m_updatingControls = true;
    bool unused = false;
    bool& mStartup = panel.mStartup ? *panel.mStartup : unused;
    const bool before = mStartup;
    mStartup = true;

    for (QLineEdit* field : {panel.OperateForwardPower, panel.OperateReflectedPower, panel.OperateSWR,
                             panel.OperateBypassSWR, panel.OperateFrequency, panel.OperateInputPower,
                             panel.OperatePACurrent, panel.OperatePAVoltage, panel.OperateTemperature,
                             panel.OperateDissPower, panel.OperateEfficiency, panel.OperateTFCapacitance,
                             panel.OperateTFInductance})
        SetText(field, QString());
    SetDisplay(panel.OperateDisplay, QString());

    // Lamps dark, no choice shown: no operate or standby, antenna or band
    // the amplifier has not reported.
    for (QAbstractButton* lamp : {panel.OperateStandbyButton, panel.OperateButton, panel.OperateAnt1Button,
                                  panel.OperateAnt2Button, panel.OperateATUBypassButton, panel.OperateATUInButton,
                                  panel.OperateFaultButton, panel.OperateOvrButton})
        SetLamp(lamp, false);
    for (QAbstractButton* band : panel.OperateBand)
        SetLamp(band, false);
    for (QAbstractButton* box : panel.OperateCBCapacitor)
        SetChecked(box, false);
    for (QAbstractButton* box : panel.OperateCBInductor)
        SetChecked(box, false);
    SetChecked(panel.OperateCBPower, false);
    SetChecked(panel.OperateCBTXSide, false);
    if (panel.OperateATUTuneButton)
        platform::SetButtonCaption(panel.OperateATUTuneButton, QStringLiteral("ATU TUNE"));
    // Nothing to store while no frequency is known.
    if (panel.OperateStoreButton)
        panel.OperateStoreButton->setEnabled(false);

    mStartup = before;
    // Only the record of received replies is reset; the stored values stay. Handlers that compare
    // with them, such as PowerChanged, still see the last known state.
    state.m_received = 0;
    state.m_updatingControls = false;
}

void updateControls(const OperatePanel& panel, State& state, bool advancedMode)
{
    // Raised before the first widget changes and lowered on the last line. There is no return in
    // between; an early one would leave the flag set and silence the command handlers.
    state.m_updatingControls = true;

    // A field whose reply has not come since the panel was cleared stays as
    // the clearing left it: empty, dark or clear.
    if (state.Received(kDisplay))
        SetDisplay(panel.OperateDisplay, DisplayText(state.m_currentDisplay));

    if (state.Received(kPowerStatus))
        SetChecked(panel.OperateCBPower, state.m_currentPowerStatus != 0);

    if (state.Received(kMode) && state.m_currentMode == u"0")
        Select(panel.OperateStandbyButton);
    else if (state.Received(kMode) && state.m_currentMode == u"1")
        Select(panel.OperateButton);

    if (state.Received(kAntenna) && state.m_currentAntenna == 1)
        Select(panel.OperateAnt1Button);
    else if (state.Received(kAntenna) && state.m_currentAntenna == 2)
        Select(panel.OperateAnt2Button);

    // A band number outside the buttons (a garbled reply) leaves the
    // selection as it was.
    if (state.Received(kBand) && state.m_currentBand >= 0 && state.m_currentBand < qint64(panel.OperateBand.size())) {
        bool unused = false;
        bool& mStartup = panel.mStartup ? *panel.mStartup : unused;
        const bool before = mStartup;
        mStartup = true;
        Select(panel.OperateBand[std::size_t(state.m_currentBand)]);
        mStartup = before;
    }

    const bool atuKnown = state.Received(kAtuInline | kAtuMode);
    const bool modeInline = atuKnown && IsLetter(state.m_currentAtuMode, u'I');
    const bool modeBypass = atuKnown && IsLetter(state.m_currentAtuMode, u'B');
    if (state.m_currentAtuInline == 0 && (modeInline || modeBypass)) {
        SetLamp(panel.OperateATUBypassButton, true);
        SetLamp(panel.OperateATUInButton, modeInline);
    } else if (state.m_currentAtuInline == 1 && modeInline) {
        SetLamp(panel.OperateATUBypassButton, false);
        SetLamp(panel.OperateATUInButton, true);
    }

    if (state.Received(kCapacitor)) {
        // The boxes run from the highest bit to the lowest, so bit 0 belongs to box 7: a value of
        // 5 ticks boxes 7 and 5.
        for (std::size_t bit = 0; bit < 8; ++bit)
            SetChecked(panel.OperateCBCapacitor[7 - bit], state.m_currentCapacitor & (1u << bit));
        // While the user is editing this field, a repaint must not overwrite the typing; the boxes
        // above still follow the reply.
        if (!(panel.m_fEditCapacitorHasFocus && *panel.m_fEditCapacitorHasFocus))
            SetText(panel.OperateTFCapacitance, QString::number(CapacitanceOf(state.m_currentCapacitor)));
    }

    if (state.Received(kFault))
        SetLamp(panel.OperateFaultButton, state.m_currentFault > 0);
    if (state.Received(kOverdrive))
        SetLamp(panel.OperateOvrButton, state.m_currentOverdrive > 0);

    const QString frequency = state.Received(kFrequency) ? FrequencyText(state.m_currentFrequency) : QString();
    SetText(panel.OperateFrequency, frequency);
    // Storing needs both a known frequency and m_controlsEnabled, so a repaint cannot enable the
    // button while the controls are disabled.
    if (panel.OperateStoreButton)
        panel.OperateStoreButton->setEnabled(!frequency.isEmpty() && state.m_controlsEnabled);

    if (state.Received(kInductor)) {
        // Same order with seven boxes: bit 0 belongs to box 6, so a value of 3 ticks boxes 6 and
        // 5.
        for (std::size_t bit = 0; bit < 7; ++bit)
            SetChecked(panel.OperateCBInductor[6 - bit], state.m_currentInductor & (1u << bit));
        if (!(panel.m_fEditInductorHasFocus && *panel.m_fEditInductorHasFocus))
            SetText(panel.OperateTFInductance, QString::number(InductanceOf(state.m_currentInductor)));
    }

    if (state.Received(kSide) && IsLetter(state.m_currentSide, u'T'))
        SetChecked(panel.OperateCBTXSide, true);
    else if (state.Received(kSide) && IsLetter(state.m_currentSide, u'A'))
        SetChecked(panel.OperateCBTXSide, false);

    if (panel.OperateATUTuneButton && state.Received(kTuneState)) {
        // Any state but "0", an empty one included, shows as tuning.
        const QString caption = state.m_currentTuneState == u"0" ? QStringLiteral("ATU TUNE")
                                                                 : QStringLiteral("TUNING");
        platform::SetButtonCaption(panel.OperateATUTuneButton, caption);
    }

    // A missing reply gives an empty text and a received zero gives "0", so the two stay distinct
    // on the panel.
    const auto number = [&state](quint32 reply, qint64 value) {
        return state.Received(reply) ? QString::number(value) : QString();
    };
    SetText(panel.OperatePACurrent, number(kPACurrent, state.m_currentPACurrent));
    SetText(panel.OperatePAVoltage, state.Received(kPAVoltage) ? PAVoltageText(state.m_currentPAVoltage) : QString());
    SetText(panel.OperateDissPower, number(kPowerDissipated, state.m_currentPowerDissipated));
    SetText(panel.OperateForwardPower, number(kPowerForward, state.m_currentPowerForward));
    SetText(panel.OperateInputPower, number(kPowerInput, state.m_currentPowerInput));
    // Works from the stored numbers, not from the texts just written, so rounding in the voltage
    // field does not affect it.
    OnEfficiencyChanged(panel, state, advancedMode);
    SetText(panel.OperateReflectedPower, number(kPowerReflected, state.m_currentPowerReflected));
    SetText(panel.OperateSWR, state.Received(kSwr) ? SwrText(state.m_currentSwr) : QString());
    SetText(panel.OperateBypassSWR, state.Received(kSwrBypass) ? SwrText(state.m_currentSwrBypass) : QString());
    SetText(panel.OperateTemperature, number(kTemp, state.m_currentTemp));

    state.m_updatingControls = false;
}

} // namespace Operate
