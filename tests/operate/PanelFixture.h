/*
 * Builds a complete panel in memory for the tests: the constructor creates the widgets under one
 * root that is never shown and stores their addresses in the OperatePanel handed to the code under
 * test. Tests then change the panel through that code and read it back from the widgets, or
 * through the small readers for the display, the relay boxes and the band. The root owns the
 * widgets and the panel only points at them, and at three flags kept in the fixture itself. As
 * with any Qt widgets, a QApplication must exist first.
 */
#pragma once
// An Operate panel made of plain Qt widgets, laid out only as far as the
// panel's behaviour depends on it: the lamp pairs share a parent (one
// exclusive group each), FAULT, OVR, BYP and IN each sit alone, the band
// buttons and the relay boxes live in their group boxes.

#include "operate/OperatePanel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QTextEdit>
#include <QWidget>
#include <memory>

namespace optest {

// A fixture has to stay where it was built: the panel holds the addresses of its flags, and a
// moved fixture would leave them pointing into the old object.
class PanelFixture {
public:
    PanelFixture() : root(std::make_unique<QWidget>())
    {
        Operate::OperatePanel& p = panel;
        QWidget* r = root.get();

        p.OperateForwardPower = Field("OperateForwardPower");
        p.OperateReflectedPower = Field("OperateReflectedPower");
        p.OperateSWR = Field("OperateSWR");
        p.OperateBypassSWR = Field("OperateBypassSWR");
        p.OperateFrequency = Field("OperateFrequency");
        p.OperateInputPower = Field("OperateInputPower");
        p.OperatePACurrent = Field("OperatePACurrent");
        p.OperatePAVoltage = Field("OperatePAVoltage");
        p.OperateTemperature = Field("OperateTemperature");
        p.OperateDissPower = Field("OperateDissPower");
        p.OperateEfficiency = Field("OperateEfficiency");
        p.OperateForwardPowerLabel = Label("OperateForwardPowerLabel");
        p.OperateReflectedPowerLabel = Label("OperateReflectedPowerLabel");
        p.OperateSWRLabel = Label("OperateSWRLabel");
        p.OperateBypassSWRLabel = Label("OperateBypassSWRLabel");
        p.OperateFrequencyLabel = Label("OperateFrequencyLabel");
        p.OperateInputPowerLabel = Label("OperateInputPowerLabel");
        p.OperatePACurrentLabel = Label("OperatePACurrentLabel");
        p.OperatePAVoltageLabel = Label("OperatePAVoltageLabel");
        p.OperateTempLabel = Label("OperateTempLabel");
        p.OperateDissPwrLabel = Label("OperateDissPwrLabel");
        p.OperateEfficiencyLabel = Label("OperateEfficiencyLabel");

        auto* display = new QTextEdit(r);
        display->setObjectName("OperateDisplay");
        display->setReadOnly(true);
        p.OperateDisplay = display;

        p.OperateStatusButton = Push("OperateStatusButton", "STATUS");
        p.OperateMenuButton = Push("OperateMenuButton", "MENU");
        p.OperateEditButton = Push("OperateEditButton", "EDIT");
        p.OperateUpButton = Push("OperateUpButton", "UP");
        p.OperateDnButton = Push("OperateDnButton", "DN");
        p.OperateResetButton = Push("OperateResetButton", "RESET");
        p.OperateInfoButton = Push("OperateInfoButton", "INFO");
        p.OperateModeButton = Push("OperateModeButton", "MODE");
        p.OperatePF1Button = Push("OperatePF1Button", "PF1");
        p.OperateAntennaButton = Push("OperateAntennaButton", "ANTENNA");
        p.OperatePF2Button = Push("OperatePF2Button", "PF2");
        p.OperateATUModeButton = Push("OperateATUModeButton", "ATU MODE");
        p.OperateStoreButton = Push("OperateStoreButton", "ATU STORE");

        p.OperateCBPower = Check("OperateCBPower", "POWER ON", r);
        p.OperateCBTXSide = Check("OperateCBTXSide", "Caps on TX Side", r);

        auto* atuGroup = Group("OperateATUGroup", "ATU");
        p.OperateATUGroup = atuGroup;
        p.OperateATUTuneButton = Push("OperateATUTuneButton", "ATU TUNE", atuGroup);
        p.OperateATUBypassButton = Radio("OperateATUBypassButton", "BYP", atuGroup);
        // IN gets a parent of its own, because Qt makes radio buttons with the same parent exclude
        // each other. Inside the ATU group, checking IN would clear BYP, and the checked one of
        // the two could not be cleared with setChecked(false). A radio button alone under its
        // parent can be.
        p.OperateATUInButton = Radio("OperateATUInButton", "IN", Canvas());

        auto* capGroup = Group("OperateCapacitanceGroup", "Capacitance (pF)");
        p.OperateCapacitanceGroup = capGroup;
        p.OperateTFCapacitance = Field("OperateTFCapacitance", capGroup);
        // The position of a caption is the relay's index. Boxes 0, 2, 5 and 7 add up to 1360 + 330
        // + 39 + 8 = 1737, the capacitance PanelMirrorsTheAmplifier expects for the setting 0xA5.
        const char* capCaptions[] = {"1360", "680", "330", "180", "82", "39", "22", "8"};
        for (int i = 0; i < 8; ++i)
            p.OperateCBCapacitor[std::size_t(i)] = Check("OperateCBCapacitor", capCaptions[i], capGroup);

        auto* indGroup = Group("OperateInductanceGroup", "Inductance (nH)");
        p.OperateInductanceGroup = indGroup;
        p.OperateTFInductance = Field("OperateTFInductance", indGroup);
        const char* indCaptions[] = {"4400", "2100", "1000", "480", "230", "110", "50"};
        for (int i = 0; i < 7; ++i)
            p.OperateCBInductor[std::size_t(i)] = Check("OperateCBInductor", indCaptions[i], indGroup);

        // One canvas for both lamps, so that checking OPER clears STBY and the reverse; the
        // antenna pair below works the same way on its own canvas.
        QWidget* modeCanvas = Canvas();
        p.OperateStandbyButton = Radio("OperateStandbyButton", "STBY", modeCanvas);
        p.OperateButton = Radio("OperateButton", "OPER", modeCanvas);
        QWidget* antCanvas = Canvas();
        p.OperateAnt2Button = Radio("OperateAnt2Button", "ANT 2", antCanvas);
        p.OperateAnt1Button = Radio("OperateAnt1Button", "ANT 1", antCanvas);
        p.OperateOvrButton = Radio("OperateOvrButton", "OVR", Canvas());
        p.OperateOvrButton->setChecked(true); // as the window is built
        p.OperateFaultButton = Radio("OperateFaultButton", "FAULT", Canvas());

        auto* bandGroup = Group("OperateBandGroup", "Band MHz");
        p.OperateBandGroup = bandGroup;
        // The position is the band number: index 3 is the "7" button, which the poll test expects
        // to be selected for band 3.
        const char* bandCaptions[] = {"1.8", "3.5", "5", "7", "10", "14", "18", "21", "24", "28", "50", "AUX"};
        for (int i = 0; i < 12; ++i)
            p.OperateBand[std::size_t(i)] = Radio("OperateBand", bandCaptions[i], bandGroup);

        // The panel sees these flags through pointers, so a test can flip the fixture's field at
        // any time without setting the panel again.
        p.mStartup = &mStartup;
        p.m_fEditCapacitorHasFocus = &capacitorHasFocus;
        p.m_fEditInductorHasFocus = &inductorHasFocus;
    }

    QString DisplayText() const
    {
        // The cast holds because the constructor puts a QTextEdit here; if the display becomes
        // another widget class, change both together.
        return static_cast<QTextEdit*>(panel.OperateDisplay)->toPlainText();
    }

    // The relay boxes by Index as "1" ticked and "0" clear.
    template <std::size_t N>
    static QString Boxes(const std::array<QAbstractButton*, N>& boxes)
    {
        // Index 0 comes first, so the text reads from left to right like the captions and not like
        // a binary number: boxes 0 and 2 of the seven inductors give "1010000".
        QString bits;
        for (const QAbstractButton* b : boxes)
            bits += b->isChecked() ? u'1' : u'0';
        return bits;
    }

    // The band button that is selected, -1 for none.
    int SelectedBand() const
    {
        // No band is checked after construction, which gives -1. The buttons share the band group
        // as parent, so at most one is checked and running the loop to its end cannot change the
        // answer.
        int selected = -1;
        for (std::size_t i = 0; i < panel.OperateBand.size(); ++i) {
            if (panel.OperateBand[i]->isChecked())
                selected = int(i);
        }
        return selected;
    }

    // Deletes the whole widget tree with the fixture; nothing may be deleted through the panel's
    // pointers.
    std::unique_ptr<QWidget> root;
    Operate::OperatePanel panel;
    // Starts false because the poll neither sends nor counts ticks while it is true;
    // DuringStartUpTicksNeitherSendNorCount raises it for that.
    bool mStartup = false;
    bool capacitorHasFocus = false;
    bool inductorHasFocus = false;

private:
    // Without a parent the field goes straight under the root; a field inside a group box takes
    // the box, so that it is disabled and hidden along with it.
    QLineEdit* Field(const char* name, QWidget* parent = nullptr)
    {
        auto* w = new QLineEdit(parent ? parent : root.get());
        w->setObjectName(name);
        return w;
    }
    QLabel* Label(const char* name)
    {
        auto* w = new QLabel(name, root.get());
        w->setObjectName(name);
        return w;
    }
    QPushButton* Push(const char* name, const char* caption, QWidget* parent = nullptr)
    {
        auto* w = new QPushButton(caption, parent ? parent : root.get());
        w->setObjectName(name);
        return w;
    }
    QCheckBox* Check(const char* name, const char* caption, QWidget* parent)
    {
        auto* w = new QCheckBox(caption, parent);
        w->setObjectName(name);
        return w;
    }
    // The parent has no default here, as it decides which radio buttons exclude each other.
    QRadioButton* Radio(const char* name, const char* caption, QWidget* parent)
    {
        auto* w = new QRadioButton(caption, parent);
        w->setObjectName(name);
        return w;
    }
    QGroupBox* Group(const char* name, const char* caption)
    {
        auto* w = new QGroupBox(caption, root.get());
        w->setObjectName(name);
        return w;
    }
    // Each call makes a new parent, and so a new exclusive group: keep the result for a pair, call
    // again for a button that stands alone.
    QWidget* Canvas() { return new QWidget(root.get()); }
};

} // namespace optest
