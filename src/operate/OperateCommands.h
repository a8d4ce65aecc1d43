#pragma once
// What the Operate tab's controls send when the user works them: power,
// ATU STORE, the front-panel keys, the capacitor side, the band buttons,
// and the lamps that a click must not change. Every command is one write
// of the transport; nothing waits for an answer: the poll brings the
// amplifier's new state in with its next replies.

#include "operate/OperatePanel.h"
#include "operate/OperateState.h"

#include <QString>
#include <array>

class DataIO;

namespace Operate {

// The front-panel keys by button code: tap ("^bpt" + code + ";") gives a
// key's main function, hold ("^bph" + code + ";") its second one.
struct KeyButton {
    const char* control; // the Operate tab's button
    const char* command;
};
inline constexpr std::array<KeyButton, 12> kKeyButtons{{
    {"OperateStoreButton", "^sm;"},
    {"OperateATUTuneButton", "^bpt09;"},
    {"OperateATUModeButton", "^bph09;"},
    {"OperateModeButton", "^bpt18;"},
    {"OperatePF1Button", "^bph18;"},
    {"OperateResetButton", "^bpt10;"},
    {"OperateInfoButton", "^bph10;"},
    {"OperateAntennaButton", "^bpt01;"},
    {"OperatePF2Button", "^bph01;"},
    {"OperateStatusButton", "^bpt03;"},
    {"OperateMenuButton", "^bpt11;"},
    {"OperateEditButton", "^bph11;"},
}};
inline constexpr const char* kUpKey = "^bpt19;";
inline constexpr const char* kDnKey = "^bpt02;";

// The band keys by Index of the band buttons: 160 m .. 6 m, then AUX.
inline constexpr std::array<const char*, 12> kBandCommands{
    "^bpt07;", "^bpt15;", "^bpt23;", "^bpt06;", "^bpt14;", "^bpt22;",
    "^bpt05;", "^bpt13;", "^bpt21;", "^bpt04;", "^bpt12;", "^bpt20;",
};

// The command of a key button by its control name; empty for none.
QString KeyCommand(const QString& control);

// A key button was pressed: its one command.
void PressKey(DataIO& io, const QString& command);

// POWER ON changed its value. Painting never commands the amplifier, so
// nothing is sent while the panel is painted (an odd power status in a
// reply must not switch it on) or when the box agrees with the stored
// status. Returns true when it switched the amplifier on: the caller lets
// it settle, then re-arms the poll.
bool PowerChanged(State& state, DataIO& io, bool ticked);

// "Caps on TX Side" changed: "^sit;" or "^sia;" unless painting or the
// side is already stored.
void TXSideChanged(State& state, DataIO& io, bool ticked);

// MODE: the key, then the panel shows the other of operate and standby
// at once (a guess the next "^OS" reply confirms or corrects).
void ModeKey(const OperatePanel& panel, State& state, DataIO& io, bool advancedMode);

// ANTENNA: the key, then the panel shows the other antenna at once.
void AntennaKey(const OperatePanel& panel, State& state, DataIO& io, bool advancedMode);

// A band button became selected. Sends the band key unless the window is
// starting up or painting (both raise `mStartup`) or `index` is no button.
void BandSelected(const OperatePanel& panel, State& state, DataIO& io, int index);

// A lamp of the OPER/STBY or ANT 1/ANT 2 pair became selected: it shows
// the amplifier's state and commands nothing, so a click that contradicts
// the stored state is undone at once.
void IndicatorSelected(const OperatePanel& panel, const State& state, const QAbstractButton* lamp);

} // namespace Operate
