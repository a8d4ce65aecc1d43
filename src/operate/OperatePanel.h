#pragma once
// The Operate tab's controls as the operate code sees them: the main window
// builds the widgets and fills in these pointers (none owned here); a test
// can fill them with plain widgets. A null pointer is skipped.

#include <array>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QWidget;

namespace Operate {

struct OperatePanel {
    // Read-outs and their labels.
    QLineEdit* OperateForwardPower = nullptr;
    QLabel* OperateForwardPowerLabel = nullptr;
    QLineEdit* OperateReflectedPower = nullptr;
    QLabel* OperateReflectedPowerLabel = nullptr;
    QLineEdit* OperateSWR = nullptr;
    QLabel* OperateSWRLabel = nullptr;
    QLineEdit* OperateBypassSWR = nullptr;
    QLabel* OperateBypassSWRLabel = nullptr;
    QLineEdit* OperateFrequency = nullptr;
    QLabel* OperateFrequencyLabel = nullptr;
    QLineEdit* OperateInputPower = nullptr;
    QLabel* OperateInputPowerLabel = nullptr;
    QLineEdit* OperatePACurrent = nullptr;
    QLabel* OperatePACurrentLabel = nullptr;
    QLineEdit* OperatePAVoltage = nullptr;
    QLabel* OperatePAVoltageLabel = nullptr;
    QLineEdit* OperateTemperature = nullptr;
    QLabel* OperateTempLabel = nullptr;
    QLineEdit* OperateDissPower = nullptr;
    QLabel* OperateDissPwrLabel = nullptr;
    QLineEdit* OperateEfficiency = nullptr;
    QLabel* OperateEfficiencyLabel = nullptr;

    // The amplifier's two-line display: a read-only QTextEdit or
    // QPlainTextEdit.
    QWidget* OperateDisplay = nullptr;

    // Front-panel keys.
    QAbstractButton* OperateStatusButton = nullptr;
    QAbstractButton* OperateMenuButton = nullptr;
    QAbstractButton* OperateEditButton = nullptr;
    QAbstractButton* OperateUpButton = nullptr;
    QAbstractButton* OperateDnButton = nullptr;
    QAbstractButton* OperateResetButton = nullptr;
    QAbstractButton* OperateInfoButton = nullptr;
    QAbstractButton* OperateModeButton = nullptr;
    QAbstractButton* OperatePF1Button = nullptr;
    QAbstractButton* OperateAntennaButton = nullptr;
    QAbstractButton* OperatePF2Button = nullptr;
    QAbstractButton* OperateATUModeButton = nullptr;

    // Power, tuner and relay controls.
    QAbstractButton* OperateCBPower = nullptr;        // check box "POWER ON"
    QAbstractButton* OperateStoreButton = nullptr;    // "ATU STORE"
    QWidget* OperateATUGroup = nullptr;               // group box "ATU"
    QAbstractButton* OperateATUTuneButton = nullptr;  // "ATU TUNE" / "TUNING"
    QAbstractButton* OperateATUBypassButton = nullptr; // lamp "BYP"
    QAbstractButton* OperateATUInButton = nullptr;    // lamp "IN"
    QAbstractButton* OperateCBTXSide = nullptr;       // check box "Caps on TX Side"
    QWidget* OperateCapacitanceGroup = nullptr;
    QLineEdit* OperateTFCapacitance = nullptr;
    QWidget* OperateUDCapacitance = nullptr;
    std::array<QAbstractButton*, 8> OperateCBCapacitor{}; // Index i shows bit 7 - i
    QWidget* OperateInductanceGroup = nullptr;
    QLineEdit* OperateTFInductance = nullptr;
    QWidget* OperateUDInductance = nullptr;
    std::array<QAbstractButton*, 7> OperateCBInductor{};  // Index i shows bit 6 - i

    // Lamps and band buttons.
    QAbstractButton* OperateStandbyButton = nullptr;  // "STBY", paired with OPER
    QAbstractButton* OperateButton = nullptr;         // "OPER"
    QAbstractButton* OperateOvrButton = nullptr;      // lamp "OVR"
    QAbstractButton* OperateAnt2Button = nullptr;     // "ANT 2", paired with ANT 1
    QAbstractButton* OperateAnt1Button = nullptr;     // "ANT 1"
    QAbstractButton* OperateFaultButton = nullptr;    // lamp "FAULT"
    QWidget* OperateBandGroup = nullptr;              // group box "Band MHz"
    std::array<QAbstractButton*, 12> OperateBand{};   // Index 0..10 band list, 11 AUX

    // The main window's flags that painting honours: `mStartup` is raised
    // around the band selection so the band handler sends nothing; while a
    // relay total field has the focus its text is left to the user.
    bool* mStartup = nullptr;
    const bool* m_fEditCapacitorHasFocus = nullptr;
    const bool* m_fEditInductorHasFocus = nullptr;
};

} // namespace Operate
