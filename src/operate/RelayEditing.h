#pragma once
// Setting the tuner's relays by hand (advanced mode): each bank has a
// read-only total, up/down arrows that step the relay mask by one and a
// check box per relay. A relay command sets the mask and asks for it back
// ("^cr81;^cr;"), so the amplifier's own report follows at once.

#include "operate/OperatePanel.h"
#include "operate/OperateState.h"

#include <QString>

class DataIO;

namespace Operate {

enum class Bank { Capacitors, Inductors };

// The largest mask of a bank: eight capacitor relays, seven inductor relays.
quint8 LargestMask(Bank bank);

// The total of a mask in pF or nH.
quint32 TotalOf(Bank bank, quint8 mask);

// The mask whose relays best fit a total, largest weight first; the rest
// that no relay fits is dropped (1368 pF -> 0x81, 100 pF -> 0x09). Text
// that is no number counts as 0.
quint8 MaskOfTotal(Bank bank, const QString& total);

// "^cr" / "^lr" + two upper-case hex digits + ";", then the bank's query.
QString RelayCommand(Bank bank, quint8 mask);

// The mask the bank's check boxes show: box Index i stands for bit 7 - i
// (capacitors) or 6 - i (inductors).
quint8 MaskOfBoxes(const OperatePanel& panel, Bank bank);

// An arrow of a bank: `step` +1 up, -1 down. Acts only while the mouse
// button is down, the panel is not being painted and the bank is not
// waiting for its relay reply; at either end of the range it does nothing.
void StepRelays(const OperatePanel& panel, State& state, DataIO& io, Bank bank, int step, bool mouseDown);

// A check box of the bank changed: the mask of all its boxes is sent and
// shown, except while the panel is being painted.
void RelayBoxChanged(const OperatePanel& panel, State& state, DataIO& io, Bank bank);

// The bank's total field lost the focus. The field is read-only, so
// nothing is stored or sent; it shows the stored mask's total again (the
// repaint left it alone while it had the focus).
void TotalLostFocus(const OperatePanel& panel, const State& state, Bank bank);

// Return (13) or Enter (3) in a total field: handled here (the caller moves
// the focus away); any other key goes to the field.
bool IsEnterKey(const QString& key);

} // namespace Operate
