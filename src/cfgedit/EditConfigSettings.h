#pragma once
// The editor's settings as one table: for each, the firmware it needs, its
// query and write, how its pair is compared and committed, and the
// controls that stay disabled while it is unread. The open chain and the
// apply order are the two lists below; nothing else orders settings.
//
// A new setting plugs in here: its row in Ops() (EditConfigSettings.cpp),
// its place in kOpenChain and kApplyOrder, and its query and write on
// EditConfig (which call MarkRead on a good reading).

#include "cfgedit/EditConfig.h"

#include <QStringList>

#include <array>

namespace cfgedit {

struct SettingOps {
    Setting id;
    const char* name;                    // for logs and benchmarks
    double fromFirmware;                 // 100 x major + minor; 0: every version
    bool (*query)(EditConfig&);
    bool (*write)(EditConfig&);          // nullptr: never written
    bool (*differs)(const EditConfig&);  // nullptr: nothing to compare
    void (*commit)(EditConfig&);         // nullptr: nothing to commit
    QStringList controls;                // disabled while the setting is unread
};

const SettingOps& Ops(Setting s);

// The setting as the user knows it from the editor's pages, for messages.
QString Caption(Setting s);
// The captions of `settings`, joined by ", ".
QString Captions(const QList<Setting>& settings);

// The open sequence's queries, in order; the first that fails ends it.
inline constexpr std::array kOpenChain = {
    Setting::AntEnable,        Setting::AntPreferred, Setting::HiSwrRetune,     Setting::AtuModeSwitch,
    Setting::XcvrKey,          Setting::Banner,       Setting::BypassThreshold, Setting::NoMatchThreshold,
    Setting::RetuneThreshold,  Setting::StopThreshold, Setting::NetIP,          Setting::NetPort,
    Setting::NetMask,          Setting::NetGateway,   Setting::NetMAC,          Setting::DHCP,
    Setting::WOL,              Setting::PF1,          Setting::PF2,             Setting::ATUSettingsPerBin,
};

// The apply's writes, in order; the first that fails ends the apply
// before anything is committed.
inline constexpr std::array kApplyOrder = {
    Setting::PF1,           Setting::PF2,           Setting::ATUSettingsPerBin, Setting::DHCP,
    Setting::NetPort,       Setting::NetIP,         Setting::NetMask,           Setting::NetGateway,
    Setting::AntEnable,     Setting::AntPreferred,  Setting::HiSwrRetune,       Setting::AtuModeSwitch,
    Setting::XcvrKey,       Setting::Banner,        Setting::BypassThreshold,   Setting::NoMatchThreshold,
    Setting::RetuneThreshold, Setting::StopThreshold,
};

// Text pairs compare without regard to letter case.
bool TextDiffers(const QString& current, const QString& pending);
bool ArrayDiffers(const BandArray& current, const BandArray& pending);

} // namespace cfgedit
