#pragma once
// "VLA2200 Configuration": the configuration editor. It reads the
// amplifier's settings when it opens, keeps each as a pair (the value as
// read, the value as edited: suffix Pending), and on OK or Apply writes
// only the settings whose pair differs, in one fixed order, each set
// command followed by its query in the same write. A write is done when
// that query's answer holds the value written (by its meaning, not its
// spelling); a setting the amplifier answers with another value was not
// taken: it is named once the writes are over and stays edited, while the
// other settings are written and committed. A write with no readable
// answer ends the apply, and nothing is committed.
//
// How the pieces meet (see EditConfigSettings.cpp for the one table of
// settings, the open chain and the apply order):
// - The window is built from rows (EditConfigLayout.cpp assembles the
//   creation order from each page's rows, EditConfig*Page.cpp).
// - Every query and write goes through Exchange(): up to four attempts of
//   sendCommandResponse, each waiting for the command's own reply by the
//   link's one matching rule (devlink::AnswerTo), its value read whole; a
//   reply garbled on every attempt leaves the setting unread.
// - A setting that was not read (the chain stopped before it, its reply
//   was malformed, or the firmware lacks it) is never dirty and never
//   written, and its controls are disabled.
// - While the open sequence, OK or Apply runs, the close box and Escape do
//   nothing.

#include "cfgedit/EditorProtocol.h"
#include "cfgedit/PageForms.h"
#include "config/ToolWindow.h"
#include "link/Ask.h"
#include "link/Protocol.h"
#include "platform/Controls.h"
#include "platform/TabPanel.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <array>
#include <bitset>

class PFcc;
class ABcc;

namespace cfgedit {

// Every setting the editor knows, in the order of the open chain.
enum class Setting {
    AntEnable,
    AntPreferred,
    HiSwrRetune,
    AtuModeSwitch,
    XcvrKey,
    Banner,
    BypassThreshold,
    NoMatchThreshold,
    RetuneThreshold,
    StopThreshold,
    NetIP,
    NetPort,
    NetMask,
    NetGateway,
    NetMAC,
    DHCP,
    WOL,
    PF1,
    PF2,
    ATUSettingsPerBin,
    Count
};

} // namespace cfgedit

class EditConfig : public SaveRestoreConfig::ToolWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 612;
    static constexpr int kHeight = 439;

    // The one editor: the open one, or a new one over `mainWindow` whose
    // open sequence has run (it reads the amplifier).
    static EditConfig& Instance(QWidget* mainWindow);
    // The open editor, or nullptr.
    static EditConfig* Current();

    explicit EditConfig(QWidget* mainWindow);
    ~EditConfig() override;

    void Open() override;

    // The firmware version the editor took when it opened (100 x major +
    // minor); every firmware gate of the editor uses it.
    double Firmware() const { return m_firmware; }
    // Whether `s` was read from the amplifier (and exists at this firmware).
    bool IsRead(cfgedit::Setting s) const { return m_read.test(static_cast<size_t>(s)); }
    // True while the open sequence, OK or Apply talks to the amplifier.
    bool Busy() const { return m_busy; }
    QString BuildError() const { return m_buildError; }

    // --- Settings: value as read, value as edited ---
    bool m_startup = false;
    cfgedit::BandArray m_StopThreshold;
    cfgedit::BandArray m_BypassThreshold;
    quint8 m_currentThresholdBand = 0;
    cfgedit::BandArray m_RetuneThresholdPending;
    QString m_currentAntEnable;
    QString m_currentAntEnablePending;
    QString m_currentAntPreferred;
    QString m_currentAntPreferredPending;
    QString m_currentHiSwrRetunePending;
    QString m_currentHiSwrRetune;
    QString m_currentAtuModeSwitch;
    QString m_currentAtuModeSwitchPending;
    QString m_currentXcvrKey;
    QString m_currentXcvrKeyPending;
    QString m_currentBanner;
    QString m_currentBannerPending;
    cfgedit::BandArray m_NoMatchThreshold;
    cfgedit::BandArray m_NoMatchThresholdPending;
    cfgedit::BandArray m_RetuneThreshold;
    cfgedit::BandArray m_BypassThresholdPending;
    cfgedit::BandArray m_StopThresholdPending;
    QString m_currentNetIP;
    QString m_currentNetPort;
    QString m_currentNetMask;
    QString m_currentNetGateway;
    QString m_currentNetGatewayPending;
    QString m_currentNetIPPending;
    QString m_currentNetMaskPending;
    QString m_currentNetPortPending;
    qint64 m_currentDHCP = 0;
    qint64 m_currentDHCPPending = 0;
    qint64 m_currentWOL = 0;
    qint64 m_currentWOLPending = 0;
    QPointer<PFcc> cc_PF;
    QString m_currentPF1;
    QString m_currentPF2;
    QString m_currentPF1Pending;
    QString m_currentPF2Pending;
    // What each key's area showed of the key as read: the part of its text
    // the user leaves as shown keeps the amplifier's bytes.
    std::array<QString, 2> m_pfShown;
    QPointer<ABcc> cc_AB;
    cfgedit::BandArray m_currentATUSettingsPerBin;
    cfgedit::BandArray m_currentATUSettingsPerBinPending;

    // What the program last put into each threshold field (by kind 0 to
    // 3) and the values as edited at that moment: Return or leaving a
    // field whose text is still this is no edit, and typing back to it
    // undoes the edit.
    struct ShownThreshold {
        QString text;
        cfgedit::BandArray pending;
    };
    std::array<ShownThreshold, 4> m_thresholdShown;

    // --- Control accessors (nullptr for a control not built) ---
    QPushButton* SaveButton() const { return Get<QPushButton>("SaveButton"); }
    QPushButton* CancelButton() const { return Get<QPushButton>("CancelButton"); }
    QPushButton* ApplyButton() const { return Get<QPushButton>("ApplyButton"); }
    QPushButton* HelpButton() const { return Get<QPushButton>("HelpButton"); }
    QLabel* StatusLabel() const { return Get<QLabel>("StatusLabel"); }
    platform::TabPanel* BasePanel() const { return Get<platform::TabPanel>("BasePanel"); }
    platform::TabPanel* TabPanel1() const { return Get<platform::TabPanel>("TabPanel1"); }
    QGroupBox* BandAntennaGroup() const { return Get<QGroupBox>("BandAntennaGroup"); }
    platform::RadioButton* AntennaBandButton(qint64 index) const { return Get<platform::RadioButton>("AntennaBandButton", index); }
    QGroupBox* EnabledAntennaGroup() const { return Get<QGroupBox>("EnabledAntennaGroup"); }
    platform::CheckBox* AntEnabled(qint64 index) const { return Get<platform::CheckBox>("AntEnabled", index); }
    QGroupBox* PreferredAntennaGroup() const { return Get<QGroupBox>("PreferredAntennaGroup"); }
    platform::RadioButton* AntPreferred(qint64 index) const { return Get<platform::RadioButton>("AntPreferred", index); }
    QGroupBox* BandThresholdGroup() const { return Get<QGroupBox>("BandThresholdGroup"); }
    platform::RadioButton* ThresholdsBandButton(qint64 index) const { return Get<platform::RadioButton>("ThresholdsBandButton", index); }
    QGroupBox* ThresholdsGroup() const { return Get<QGroupBox>("ThresholdsGroup"); }
    QLabel* RetuneLabel() const { return Get<QLabel>("RetuneLabel"); }
    platform::TextField* BypassThreshold() const { return Get<platform::TextField>("BypassThreshold"); }
    QLabel* BypassLabel() const { return Get<QLabel>("BypassLabel"); }
    platform::TextField* StopSearchThreshold() const { return Get<platform::TextField>("StopSearchThreshold"); }
    QLabel* StopSearchLabel() const { return Get<QLabel>("StopSearchLabel"); }
    platform::TextField* RetuneThreshold() const { return Get<platform::TextField>("RetuneThreshold"); }
    QLabel* NoMatchLabel() const { return Get<QLabel>("NoMatchLabel"); }
    platform::TextField* NoMatchThreshold() const { return Get<platform::TextField>("NoMatchThreshold"); }
    platform::UpDownArrows* RetuneUD() const { return Get<platform::UpDownArrows>("RetuneUD"); }
    platform::UpDownArrows* BypassUD() const { return Get<platform::UpDownArrows>("BypassUD"); }
    platform::UpDownArrows* StopSearchUD() const { return Get<platform::UpDownArrows>("StopSearchUD"); }
    platform::UpDownArrows* NoMatchUD() const { return Get<platform::UpDownArrows>("NoMatchUD"); }
    QGroupBox* ATUModeSwitchGroup() const { return Get<QGroupBox>("ATUModeSwitchGroup"); }
    platform::RadioButton* ATUModeSwitch(qint64 index) const { return Get<platform::RadioButton>("ATUModeSwitch", index); }
    QLabel* ThresholdsLabel() const { return Get<QLabel>("ThresholdsLabel"); }
    QLabel* Antennaslabel() const { return Get<QLabel>("Antennaslabel"); }
    QLabel* HiSWRRetuneLabel() const { return Get<QLabel>("HiSWRRetuneLabel"); }
    QGroupBox* BandRetuneGroup() const { return Get<QGroupBox>("BandRetuneGroup"); }
    platform::CheckBox* RetuneBand(qint64 index) const { return Get<platform::CheckBox>("RetuneBand", index); }
    QLabel* ModeSwitchLabel() const { return Get<QLabel>("ModeSwitchLabel"); }
    platform::TabPanel* TabPanel2() const { return Get<platform::TabPanel>("TabPanel2"); }
    QLabel* BannerLabel3() const { return Get<QLabel>("BannerLabel3"); }
    QLabel* BannerLabel4() const { return Get<QLabel>("BannerLabel4"); }
    platform::TextField* BannerLine1() const { return Get<platform::TextField>("BannerLine1"); }
    platform::TextField* BannerLine2() const { return Get<platform::TextField>("BannerLine2"); }
    QLabel* ATUKeyLabel() const { return Get<QLabel>("ATUKeyLabel"); }
    QGroupBox* ATUKeyGroup() const { return Get<QGroupBox>("ATUKeyGroup"); }
    platform::RadioButton* ATUXcvrKey(qint64 index) const { return Get<platform::RadioButton>("ATUXcvrKey", index); }
    platform::TextField* IPField() const { return Get<platform::TextField>("IPField"); }
    platform::TextField* SubNetField() const { return Get<platform::TextField>("SubNetField"); }
    platform::TextField* GatewayField() const { return Get<platform::TextField>("GatewayField"); }
    platform::TextField* MACField() const { return Get<platform::TextField>("MACField"); }
    QLabel* IPLabel() const { return Get<QLabel>("IPLabel"); }
    QLabel* SubnetLabel() const { return Get<QLabel>("SubnetLabel"); }
    QLabel* GatewayLabel() const { return Get<QLabel>("GatewayLabel"); }
    QLabel* MACLabel() const { return Get<QLabel>("MACLabel"); }
    QLabel* InvalidIPLabel() const { return Get<QLabel>("InvalidIPLabel"); }
    QLabel* InvalidMaskLabel() const { return Get<QLabel>("InvalidMaskLabel"); }
    QLabel* InvalidGatewayLabel() const { return Get<QLabel>("InvalidGatewayLabel"); }
    QLabel* IPLabel1() const { return Get<QLabel>("IPLabel1"); }
    QLabel* InvalidPortLabel() const { return Get<QLabel>("InvalidPortLabel"); }
    platform::TextField* PortNumField() const { return Get<platform::TextField>("PortNumField"); }
    platform::CheckBox* DHCP() const { return Get<platform::CheckBox>("DHCP"); }
    platform::CheckBox* WOL() const { return Get<platform::CheckBox>("WOL"); }

    // --- Settings model ---
    bool QueryAntennaEnable();
    bool QueryThresholds(quint8 kind);
    bool isDirty() const;
    void ApplyChanges();
    // The settings the last apply wrote, each read back by its query as the
    // value sent: what the amplifier's answer confirmed, in the apply's order.
    QList<cfgedit::Setting> m_writtenLast;
    bool WriteAntennaEnable();
    bool WriteThresholds(quint8 kind);
    bool QueryAntennaPreferred();
    bool WriteAntennaPreferred();
    bool WriteHiSwrRetune();
    bool QueryHiSwrRetune();
    bool QueryAtuModeSwitch();
    bool WriteAtuModeSwitch();
    bool QueryXcvrKey();
    bool WriteAtuXcvrKey();
    bool QueryBanner();
    bool WriteBanner();
    // One exchange (devlink::Ask): flush, write `cmd`, then look at the
    // input up to tries + 1 times, 10 ms of event loop apart, until the
    // answer to it has come (devlink::AnswerTo: the reply in the form of
    // the command's word, its value read whole, late replies set aside) or
    // the link closes; how it ended.
    devlink::Waited sendCommandResponse(const QString& cmd, int tries);
    bool QueryNetIP();
    bool QueryNetPort();
    bool QueryNetMask();
    bool QueryNetGateway();
    bool QueryNetMAC();
    bool WriteNetIP();
    bool WriteNetPort();
    bool WriteNetMask();
    bool WriteNetGateway();
    bool QueryDHCP();
    bool QueryWOL();
    bool WriteDHCP();
    bool QueryPF1();
    bool QueryPF2();
    bool WritePF1();
    bool WritePF2();
    bool QueryATUSettingsPerBin();
    bool WriteATUSettingsPerBin();

    // Sets the Apply button from isDirty (the rule every edit follows).
    void UpdateApply();

public slots:
    void SaveButton_Action(QPushButton* button);
    void CancelButton_Action(QPushButton* button);
    void ApplyButton_Action(QPushButton* button);
    void HelpButton_Action(QPushButton* button);
    void BasePanel_Change(platform::TabPanel* panel);
    void TabPanel1_Change(platform::TabPanel* panel);
    void AntennaBandButton_Action(platform::RadioButton* button);
    void AntEnabled_Action(platform::CheckBox* box);
    void AntPreferred_Action(platform::RadioButton* button);
    void ThresholdsBandButton_Action(platform::RadioButton* button);
    void BypassThreshold_LostFocus(platform::TextField* field);
    bool BypassThreshold_KeyDown(platform::TextField* field, const QString& key);
    void BypassThreshold_TextChange(platform::TextField* field);
    void StopSearchThreshold_TextChange(platform::TextField* field);
    void RetuneThreshold_TextChange(platform::TextField* field);
    void NoMatchThreshold_TextChange(platform::TextField* field);
    void RetuneUD_Down(platform::UpDownArrows* arrows);
    void RetuneUD_Up(platform::UpDownArrows* arrows);
    void BypassUD_Down(platform::UpDownArrows* arrows);
    void BypassUD_Up(platform::UpDownArrows* arrows);
    void StopSearchUD_Down(platform::UpDownArrows* arrows);
    void StopSearchUD_Up(platform::UpDownArrows* arrows);
    void NoMatchUD_Down(platform::UpDownArrows* arrows);
    void NoMatchUD_Up(platform::UpDownArrows* arrows);
    void ATUModeSwitch_Action(platform::RadioButton* button);
    void RetuneBand_Action(platform::CheckBox* box);
    void BannerLine1_TextChange(platform::TextField* field);
    void BannerLine2_TextChange(platform::TextField* field);
    void ATUXcvrKey_Action(platform::RadioButton* button);
    void IPField_TextChange(platform::TextField* field);
    void IPField_LostFocus(platform::TextField* field);
    bool IPField_KeyDown(platform::TextField* field, const QString& key);
    void SubNetField_TextChange(platform::TextField* field);
    void SubNetField_LostFocus(platform::TextField* field);
    bool SubNetField_KeyDown(platform::TextField* field, const QString& key);
    void GatewayField_TextChange(platform::TextField* field);
    void GatewayField_LostFocus(platform::TextField* field);
    bool GatewayField_KeyDown(platform::TextField* field, const QString& key);
    void PortNumField_TextChange(platform::TextField* field);
    void PortNumField_LostFocus(platform::TextField* field);
    bool PortNumField_KeyDown(platform::TextField* field, const QString& key);
    void DHCP_Action(platform::CheckBox* box);
    void WOL_Action(platform::CheckBox* box);
    void Event_Open();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend struct EditConfigAccess;

    template <class T>
    T* Get(const char* name, qint64 index = platform::kNoIndex) const
    {
        return Builder().Get<T>(QLatin1String(name), static_cast<int>(index));
    }

    // Window building: the rows of each chunk, in the creation order.
    void CreateControls();
    bool _CreateControls0();
    bool _CreateControls1();
    bool _CreateControls2();
    bool _CreateControls3();

    // Open sequence steps.
    void CreatePanes();
    void RunOpenChain();
    void DisableUnread();
    // The controls of a setting's own rows, and whether any of them is shown.
    QList<QWidget*> ControlsOf(cfgedit::Setting s) const;
    bool Shown(cfgedit::Setting s) const;
    // Says once which settings were not read and so are disabled.
    void TellUnread();
    // When the link closed under an exchange of this sequence: the loss
    // concluded, and why, for the message; "" otherwise.
    QString ClosedLinkConcluded();

    // The exchange rule: the command sent up to four times until a reply
    // that reads whole, of at least `minLength` characters, answers it;
    // the last answer. A link that closed under an attempt ends the rule
    // there (m_linkClosed).
    devlink::Answer Exchange(const QString& cmd, int minLength);
    // A query's exchange: its reply, or empty. Empty after the device state
    // was refreshed (no answer: the query then returns False), or when the
    // amplifier answered but never readably (m_answeredUnreadably: the
    // query returns True with its setting unread).
    QString QueryReply(const QString& cmd, int minLength = 1);
    // A write's exchange: the set command `prefix` + `value`, and the
    // query `prefix` in the same write. True when the query's answer holds
    // the value sent (cfgedit::SameSettingValue); False when it holds
    // another (the amplifier did not take it) or when no readable answer
    // came, with its failure message kept for the apply to show.
    bool WriteReply(const QString& prefix, const QString& value, const QString& failure);

    void MarkRead(cfgedit::Setting s) { m_read.set(static_cast<size_t>(s)); }
    bool Exists(cfgedit::Setting s) const;
    // OK and Apply: write the changes with the window held busy.
    // False, with nothing written, when an edited value must not be sent
    // (cfgedit/EditChecks.h).
    bool RunApply(const QString& status);
    void SetBusy(bool busy);

    // Return or leaving a threshold field rewrites and stores its value.
    void WireThresholdFields();
    // Network page: one query, write, text change and focus loss serve
    // the address, port, mask and gateway.
    bool QueryNetText(cfgedit::NetField field);
    bool WriteNetText(cfgedit::NetField field);
    void NetTextChanged(cfgedit::NetField field);
    void NetFieldLeft(cfgedit::NetField field);
    QString NetEdited(cfgedit::NetField field) const;
    // Function keys: key 1 or 2.
    bool QueryPF(int key);
    bool WritePF(int key);
    // True when `s` is a function key the user emptied while the amplifier
    // holds commands for it: its set command with no commands would be the
    // key's query, so the amplifier has no way to clear it. The key's value
    // as edited and its text area go back to the commands it keeps.
    bool KeyClearRefused(cfgedit::Setting s);

    // What each banner line last held that the amplifier can take: a
    // refused edit puts it back.
    std::array<QString, 2> m_bannerShown;
    // Each banner line as the amplifier holds it, and as its field showed it
    // when read: a line the user leaves as shown goes back whole, byte for
    // byte, even where the field cut it.
    std::array<QString, 2> m_bannerRead;
    std::array<QString, 2> m_bannerReadShown;
    // The banner as the amplifier holds it, all its lines.
    cfgedit::BannerLines m_bannerHeld;
    QString BannerEdited() const;

    // Antenna page helpers.
    void ShowAntennaSummary(const QString& enable, const QString& preferred);
    int SelectedAntennaBand() const;

    double m_firmware = 0;
    std::bitset<static_cast<size_t>(cfgedit::Setting::Count)> m_read;
    bool m_busy = false;
    QString m_buildError;
    // The query at which the open chain stopped without an answer.
    cfgedit::Setting m_unansweredFrom = cfgedit::Setting::Count;
    // The last query was answered on every attempt with a reply that did
    // not read whole.
    bool m_answeredUnreadably = false;
    // How the last write ended: taken, answered with a value other than
    // the one sent, or without a readable answer (m_writeFailure names the
    // write).
    enum class WriteEnd { Written, NotTaken, Unanswered };
    WriteEnd m_writeEnd = WriteEnd::Written;
    QString m_writeFailure;
    // The link closed under an exchange of the open chain or the apply
    // under way: nothing more of it is sent.
    bool m_linkClosed = false;
};

namespace cfgedit {

// A field that keeps its setting as the amplifier holds it because it
// cannot carry it whole: read-only, drawn on its page's colour as a field
// that takes no typing, and saying `why` (tool tip, screen reader). An
// empty `why` makes it an ordinary editable field.
template <class Field>
void ShowKeptAsHeld(Field* field, const QString& why)
{
    field->setReadOnly(!why.isEmpty());
    QPalette palette = field->parentWidget()->palette();
    if (!why.isEmpty())
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    field->setPalette(palette);
    field->setToolTip(why);
    field->setAccessibleDescription(why);
}

} // namespace cfgedit

// The editor's layout rows of each page, in creation order (EditConfig
// Layout.cpp puts them together into the window's four chunks).
namespace cfgedit::rows {
std::vector<platform::ControlRow> Frame();            // SaveButton ... TabPanel1
std::vector<platform::ControlRow> AntennaPage();      // BandAntennaGroup ... AntPreferred 2
platform::ControlRow Antennaslabel();
std::vector<platform::ControlRow> ThresholdsHead();   // BandThresholdGroup, band buttons 0, 1
std::vector<platform::ControlRow> ThresholdsBody();   // band buttons 2 ... NoMatchUD
platform::ControlRow ThresholdsLabel();
std::vector<platform::ControlRow> ModeSwitchGroup();  // ATUModeSwitchGroup, ATUModeSwitch 0, 1
std::vector<platform::ControlRow> RetuneHead();       // HiSWRRetuneLabel, BandRetuneGroup
std::vector<platform::ControlRow> RetuneBands();      // RetuneBand 11 ... 0, ModeSwitchLabel
platform::ControlRow TabPanel2();
std::vector<platform::ControlRow> Page2Head();        // BannerLabel3 ... MACLabel
std::vector<platform::ControlRow> Page2Tail();        // InvalidIPLabel ... WOL
} // namespace cfgedit::rows
