#pragma once
// What an Operate panel shows, field by field: a read-out or relay total
// with text, the display with text, a lamp, choice or box that is set. An
// empty list is a panel that claims nothing about the amplifier.

#include "operate/OperatePanel.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextEdit>

namespace testsupport {

inline QStringList PanelShows(const Operate::OperatePanel& p)
{
    QStringList shown;
    for (const QLineEdit* field :
         {p.OperateForwardPower, p.OperateReflectedPower, p.OperateSWR, p.OperateBypassSWR, p.OperateFrequency,
          p.OperateInputPower, p.OperatePACurrent, p.OperatePAVoltage, p.OperateTemperature, p.OperateDissPower,
          p.OperateEfficiency, p.OperateTFCapacitance, p.OperateTFInductance})
        if (field && !field->text().isEmpty())
            shown << field->objectName() + QLatin1Char('=') + field->text();
    QString display;
    if (auto* rich = qobject_cast<const QTextEdit*>(p.OperateDisplay))
        display = rich->toPlainText();
    else if (auto* plain = qobject_cast<const QPlainTextEdit*>(p.OperateDisplay))
        display = plain->toPlainText();
    if (!display.trimmed().isEmpty())
        shown << QStringLiteral("OperateDisplay=") + display;
    QList<const QAbstractButton*> set = {p.OperateCBPower, p.OperateStandbyButton, p.OperateButton,
                                         p.OperateAnt1Button, p.OperateAnt2Button, p.OperateATUBypassButton,
                                         p.OperateATUInButton, p.OperateFaultButton, p.OperateOvrButton,
                                         p.OperateCBTXSide};
    for (const QAbstractButton* b : p.OperateBand)
        set << b;
    for (const QAbstractButton* b : p.OperateCBCapacitor)
        set << b;
    for (const QAbstractButton* b : p.OperateCBInductor)
        set << b;
    for (const QAbstractButton* b : set)
        if (b && b->isChecked())
            shown << b->objectName() + QStringLiteral(" (") + b->text() + QLatin1Char(')');
    return shown;
}

} // namespace testsupport
