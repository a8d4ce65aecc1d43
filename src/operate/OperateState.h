#pragma once
// The operate state: the amplifier's live condition as it last reported it,
// filled by the reply parser and painted onto the Operate tab. Only the UI
// thread touches it; the poll thread merely writes queries.

#include <QString>
#include <QtGlobal>
#include <array>

namespace Operate {

// The replies that fill the panel, one bit each in `State::m_received`.
enum Reply : quint32 {
    kDisplay = 1u << 0, kPowerStatus = 1u << 1, kAntenna = 1u << 2, kBand = 1u << 3, kAtuInline = 1u << 4,
    kAtuMode = 1u << 5, kCapacitor = 1u << 6, kFault = 1u << 7, kFrequency = 1u << 8, kInductor = 1u << 9,
    kPAVoltage = 1u << 10, kSide = 1u << 11, kPACurrent = 1u << 12, kMode = 1u << 13, kSwr = 1u << 14,
    kSwrBypass = 1u << 15, kTemp = 1u << 16, kTuneState = 1u << 17, kOverdrive = 1u << 18,
    kPowerDissipated = 1u << 19, kPowerForward = 1u << 20, kPowerInput = 1u << 21, kPowerReflected = 1u << 22,
};

struct State {
    QString m_currentDisplay;            // "^DS": two display lines split by LF
    quint8 m_currentPowerStatus = 0;     // "^ON": 0 off, 1 on
    qint64 m_currentAntenna = 0;         // "^AN": 1 or 2
    qint64 m_currentBand = 0;            // "^BN": band list index 0..10 (11 = AUX)
    qint64 m_currentAtuInline = 0;       // "^AI": 1 in line, 0 bypassed
    QString m_currentAtuMode;            // "^AM": "I" in-line mode, "B" bypass mode
    quint8 m_currentCapacitor = 0;       // "^CR": capacitor relay mask
    quint8 m_currentInductor = 0;        // "^LR": inductor relay mask, bits 0..6
    qint64 m_currentFault = 0;           // "^FL": 0 = no fault
    QString m_currentFrequency;          // "^FQ": kHz, five digits as sent
    qint64 m_currentPAVoltage = 0;       // "^VM": millivolts
    QString m_currentSide;               // "^SI": "T" transmitter side, "A" antenna side
    qint64 m_currentPACurrent = 0;       // "^PC": amperes
    QString m_currentMode;               // "^OS": "1" operate, "0" standby
    qint64 m_currentSwr = 0;             // "^SW": SWR x 10
    qint64 m_currentSwrBypass = 0;       // "^SB": SWR with the tuner bypassed, x 10
    qint64 m_currentTemp = 0;            // "^TM": degrees Celsius
    QString m_currentTuneState;          // "^TP": "0" idle, anything else tuning
    qint64 m_currentOverdrive = 0;       // "^OC": 0 = none
    qint64 m_currentPowerDissipated = 0; // "^PWD": W
    qint64 m_currentPowerForward = 0;    // "^PWF": W
    qint64 m_currentPowerInput = 0;      // "^PWI": W
    qint64 m_currentPowerReflected = 0;  // "^PWR": W

    // The replies stored since the panel was last cleared: a field is shown
    // only once its own reply has come, so a default value is never taken
    // for a reading.
    quint32 m_received = 0;
    bool Received(quint32 replies) const { return (m_received & replies) == replies; }

    bool m_updatingControls = false;     // the panel is being painted from this state
    // A bank's relays were set here and the amplifier has not reported them
    // back yet; its arrows wait. Cleared by the bank's relay reply and by
    // every relay command, so the arrows never stay dead.
    bool m_CapacitorChanged = false;
    bool m_InductorChanged = false;

    // Whether the panel was last enabled as a whole; painting may enable
    // ATU STORE only then, so a boot loader never gets a live STORE button.
    bool m_controlsEnabled = true;
};

// Relay weights by bit of the relay masks: capacitance in pF, inductance in
// nH. The inductor mask's bit 7 has no relay.
inline constexpr std::array<quint16, 8> s_rgwCapacitors{8, 22, 39, 82, 180, 330, 680, 1360};
inline constexpr std::array<quint16, 7> s_rgwInductors{50, 110, 230, 480, 1000, 2100, 4400};

// The total capacitance (pF) of a capacitor mask: all eight relays give 2701.
quint32 CapacitanceOf(quint8 mask);

// The total inductance (nH) of an inductor mask, bits 0..6: all seven give 8370.
quint32 InductanceOf(quint8 mask);

} // namespace Operate
