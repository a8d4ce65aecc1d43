/*
 * Turns hand edits of the relays into commands. An arrow step or a check box change gives a new
 * mask, and SetRelays carries it through: store it in State, write the command, clear the bank's
 * changed flag, show the total. Both banks share this path, with small helpers choosing the field,
 * flag or weight table by Bank. Code that paints the panel has to hold m_updatingControls
 * meanwhile, or its own box changes would go out as commands.
 */
#include "operate/RelayEditing.h"

#include "link/DataIO.h"
#include "link/Globals.h"
#include "operate/ReplyParser.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace Operate {

namespace {

quint8& StoredMask(State& state, Bank bank)
{
    return bank == Bank::Capacitors ? state.m_currentCapacitor : state.m_currentInductor;
}

bool& ChangedFlag(State& state, Bank bank)
{
    return bank == Bank::Capacitors ? state.m_CapacitorChanged : state.m_InductorChanged;
}

QLineEdit* TotalField(const OperatePanel& panel, Bank bank)
{
    return bank == Bank::Capacitors ? panel.OperateTFCapacitance : panel.OperateTFInductance;
}

int RelayCount(Bank bank)
{
    return bank == Bank::Capacitors ? int(s_rgwCapacitors.size()) : int(s_rgwInductors.size());
}

quint16 Weight(Bank bank, int bit)
{
    return bank == Bank::Capacitors ? s_rgwCapacitors[std::size_t(bit)] : s_rgwInductors[std::size_t(bit)];
}

void ShowTotal(const OperatePanel& panel, Bank bank, quint8 mask)
{
    if (QLineEdit* field = TotalField(panel, bank))
        field->setText(QString::number(TotalOf(bank, mask)));
}

// Stores, sends and shows a mask set by the user. Sending settles the bank:
// its relay reply is asked for in the same write.
void SetRelays(const OperatePanel& panel, State& state, DataIO& io, Bank bank, quint8 mask)
{
    // Stored without waiting for the reply, so a further step counts from this mask; the bank's
    // reply later overwrites it with the reported one.
    StoredMask(state, bank) = mask;
    io.Write(RelayCommand(bank, mask));
    ChangedFlag(state, bank) = false;
    ShowTotal(panel, bank, mask);
}

} // namespace

quint8 LargestMask(Bank bank)
{
    // Eight relays give 0xFF, seven give 0x7F.
    return quint8((1u << RelayCount(bank)) - 1u);
}

quint32 TotalOf(Bank bank, quint8 mask)
{
    return bank == Bank::Capacitors ? CapacitanceOf(mask) : InductanceOf(mask);
}

quint8 MaskOfTotal(Bank bank, const QString& total)
{
    qint64 rest = DecimalValue(QStringView(total).trimmed());
    quint8 mask = 0;
    // Greedy from the top bit down: each weight that still fits is taken off the rest. A negative
    // total fits no weight and gives mask 0.
    for (int bit = RelayCount(bank) - 1; bit >= 0; --bit) {
        if (Weight(bank, bit) <= rest) {
            mask |= quint8(1u << bit);
            rest -= Weight(bank, bit);
        }
    }
    return mask;
}

QString RelayCommand(Bank bank, quint8 mask)
{
    const QString word = bank == Bank::Capacitors ? QStringLiteral("cr") : QStringLiteral("lr");
    // Both arguments go into one arg() call, which fills the two %1 places with the same word.
    return QStringLiteral("^%1%2;^%1;").arg(word, Globals::Hex2(mask));
}

quint8 MaskOfBoxes(const OperatePanel& panel, Bank bank)
{
    const int top = RelayCount(bank) - 1;
    quint8 mask = 0;
    // Boxes run from the highest bit down: with eight, boxes 0 and 7 checked give 0x80 | 0x01 =
    // 0x81. A null box counts as unchecked.
    for (int index = 0; index <= top; ++index) {
        const QAbstractButton* box = bank == Bank::Capacitors ? panel.OperateCBCapacitor[std::size_t(index)]
                                                              : panel.OperateCBInductor[std::size_t(index)];
        if (box && box->isChecked())
            mask |= quint8(1u << (top - index));
    }
    return mask;
}

void StepRelays(const OperatePanel& panel, State& state, DataIO& io, Bank bank, int step, bool mouseDown)
{
    if (!mouseDown || state.m_updatingControls || ChangedFlag(state, bank))
        return;
    const quint8 mask = StoredMask(state, bank);
    if (step > 0) {
        // Without this stop a capacitor mask of 255 would wrap to 0, and an inductor mask of 0x7F
        // would reach a bit that has no relay.
        if (mask >= LargestMask(bank))
            return;
        SetRelays(panel, state, io, bank, quint8(mask + 1));
    } else if (step < 0) {
        if (mask == 0)
            return;
        SetRelays(panel, state, io, bank, quint8(mask - 1));
    }
}

void RelayBoxChanged(const OperatePanel& panel, State& state, DataIO& io, Bank bank)
{
    if (state.m_updatingControls)
        return;
    SetRelays(panel, state, io, bank, MaskOfBoxes(panel, bank));
}

void TotalLostFocus(const OperatePanel& panel, const State& state, Bank bank)
{
    // Chosen here because StoredMask needs a State it may modify, and this one is const.
    const quint8 mask = bank == Bank::Capacitors ? state.m_currentCapacitor : state.m_currentInductor;
    ShowTotal(panel, bank, mask);
}

bool IsEnterKey(const QString& key)
{
    return key == QStringLiteral("\r") || key == QString(QChar(3));
}

} // namespace Operate
