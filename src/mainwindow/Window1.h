#pragma once
// The main window: the five-tab panel ("Port", "Firmware", "Operate",
// "Configuration", "Command Tester"), the hidden status line, the window's
// serial port, TCP socket, timers, poll thread and shell, and the shared
// run-time state that the rest of the program keeps in it.
//
// The controls come from the window's data table (Window1Layout.cpp) by
// the shared window builder. Each control event is bound to the member
// named "<Control>_<Event>" (OperateBand_Action) when the window has one:
// to handle an event, declare that member as a slot with the control as
// its first argument (KeyDown: plus the key as QString, MouseDown: plus x
// and y as int; both return bool). Window events (Event_Open, Event_Close,
// Event_CancelClose(bool) -> bool, Event_KeyDown(QString) -> bool,
// Event_EnableMenuItems) and menu commands ("<Item>_Action" -> bool) are
// found the same way.

#include "link/DataIO.h"
#include "link/LinkHost.h"
#include "link/LinkWatch.h"
#include "operate/OperatePanel.h"
#include "operate/PollCycle.h"
#include "platform/Controls.h"
#include "platform/CoopThread.h"
#include "platform/TabPanel.h"
#include "platform/WindowBuilder.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

#include <memory>

namespace macros {
class CommandMacroWin;
}

class QAction;

class Window1 : public QMainWindow {
    Q_OBJECT
public:
    // The window's content area at its design size; also its minimum.
    static constexpr int kDesignWidth = 600;
    static constexpr int kDesignHeight = 540;

    Window1();
    ~Window1() override;

    // The application's main window: the first call creates it and runs
    // its Open event; every later call returns the same window (nullptr
    // once it has been closed and destroyed).
    static Window1* Instance();

    // Raise the controls' Open events, in creation order, then the
    // window's Event_Open. Runs once; later calls do nothing.
    void Open();

    // Whether the builder made every control; what failed if not.
    bool IsBuilt() const { return m_built; }
    QString BuildError() const { return m_builder ? m_builder->Error() : QString(); }
    // The window has been closed (its settings written, the program told
    // to end); it may still exist while a handler finishes.
    bool IsClosed() const { return m_closed; }

    // Ends the program as closing the window does (the poll stopped, the
    // port closed, the preferences written whole), for an end asked from
    // outside: a signal, the desktop session's end. Every message, question
    // and modal window standing is closed first, and none is shown from
    // then on. A close refused while a configuration is saved or restored,
    // or a download finishes, is tried again until it is taken; nothing is
    // asked of the user.
    void EndProgram();
    // Writes the preferences whole as they stand; false when the file could
    // not be written. The window's close does it last; the desktop session
    // asks for it before it ends its programs.
    bool KeepSettings();
    // Where the toolkit ends the program from inside (its display's
    // connection lost) and no event can run any more: the port closed and
    // the preferences written, nothing shown. Nothing once the window has
    // closed, or before its start-up is over.
    void LastWords();

    platform::WindowBuilder& Builder() { return *m_builder; }
    const platform::WindowBuilder& Builder() const { return *m_builder; }
    // The content area (window coordinates are relative to it).
    QWidget* Content() const { return m_content; }

    // Shared run-time state.
    QString hmcuVersion;
    qint64 m_Port = 0;
    bool newMCUavailable = false;
    bool mStartup = false;
    QStringList mCommandMacroButtonText;
    QStringList mCommandMacroCommandText;
    bool bPortFieldChange = false;
    bool mEditingMacros = false;
    bool bGettingDIR = false;
    bool bConnected = false;
    QString strFileName;
    bool m_MyYesWindowResponse = false;
    QString m_portName;
    bool m_fEditCapacitorHasFocus = false;
    bool m_fEditInductorHasFocus = false;
    // Operate panel: the poll owns the reply buffer, the clear-to-send
    // flag, the thread flag and the batch number; the window's names below
    // are the same values (Window1Operate.cpp).
    std::unique_ptr<Operate::PollCycle> m_poll = std::make_unique<Operate::PollCycle>(nullptr);
    QByteArray& m_VLAdata = m_poll->m_VLAdata;
    bool& m_CTS = m_poll->m_CTS;
    Operate::ThreadRunningFlag m_threadRunning{*m_poll};
    qint64& m_batchCount = m_poll->m_batchCount;

    // Control accessors, in creation order.
    platform::TabPanel* TabPanel1() const { return Control<platform::TabPanel>(QStringLiteral("TabPanel1")); }
    QLabel* StaticText18() const { return Control<QLabel>(QStringLiteral("StaticText18")); }
    QComboBox* SerialPortMenu() const { return Control<QComboBox>(QStringLiteral("SerialPortMenu")); }
    platform::CheckBox* PortCheck() const { return Control<platform::CheckBox>(QStringLiteral("PortCheck")); }
    platform::TextField* PortField() const { return Control<platform::TextField>(QStringLiteral("PortField")); }
    QLabel* StaticText1() const { return Control<QLabel>(QStringLiteral("StaticText1")); }
    QGroupBox* GroupBox2() const { return Control<QGroupBox>(QStringLiteral("GroupBox2")); }
    platform::TextField* FolderPath() const { return Control<platform::TextField>(QStringLiteral("FolderPath")); }
    QLabel* StaticText21() const { return Control<QLabel>(QStringLiteral("StaticText21")); }
    QPushButton* DefaultButton() const { return Control<QPushButton>(QStringLiteral("DefaultButton")); }
    QPushButton* Browse() const { return Control<QPushButton>(QStringLiteral("Browse")); }
    QLabel* StaticText22() const { return Control<QLabel>(QStringLiteral("StaticText22")); }
    QGroupBox* CheckNewFilesGroup() const { return Control<QGroupBox>(QStringLiteral("CheckNewFilesGroup")); }
    QPushButton* GetRevButton() const { return Control<QPushButton>(QStringLiteral("GetRevButton")); }
    QPushButton* CopyNewFilesButton() const { return Control<QPushButton>(QStringLiteral("CopyNewFilesButton")); }
    QLabel* SerialNumberText() const { return Control<QLabel>(QStringLiteral("SerialNumberText")); }
    QGroupBox* DownloadGroup() const { return Control<QGroupBox>(QStringLiteral("DownloadGroup")); }
    QLabel* StaticText5() const { return Control<QLabel>(QStringLiteral("StaticText5")); }
    QLabel* StaticText6() const { return Control<QLabel>(QStringLiteral("StaticText6")); }
    QLabel* MCUinstalledText() const { return Control<QLabel>(QStringLiteral("MCUinstalledText")); }
    QLabel* MCUavailableText() const { return Control<QLabel>(QStringLiteral("MCUavailableText")); }
    QPushButton* SendVLA2200Button() const { return Control<QPushButton>(QStringLiteral("SendVLA2200Button")); }
    QLabel* StaticText23() const { return Control<QLabel>(QStringLiteral("StaticText23")); }
    QGroupBox* GroupBox1() const { return Control<QGroupBox>(QStringLiteral("GroupBox1")); }
    platform::TextArea* StatusField() const { return Control<platform::TextArea>(QStringLiteral("StatusField")); }
    QLabel* StaticText19() const { return Control<QLabel>(QStringLiteral("StaticText19")); }
    platform::TextArea* TesterTermField() const { return Control<platform::TextArea>(QStringLiteral("TesterTermField")); }
    platform::TextField* TesterField() const { return Control<platform::TextField>(QStringLiteral("TesterField")); }
    QLabel* OperatePAVoltageLabel() const { return Control<QLabel>(QStringLiteral("OperatePAVoltageLabel")); }
    platform::TextField* OperatePAVoltage() const { return Control<platform::TextField>(QStringLiteral("OperatePAVoltage")); }
    QLabel* OperatePACurrentLabel() const { return Control<QLabel>(QStringLiteral("OperatePACurrentLabel")); }
    platform::TextField* OperatePACurrent() const { return Control<platform::TextField>(QStringLiteral("OperatePACurrent")); }
    QLabel* OperateTempLabel() const { return Control<QLabel>(QStringLiteral("OperateTempLabel")); }
    platform::TextField* OperateTemperature() const { return Control<platform::TextField>(QStringLiteral("OperateTemperature")); }
    QLabel* OperateInputPowerLabel() const { return Control<QLabel>(QStringLiteral("OperateInputPowerLabel")); }
    platform::TextField* OperateInputPower() const { return Control<platform::TextField>(QStringLiteral("OperateInputPower")); }
    platform::TextField* OperateSWR() const { return Control<platform::TextField>(QStringLiteral("OperateSWR")); }
    QPushButton* RefreshPortButton() const { return Control<QPushButton>(QStringLiteral("RefreshPortButton")); }
    QPushButton* TestCommunications() const { return Control<QPushButton>(QStringLiteral("TestCommunications")); }
    QPushButton* SaveConfig() const { return Control<QPushButton>(QStringLiteral("SaveConfig")); }
    QPushButton* RestoreConfig() const { return Control<QPushButton>(QStringLiteral("RestoreConfig")); }
    QPushButton* DisplayFaultTable() const { return Control<QPushButton>(QStringLiteral("DisplayFaultTable")); }
    QPushButton* SetDateTimeButton() const { return Control<QPushButton>(QStringLiteral("SetDateTimeButton")); }
    QPushButton* EditMacrosButton() const { return Control<QPushButton>(QStringLiteral("EditMacrosButton")); }
    QPushButton* ClearButton() const { return Control<QPushButton>(QStringLiteral("ClearButton")); }
    QPushButton* ResetConfigButton() const { return Control<QPushButton>(QStringLiteral("ResetConfigButton")); }
    QPushButton* ATUMemoryEraseButton() const { return Control<QPushButton>(QStringLiteral("ATUMemoryEraseButton")); }
    QPushButton* EditConfigButton() const { return Control<QPushButton>(QStringLiteral("EditConfigButton")); }
    platform::CheckBox* OperateCBPower() const { return Control<platform::CheckBox>(QStringLiteral("OperateCBPower")); }
    QLabel* OperateSWRLabel() const { return Control<QLabel>(QStringLiteral("OperateSWRLabel")); }
    QLabel* OperateFrequencyLabel() const { return Control<QLabel>(QStringLiteral("OperateFrequencyLabel")); }
    platform::TextField* OperateFrequency() const { return Control<platform::TextField>(QStringLiteral("OperateFrequency")); }
    platform::TextField* OperateBypassSWR() const { return Control<platform::TextField>(QStringLiteral("OperateBypassSWR")); }
    QLabel* OperateBypassSWRLabel() const { return Control<QLabel>(QStringLiteral("OperateBypassSWRLabel")); }
    QLabel* OperateForwardPowerLabel() const { return Control<QLabel>(QStringLiteral("OperateForwardPowerLabel")); }
    platform::TextField* OperateForwardPower() const { return Control<platform::TextField>(QStringLiteral("OperateForwardPower")); }
    QLabel* OperateReflectedPowerLabel() const { return Control<QLabel>(QStringLiteral("OperateReflectedPowerLabel")); }
    QPushButton* CommandMacroButton(int index) const { return Control<QPushButton>(QStringLiteral("CommandMacroButton"), index); }
    QLabel* OperateDissPwrLabel() const { return Control<QLabel>(QStringLiteral("OperateDissPwrLabel")); }
    QLabel* OperateEfficiencyLabel() const { return Control<QLabel>(QStringLiteral("OperateEfficiencyLabel")); }
    platform::TextField* OperateDissPower() const { return Control<platform::TextField>(QStringLiteral("OperateDissPower")); }
    platform::TextField* OperateEfficiency() const { return Control<platform::TextField>(QStringLiteral("OperateEfficiency")); }
    platform::CheckBox* NetworkCB() const { return Control<platform::CheckBox>(QStringLiteral("NetworkCB")); }
    platform::TextField* IPField() const { return Control<platform::TextField>(QStringLiteral("IPField")); }
    QLabel* IPLabel() const { return Control<QLabel>(QStringLiteral("IPLabel")); }
    QLabel* PortLabel() const { return Control<QLabel>(QStringLiteral("PortLabel")); }
    platform::TextField* PortNumField() const { return Control<platform::TextField>(QStringLiteral("PortNumField")); }
    QLabel* InvalidIPLabel() const { return Control<QLabel>(QStringLiteral("InvalidIPLabel")); }
    QLabel* InvalidPortLabel() const { return Control<QLabel>(QStringLiteral("InvalidPortLabel")); }
    platform::TextField* OperateReflectedPower() const { return Control<platform::TextField>(QStringLiteral("OperateReflectedPower")); }
    QPushButton* OperateStoreButton() const { return Control<QPushButton>(QStringLiteral("OperateStoreButton")); }
    platform::RoundRectangle* OperateDispRect() const { return Control<platform::RoundRectangle>(QStringLiteral("OperateDispRect")); }
    QGroupBox* OperateATUGroup() const { return Control<QGroupBox>(QStringLiteral("OperateATUGroup")); }
    QPushButton* OperateATUTuneButton() const { return Control<QPushButton>(QStringLiteral("OperateATUTuneButton")); }
    platform::RadioButton* OperateATUBypassButton() const { return Control<platform::RadioButton>(QStringLiteral("OperateATUBypassButton")); }
    platform::CheckBox* OperateCBTXSide() const { return Control<platform::CheckBox>(QStringLiteral("OperateCBTXSide")); }
    QGroupBox* OperateCapacitanceGroup() const { return Control<QGroupBox>(QStringLiteral("OperateCapacitanceGroup")); }
    platform::TextField* OperateTFCapacitance() const { return Control<platform::TextField>(QStringLiteral("OperateTFCapacitance")); }
    platform::UpDownArrows* OperateUDCapacitance() const { return Control<platform::UpDownArrows>(QStringLiteral("OperateUDCapacitance")); }
    platform::CheckBox* OperateCBCapacitor(int index) const { return Control<platform::CheckBox>(QStringLiteral("OperateCBCapacitor"), index); }
    QGroupBox* OperateInductanceGroup() const { return Control<QGroupBox>(QStringLiteral("OperateInductanceGroup")); }
    platform::TextField* OperateTFInductance() const { return Control<platform::TextField>(QStringLiteral("OperateTFInductance")); }
    platform::UpDownArrows* OperateUDInductance() const { return Control<platform::UpDownArrows>(QStringLiteral("OperateUDInductance")); }
    platform::CheckBox* OperateCBInductor(int index) const { return Control<platform::CheckBox>(QStringLiteral("OperateCBInductor"), index); }
    platform::Canvas* OperateModeCanvas() const { return Control<platform::Canvas>(QStringLiteral("OperateModeCanvas")); }
    platform::RadioButton* OperateStandbyButton() const { return Control<platform::RadioButton>(QStringLiteral("OperateStandbyButton")); }
    platform::RadioButton* OperateButton() const { return Control<platform::RadioButton>(QStringLiteral("OperateButton")); }
    platform::Canvas* OperateFaultCanvas() const { return Control<platform::Canvas>(QStringLiteral("OperateFaultCanvas")); }
    platform::RadioButton* OperateOvrButton() const { return Control<platform::RadioButton>(QStringLiteral("OperateOvrButton")); }
    platform::Canvas* OperateAntCanvas() const { return Control<platform::Canvas>(QStringLiteral("OperateAntCanvas")); }
    platform::RadioButton* OperateAnt2Button() const { return Control<platform::RadioButton>(QStringLiteral("OperateAnt2Button")); }
    platform::RadioButton* OperateAnt1Button() const { return Control<platform::RadioButton>(QStringLiteral("OperateAnt1Button")); }
    QPushButton* OperateModeButton() const { return Control<QPushButton>(QStringLiteral("OperateModeButton")); }
    QPushButton* OperatePF1Button() const { return Control<QPushButton>(QStringLiteral("OperatePF1Button")); }
    QPushButton* OperateResetButton() const { return Control<QPushButton>(QStringLiteral("OperateResetButton")); }
    QPushButton* OperateInfoButton() const { return Control<QPushButton>(QStringLiteral("OperateInfoButton")); }
    QPushButton* OperateAntennaButton() const { return Control<QPushButton>(QStringLiteral("OperateAntennaButton")); }
    QPushButton* OperatePF2Button() const { return Control<QPushButton>(QStringLiteral("OperatePF2Button")); }
    QPushButton* OperateATUModeButton() const { return Control<QPushButton>(QStringLiteral("OperateATUModeButton")); }
    platform::Canvas* OperateAtuGroupCanvas() const { return Control<platform::Canvas>(QStringLiteral("OperateAtuGroupCanvas")); }
    platform::RadioButton* OperateATUInButton() const { return Control<platform::RadioButton>(QStringLiteral("OperateATUInButton")); }
    QPushButton* OperateStatusButton() const { return Control<QPushButton>(QStringLiteral("OperateStatusButton")); }
    QPushButton* OperateMenuButton() const { return Control<QPushButton>(QStringLiteral("OperateMenuButton")); }
    QPushButton* OperateEditButton() const { return Control<QPushButton>(QStringLiteral("OperateEditButton")); }
    QPushButton* OperateUpButton() const { return Control<QPushButton>(QStringLiteral("OperateUpButton")); }
    QPushButton* OperateDnButton() const { return Control<QPushButton>(QStringLiteral("OperateDnButton")); }
    platform::TextArea* OperateDisplay() const { return Control<platform::TextArea>(QStringLiteral("OperateDisplay")); }
    platform::Canvas* OperateFaultCanvas2() const { return Control<platform::Canvas>(QStringLiteral("OperateFaultCanvas2")); }
    platform::RadioButton* OperateFaultButton() const { return Control<platform::RadioButton>(QStringLiteral("OperateFaultButton")); }
    QGroupBox* OperateBandGroup() const { return Control<QGroupBox>(QStringLiteral("OperateBandGroup")); }
    platform::RadioButton* OperateBand(int index) const { return Control<platform::RadioButton>(QStringLiteral("OperateBand"), index); }
    QLabel* DisplayStatus() const { return Control<QLabel>(QStringLiteral("DisplayStatus")); }
    QProcess* MyShell() const { return Control<QProcess>(QStringLiteral("MyShell")); }
    QSerialPort* Serial1() const { return Control<QSerialPort>(QStringLiteral("Serial1")); }
    QTimer* KillTimer() const { return Control<QTimer>(QStringLiteral("KillTimer")); }
    platform::CoopThread* OperatePollThread() const { return Control<platform::CoopThread>(QStringLiteral("OperatePollThread")); }
    QTimer* OperatePollTimer() const { return Control<QTimer>(QStringLiteral("OperatePollTimer")); }
    // DataIO1: see below.
    QTcpSocket* NetworkSocket() const { return Control<QTcpSocket>(QStringLiteral("NetworkSocket")); }
    platform::RectangleShape* OperateStbyLED() const { return Control<platform::RectangleShape>(QStringLiteral("OperateStbyLED")); }
    QLabel* OperateSTBYLabel() const { return Control<QLabel>(QStringLiteral("OperateSTBYLabel")); }
    QLabel* OperateOPERLabel() const { return Control<QLabel>(QStringLiteral("OperateOPERLabel")); }
    platform::RectangleShape* OperateOperLED() const { return Control<platform::RectangleShape>(QStringLiteral("OperateOperLED")); }

    QLabel* OperateLinkReason() const { return Control<QLabel>(QStringLiteral("OperateLinkReason")); }
    QLabel* ConfigLinkReason() const { return Control<QLabel>(QStringLiteral("ConfigLinkReason")); }
    QLabel* TesterLinkReason() const { return Control<QLabel>(QStringLiteral("TesterLinkReason")); }

    // The transport object over Serial1 and NetworkSocket.
    DataIO* DataIO1() const { return Control<DataIO>(QStringLiteral("DataIO1")); }

    // Menu items, found by name in the window's menu bar.
    QAction* HelpMenu() const { return MenuItem(QStringLiteral("HelpMenu")); }
    QAction* BrowserHelp() const { return MenuItem(QStringLiteral("BrowserHelp")); }
    QAction* UntitledSeparator() const { return MenuItem(QStringLiteral("UntitledSeparator")); }
    QAction* HelpAboutVLA2200Util() const { return MenuItem(QStringLiteral("HelpAboutVLA2200Util")); }
    QAction* HelpReleaseNotes() const { return MenuItem(QStringLiteral("HelpReleaseNotes")); }
    QAction* HelpVLA2200UtilHelp() const { return MenuItem(QStringLiteral("HelpVLA2200UtilHelp")); }
    QAction* WindowMenu() const { return MenuItem(QStringLiteral("WindowMenu")); }
    QAction* WindowSettodefaultposition() const { return MenuItem(QStringLiteral("WindowSettodefaultposition")); }
    QAction* UntitledSeparator0() const { return MenuItem(QStringLiteral("UntitledSeparator0")); }
    QAction* WindowZoom() const { return MenuItem(QStringLiteral("WindowZoom")); }
    QAction* WindowMinimize() const { return MenuItem(QStringLiteral("WindowMinimize")); }
    QAction* ViewMenu() const { return MenuItem(QStringLiteral("ViewMenu")); }
    QAction* ViewVerboseLogging() const { return MenuItem(QStringLiteral("ViewVerboseLogging")); }
    QAction* ViewTraceMenu() const { return MenuItem(QStringLiteral("ViewTraceMenu")); }
    QAction* ViewAdvancedMode() const { return MenuItem(QStringLiteral("ViewAdvancedMode")); }
    QAction* FileMenu() const { return MenuItem(QStringLiteral("FileMenu")); }
    QAction* FileQuit() const { return MenuItem(QStringLiteral("FileQuit")); }

    // Application shell (Window1OpenClose.cpp, Window1Menus.cpp,
    // Window1Firmware.cpp): start-up, shutdown, menu commands, the local
    // firmware check.
    // Logs the operating system's name and version.
    void GetOSVersion();
    // Checks the firmware folder (an invalid one is replaced by the
    // default) and shows the newest local firmware file's version.
    void Checklocalfiles();
    // The same, what it has to say kept in `told` for its owner to tell.
    void Checklocalfiles(devlink::Telling& told);
    // Compares the installed with the newest local firmware and announces
    // newer firmware.
    void CheckNewVersion();
    // The link's identification of the same names, what they find told
    // over this window once they have asked.
    bool CheckVLA2200Version();
    bool ConfirmVLA2200();
    // A local firmware file was found by the last check.
    bool HasRequiredFiles() const;
    // The one rule for "Send Firmware to VLA2200": something answered that
    // can take a load (devlink::CanTakeFirmware) and the last check found a
    // firmware file.
    void UpdateSendFirmware();
    // The path typed into FolderPath: an existing folder becomes the
    // firmware folder; a missing one is created when the user agrees.
    void CheckFolderPath();
    // "Check Versions Now" without its button.
    void GetRevisions();
    // Runs the load window modally; true when it has closed.
    bool LoadMcu();
    // Where "Set To Default Position" puts a window whose content (the area
    // under the menu bar) has `contentSize`: centred across the first
    // screen, a third of the content's height below its top.
    static QPoint DefaultPosition(QSize contentSize);
    // The window's content: its client area less the menu bar it holds.
    // Stored sizes are the content's, as on a desktop whose menu bar lies
    // outside the window.
    QSize ContentSize() const;
    // The content area as the central widget, in a scroll area where the
    // screen is smaller than the design.
    void PlaceContent();
    int MenuBarHeight() const;

public slots:
    // Firmware tab (Window1Firmware.cpp).
    bool FolderPath_KeyDown(platform::TextField* field, const QString& key);
    void DefaultButton_Action(QPushButton* button);
    void Browse_Action(QPushButton* button);
    void GetRevButton_Action(QPushButton* button);
    void SendVLA2200Button_Action(QPushButton* button);

    // What a close refused during a configuration save or restore says.
    static QString CloseRefusedWhileBusyText();

public slots:
    // Application shell.
    void Event_Open();
    bool Event_CancelClose(bool appQuitting);
    void Event_Close();
    bool Event_KeyDown(QString key);
    void Event_EnableMenuItems();
    bool HelpAboutVLA2200Util_Action();
    bool HelpReleaseNotes_Action();
    bool HelpVLA2200UtilHelp_Action();
    bool BrowserHelp_Action();
    bool ViewTraceMenu_Action();
    bool ViewVerboseLogging_Action();
    bool ViewAdvancedMode_Action();
    bool WindowMinimize_Action();
    bool WindowZoom_Action();
    bool WindowSettodefaultposition_Action();
    // Bound by item name, though the menu bar has no item of these names.
    bool FileExit_Action();
    bool EditCommandMacros_Action();
    bool FileSaveAs_Action();
    // The help folder is missing: says so and ends the program. Armed by
    // nothing in this program (the application checks the folder itself).
    void KillTimer_Action(QTimer* timer);

public:

    // Command Tester tab and activity log (Window1Tester.cpp).
    // Send macro `index` (0 to 15) and echo it in the terminal; an empty
    // macro does nothing.
    void ProcessCommandMacro(int index);
    // The macro editor over this window, centred on it, 40 pixels below
    // its top.
    macros::CommandMacroWin& MacroEditor();

public slots:
    void StatusField_TextChange(platform::TextArea* field);
    bool StatusField_MouseDown(platform::TextArea* field, int x, int y);
    bool StatusField_KeyDown(platform::TextArea* field, const QString& key);
    bool TesterTermField_MouseDown(platform::TextArea* field, int x, int y);
    bool TesterTermField_KeyDown(platform::TextArea* field, const QString& key);
    bool TesterField_KeyDown(platform::TextField* field, const QString& key);
    void ClearButton_Action(QPushButton* button);
    void CommandMacroButton_Action(QPushButton* button);
    void EditMacrosButton_Action(QPushButton* button);

    // Configuration tab (Window1Tools.cpp): each button runs its tool with
    // the tab panel disabled until the tool has ended.
    void EditConfigButton_Action(QPushButton* button);
    void SaveConfig_Action(QPushButton* button);
    void RestoreConfig_Action(QPushButton* button);
    void DisplayFaultTable_Action(QPushButton* button);
    void ATUMemoryEraseButton_Action(QPushButton* button);
    void ResetConfigButton_Action(QPushButton* button);
    void SetDateTimeButton_Action(QPushButton* button);

public:
    // The Configuration tab's tools, each returning when it has ended (a
    // window when it has closed; save and restore when their file dialog,
    // transfer and messages are done). Tests may put probes in their place.
    struct ConfigTools {
        std::function<void()> EditConfig;
        std::function<void()> SaveConfig;
        std::function<void()> RestoreConfig;
        std::function<void()> DisplayFaultTable;
        std::function<void()> ATUMemoryErase;
        std::function<void()> ResetConfig;
        std::function<void()> SetDateTime;
    };
    ConfigTools mConfigTools = DefaultConfigTools();
    static ConfigTools DefaultConfigTools();

    // The Operate tab's controls and the flags its painting honours, for
    // the operate code.
    Operate::OperatePanel OperatePanelControls();

    // Menu item name -> command member, as registered by AddMenuHandlers.
    const QMap<QString, QString>& MenuHandlers() const { return m_menuHandlers; }

    // Port tab (Window1Port.cpp): fill SerialPortMenu with the system's
    // serial ports, one row per port in the system's order, each row's data
    // its device path. Raises no Change: callers select a row themselves.
    void FillSerialPortMenu();

public slots:
    // Port tab (Window1Port.cpp).
    void SerialPortMenu_Change(QComboBox* menu);
    void SerialPortMenu_Close(QComboBox* menu);
    void RefreshPortButton_Action(QPushButton* button);
    void PortCheck_Action(platform::CheckBox* box);
    void PortField_TextChange(platform::TextField* field);
    void PortField_LostFocus(platform::TextField* field);
    void NetworkCB_Action(platform::CheckBox* box);
    void NetworkCB_Close(platform::CheckBox* box);
    bool IPField_KeyDown(platform::TextField* field, const QString& key);
    void IPField_TextChange(platform::TextField* field);
    void IPField_LostFocus(platform::TextField* field);
    void IPField_Close(platform::TextField* field);
    bool PortNumField_KeyDown(platform::TextField* field, const QString& key);
    void PortNumField_TextChange(platform::TextField* field);
    void PortNumField_LostFocus(platform::TextField* field);
    void PortNumField_Close(platform::TextField* field);
    void TestCommunications_Action(QPushButton* button);

    // Operate panel and tab switching (Window1Operate.cpp, Window1Tabs.cpp).
    Operate::PollCycle& Poll() { return *m_poll; }
    Operate::State& OperateState() { return m_poll->m_state; }
    // Parses the reply buffer into the operate state; a display reply
    // re-arms the poll.
    void processVLAdata();
    // Enables or disables the whole Operate panel (POWER ON stays disabled
    // over a network link).
    void EnableControls(bool enable);
    void SetAdvancedControls(bool show);
    // Sets the enabled state of the controls that need the amplifier
    // itself, on several tabs at once.
    void UIElementsEnable(bool enabled);

    // The link (Window1Link.cpp). The amplifier stopped answering, by
    // whichever road that was found: the tab shown is enabled by the
    // firmware state again, the tabs say why their controls are off, and
    // the look-out starts.
    void OnLinkLost();
    // Identified again: the tab shown is enabled by the state, the reasons
    // go and the look-out stops.
    void OnLinkBack();
    // The look-out heard the amplifier name itself, or the poll heard it
    // answer: identify it again.
    void LinkFound();
    void AmplifierHeard();
    devlink::LinkWatch& LinkWatch() { return *m_linkWatch; }

public slots:
    // Operate panel and tab switching (Window1Operate.cpp, Window1Tabs.cpp).
    void TabPanel1_Change(platform::TabPanel* panel);
    void Serial1_DataAvailable(QSerialPort* port);
    void NetworkSocket_DataAvailable(QTcpSocket* socket);
    void NetworkSocket_Connected(QTcpSocket* socket);
    void OperatePollTimer_Action(QTimer* timer);
    void OperatePollThread_Run(platform::CoopThread* thread);
    void OperateCBPower_Action(platform::CheckBox* box);
    void OperateStoreButton_Action(QPushButton* button);
    void OperateATUTuneButton_Action(QPushButton* button);
    void OperateATUModeButton_Action(QPushButton* button);
    void OperateModeButton_Action(QPushButton* button);
    void OperatePF1Button_Action(QPushButton* button);
    void OperateResetButton_Action(QPushButton* button);
    void OperateInfoButton_Action(QPushButton* button);
    void OperateAntennaButton_Action(QPushButton* button);
    void OperatePF2Button_Action(QPushButton* button);
    void OperateStatusButton_Action(QPushButton* button);
    void OperateMenuButton_Action(QPushButton* button);
    void OperateEditButton_Action(QPushButton* button);
    void OperateUpButton_Action(QPushButton* button);
    void OperateDnButton_Action(QPushButton* button);
    void OperateCBTXSide_Action(platform::CheckBox* box);
    void OperateBand_Action(platform::RadioButton* band);
    void OperateStandbyButton_Action(platform::RadioButton* lamp);
    void OperateButton_Action(platform::RadioButton* lamp);
    void OperateAnt1Button_Action(platform::RadioButton* lamp);
    void OperateAnt2Button_Action(platform::RadioButton* lamp);
    void OperateTFCapacitance_GotFocus(platform::TextField* field);
    void OperateTFInductance_GotFocus(platform::TextField* field);
    bool OperateTFCapacitance_KeyDown(platform::TextField* field, const QString& key);
    bool OperateTFInductance_KeyDown(platform::TextField* field, const QString& key);
    void OperateTFCapacitance_LostFocus(platform::TextField* field);
    void OperateTFInductance_LostFocus(platform::TextField* field);
    void OperateUDCapacitance_Up(platform::UpDownArrows* arrows);
    void OperateUDCapacitance_Down(platform::UpDownArrows* arrows);
    void OperateUDInductance_Up(platform::UpDownArrows* arrows);
    void OperateUDInductance_Down(platform::UpDownArrows* arrows);
    void OperateCBCapacitor_Action(platform::CheckBox* box);
    void OperateCBInductor_Action(platform::CheckBox* box);

    // Firmware download (Window1Download.cpp): newer firmware and its
    // release notes from the maker's server into the firmware folder.
    void CopyNewFilesButton_Action(QPushButton* button);

public:
    // Over the FTP client; the copy button's download.
    void DoMacDownload();
    // Through curl.
    void DoDownLoad();
    // A download runs: the other tabs and the Firmware tab's controls but
    // the log are disabled and the window does not close.
    bool IsDownloading() const { return m_downloading; }

protected:
    // For windows derived from this one (tests): build from the derived
    // class's constructor with Construct(), so that its handlers bind.
    struct DeferConstruction {};
    explicit Window1(DeferConstruction);
    void Construct();

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    template <class T>
    T* Control(const QString& name, int index = platform::kNoIndex) const
    {
        return m_builder ? m_builder->Get<T>(name, index) : nullptr;
    }
    QAction* MenuItem(const QString& name) const;

    void Layout();
    bool CreateControls();
    bool CreateControls0();
    bool CreateControls1();
    bool CreateControls2();
    bool CreateControls3();
    bool CreateControls4();
    bool CreateControls5();
    void AddMenuHandlers();
    QObject* MakeNonVisual(const platform::ControlRow& row);

    // Call the member `name` if the window has one; `result` gets its
    // Boolean answer (false when it has none or returns nothing).
    bool CallMember(const char* name, bool* result = nullptr, const QVariantList& args = {});

    QWidget* m_content = nullptr;
    platform::WindowBuilder* m_builder = nullptr;
    QMap<QString, QString> m_menuHandlers;
    // The socket is made with the transport that drives it, and registered
    // at its own place in the creation order just after it.
    QTcpSocket* m_socket = nullptr;
    bool m_built = false;
    bool m_opened = false;
    bool m_closing = false;
    bool m_closed = false;
    // An end was asked from outside: the close asks the user nothing.
    bool m_endAsked = false;

    // Held by a handler whose waits run the event loop (start-up, Test
    // Communications, the Configuration tools): a close meanwhile does not
    // destroy the window under the handler's feet; the window goes when
    // the last holder returns.
    class KeepAlive {
    public:
        explicit KeepAlive(Window1& window);
        ~KeepAlive();
        KeepAlive(const KeepAlive&) = delete;
        KeepAlive& operator=(const KeepAlive&) = delete;

    private:
        Window1& m_window;
    };
    int m_keepAlive = 0;
    bool m_deleteWhenReleased = false;

    // Command Tester tab: `text` as its echo shows it (its bytes, escaped
    // as the replies are).
    static QString ShownAsSent(const QString& text);
    // Command Tester tab: add a sent command's echo at the end of the
    // terminal (`lead` in black, `echo` in the echo colour), leaving the
    // user's selection alone, and show the end.
    void EchoToTerminal(const QString& lead, const QString& echo);
    // Firmware download: the frame around it, the device check after it,
    // curl's runs and output lines.
    class DownloadFrame {
    public:
        explicit DownloadFrame(Window1& window);
        ~DownloadFrame();
        DownloadFrame(const DownloadFrame&) = delete;
        DownloadFrame& operator=(const DownloadFrame&) = delete;

    private:
        Window1& m_window;
    };
    bool m_downloading = false;
    QString m_curlListing;
    QString m_curlFolder;
    void ScrollStatusToEnd();
    // Identifies the amplifier again after a download and refreshes the
    // tab. False (after the wrong-device message) when the device answers
    // but is not the amplifier. curl's path names a running amplifier in no
    // line and shows "---" when it could not read the version.
    bool RefreshAfterDownload(bool viaCurl);
    // curl's exit code, -1 when it could not run.
    int RunCurl(const QStringList& arguments, const QString& workingDirectory, bool listing);
    void CurlOutputLine(const QString& line);

    // The amplifier-dependent controls of `tab`, by the firmware state
    // (no poll started, no link flushed), and the lines that say why they
    // are off.
    void EnableTabByState(int tab);
    void ShowLinkReasons();
    // Dissipated W and Efficiency %, shown in the advanced mode, read
    // nothing while the link is lost: the Operate tab's reason takes their
    // rows then.
    void ShowAdvancedReadOuts();
    bool m_advancedShown = false;
    std::unique_ptr<devlink::LinkWatch> m_linkWatch;
    bool m_findingLink = false;
    // The amplifier may be asked and identified now: no exchange is under
    // way, though a tool's window may be open. The look-out asks when it
    // holds.
    bool MayIdentify() const;
    // Nobody reads the amplifier's replies on this tab (no poll, no
    // terminal): a question asked aside while the link is up takes them.
    bool LinkQuiet() const;
    // Whether incoming bytes belong to someone who reads them himself (an
    // exchange, the look-out, the identification, the start-up): the
    // receive events leave them in the port.
    bool InputIsAnExchanges() const;
    // The transport's link was closed by the other end or by a failure.
    void OnLinkClosed();
    // A link that closed while the amplifier was identified and somebody
    // held the link (a tool's exchange, Test Communications, a load): the
    // loss is concluded once they are done, unless they concluded it or
    // identified the amplifier afresh themselves. Runs while the loss waits.
    QTimer m_lossMet;
    void ConcludeLossMet();
    // The transport opened the serial port again after its device failed.
    void OnPortReopened();

    // Configuration tab: the frame around every tool.
    void RunConfigTool(const std::function<void()>& tool, bool flushFirst);

    // Application shell: the window as the device link's host, installed
    // while the window exists (Window1Host.cpp).
    void InstallLinkHost();
    void UninstallLinkHost();
    std::unique_ptr<devlink::LinkHost> m_linkHost;

    // Operate panel: hand the poll the window's transport, timer and thread.
    void AttachOperatePoll();

    // Port tab: Test Communications is running (its waits run the event
    // loop, so the button can be pressed again meanwhile).
    bool m_testingCommunications = false;
    // The test itself, under that flag; the messages it has for a box of
    // their own go to `told`.
    void TestCommunications(devlink::Telling& told);
    void OpenChosenPort(const platform::PortDescriptor& port);
    // Test Communications on a serial port that is closed (its device went
    // away and may be back under the same name): open it again. False,
    // said in the message window and the log, when it cannot be opened.
    bool ReopenSerialForTest();
    // What Test Communications tells of the link as it stands: the message
    // box's text and the status line.
    struct CommunicationsResult {
        QString message;
        QString status;
    };
    CommunicationsResult CommunicationsResultNow() const;
    // The message box still showing Test Communications' result follows
    // the link: lost, or found again at another speed, it says so.
    void FollowCommunicationsResult();
    QString m_communicationsShown;
};
