/*
 * Ties each editor setting to the functions that handle it, so that code working through settings
 * needs only a Setting value. A query or write runs on the EditConfig passed in, the comparison
 * tells whether its pending value departs from the current one, and the commit copies pending over
 * current. Rows and captions are both found by the enumerator's number, so the two lists must keep
 * the same order as the enum. That order has no bearing on when a setting is queried or written.
 */
#include "cfgedit/EditConfigSettings.h"

namespace cfgedit {

bool TextDiffers(const QString& current, const QString& pending)
{
    // Only letter case is forgiven: "abc" against "ABC" is no change, but "5" against "05" is one,
    // since the texts are not read as numbers.
    return current.compare(pending, Qt::CaseInsensitive) != 0;
}

// Bands are compared as text through TextDiffers, so "020" against "20" counts as a difference
// although both are twenty tenths.
bool ArrayDiffers(const BandArray& current, const BandArray& pending)
{
    // One differing band settles the answer, because a commit replaces the whole array and needs
    // no list of changed bands.
    for (int band = 0; band < kBands; ++band)
        if (TextDiffers(current[band], pending[band]))
            return true;
    return false;
}

namespace {

using E = EditConfig;

// A text pair: compared without regard to case, committed by copying.
#define VLA_TEXT_PAIR(current)                                                        \
    [](const E& e) { return TextDiffers(e.current, e.current##Pending); },            \
        [](E& e) { e.current = e.current##Pending; }

// Expands to two initialisers, differs and then commit, in the order SettingOps declares them. The
// lambdas must stay without captures, or they no longer convert to the plain function pointers of
// the struct.
#define VLA_ARRAY_PAIR(current, pending)                                              \
    [](const E& e) { return ArrayDiffers(e.current, e.pending); }, [](E& e) { e.current = e.pending; }

const std::array<SettingOps, static_cast<size_t>(Setting::Count)>& Table()
{
    // A row's place is its key, since lookup does not consult the id. A row too many fails to
    // compile, but a missing one leaves an empty last row with null functions. The number given to
    // QueryThresholds and WriteThresholds must fit the row: kind 2 gives the letter "b", hence
    // "stbab" and the Bypass arrays.
    static const std::array<SettingOps, static_cast<size_t>(Setting::Count)> table = {{
        {Setting::AntEnable, "aeab", 0, [](E& e) { return e.QueryAntennaEnable(); },
         [](E& e) { return e.WriteAntennaEnable(); }, VLA_TEXT_PAIR(m_currentAntEnable), {"AntEnabled"}},
        {Setting::AntPreferred, "apab", 0, [](E& e) { return e.QueryAntennaPreferred(); },
         [](E& e) { return e.WriteAntennaPreferred(); }, VLA_TEXT_PAIR(m_currentAntPreferred), {"AntPreferred"}},
        {Setting::HiSwrRetune, "hsab", 0, [](E& e) { return e.QueryHiSwrRetune(); },
         [](E& e) { return e.WriteHiSwrRetune(); }, VLA_TEXT_PAIR(m_currentHiSwrRetune), {"RetuneBand"}},
        {Setting::AtuModeSwitch, "aa", 0, [](E& e) { return e.QueryAtuModeSwitch(); },
         [](E& e) { return e.WriteAtuModeSwitch(); }, VLA_TEXT_PAIR(m_currentAtuModeSwitch), {"ATUModeSwitch"}},
        {Setting::XcvrKey, "xk", 0, [](E& e) { return e.QueryXcvrKey(); }, [](E& e) { return e.WriteAtuXcvrKey(); },
         VLA_TEXT_PAIR(m_currentXcvrKey), {"ATUXcvrKey"}},
        // The banner counts as changed on any difference, letter case too.
        {Setting::Banner, "bt", 0, [](E& e) { return e.QueryBanner(); }, [](E& e) { return e.WriteBanner(); },
         [](const E& e) { return e.m_currentBanner != e.m_currentBannerPending; },
         [](E& e) { e.m_currentBanner = e.m_currentBannerPending; }, {"BannerLine1", "BannerLine2"}},
        {Setting::BypassThreshold, "stbab", 0, [](E& e) { return e.QueryThresholds(2); },
         [](E& e) { return e.WriteThresholds(2); }, VLA_ARRAY_PAIR(m_BypassThreshold, m_BypassThresholdPending),
         {"BypassThreshold", "BypassUD"}},
        {Setting::NoMatchThreshold, "stnab", 0, [](E& e) { return e.QueryThresholds(3); },
         [](E& e) { return e.WriteThresholds(3); }, VLA_ARRAY_PAIR(m_NoMatchThreshold, m_NoMatchThresholdPending),
         {"NoMatchThreshold", "NoMatchUD"}},
        {Setting::RetuneThreshold, "staab", 0, [](E& e) { return e.QueryThresholds(1); },
         [](E& e) { return e.WriteThresholds(1); }, VLA_ARRAY_PAIR(m_RetuneThreshold, m_RetuneThresholdPending),
         {"RetuneThreshold", "RetuneUD"}},
        {Setting::StopThreshold, "stsab", 0, [](E& e) { return e.QueryThresholds(0); },
         [](E& e) { return e.WriteThresholds(0); }, VLA_ARRAY_PAIR(m_StopThreshold, m_StopThresholdPending),
         {"StopSearchThreshold", "StopSearchUD"}},
        {Setting::NetIP, "ip", 0, [](E& e) { return e.QueryNetIP(); }, [](E& e) { return e.WriteNetIP(); },
         VLA_TEXT_PAIR(m_currentNetIP), {"IPField"}},
        {Setting::NetPort, "cp", 0, [](E& e) { return e.QueryNetPort(); }, [](E& e) { return e.WriteNetPort(); },
         VLA_TEXT_PAIR(m_currentNetPort), {"PortNumField"}},
        {Setting::NetMask, "nm", 0, [](E& e) { return e.QueryNetMask(); }, [](E& e) { return e.WriteNetMask(); },
         VLA_TEXT_PAIR(m_currentNetMask), {"SubNetField"}},
        {Setting::NetGateway, "gw", 0, [](E& e) { return e.QueryNetGateway(); },
         [](E& e) { return e.WriteNetGateway(); }, VLA_TEXT_PAIR(m_currentNetGateway), {"GatewayField"}},
        // Shown only: no pair.
        {Setting::NetMAC, "ma", 0, [](E& e) { return e.QueryNetMAC(); }, nullptr, nullptr, nullptr, {}},
        {Setting::DHCP, "dh", 0, [](E& e) { return e.QueryDHCP(); }, [](E& e) { return e.WriteDHCP(); },
         [](const E& e) { return e.m_currentDHCP != e.m_currentDHCPPending; },
         [](E& e) { e.m_currentDHCP = e.m_currentDHCPPending; }, {"DHCP"}},
        // Compared and committed, but the amplifier has no write for it.
        {Setting::WOL, "wl", 153, [](E& e) { return e.QueryWOL(); }, nullptr,
         [](const E& e) { return e.m_currentWOL != e.m_currentWOLPending; },
         [](E& e) { e.m_currentWOL = e.m_currentWOLPending; }, {"WOL"}},
        {Setting::PF1, "pf1", 153, [](E& e) { return e.QueryPF1(); }, [](E& e) { return e.WritePF1(); },
         VLA_TEXT_PAIR(m_currentPF1), {}},
        {Setting::PF2, "pf2", 153, [](E& e) { return e.QueryPF2(); }, [](E& e) { return e.WritePF2(); },
         VLA_TEXT_PAIR(m_currentPF2), {}},
        {Setting::ATUSettingsPerBin, "abab", 154, [](E& e) { return e.QueryATUSettingsPerBin(); },
         [](E& e) { return e.WriteATUSettingsPerBin(); },
         VLA_ARRAY_PAIR(m_currentATUSettingsPerBin, m_currentATUSettingsPerBinPending), {}},
    }};
    return table;
}

#undef VLA_TEXT_PAIR
#undef VLA_ARRAY_PAIR

} // namespace

// Pass a real setting, never Setting::Count, as the index is not checked. Test write, differs and
// commit for nullptr before calling them: NetMAC has none of the three, and WOL has no write. The
// reference stays good while the program runs.
const SettingOps& Ops(Setting s)
{
    return Table()[static_cast<size_t>(s)];
}

QString Caption(Setting s)
{
    // Matched to settings by position alone, with no id to show a slip. Banner is the sixth row of
    // the table, index 5, and so is its caption. Insert a new caption at the same place as its
    // row.
    static const std::array<const char*, static_cast<size_t>(Setting::Count)> captions = {
        "Antenna Enable",       "Preferred Antenna",  "HiSWR Retune",      "ATU Mode Switch",
        "ATU XCVR Key",         "Banner",             "Bypass Threshold",  "No Match Threshold",
        "Retune Threshold",     "Stop Search Threshold", "IP Address",     "Port",
        "Subnet Mask",          "Default Gateway",    "MAC Address",       "DHCP",
        "Wake On LAN",          "PF1 Key",            "PF2 Key",           "ATU Settings/Bin",
    };
    // Each byte is read as one Latin-1 character, so a caption with characters outside that set
    // would come out garbled.
    return QLatin1String(captions[static_cast<size_t>(s)]);
}

QString Captions(const QList<Setting>& settings)
{
    QStringList names;
    // The caller's order is kept and a setting listed twice is named twice.
    for (const Setting s : settings)
        names << Caption(s);
    // Separators go only between names: NetIP and NetPort give "IP Address, Port", a single
    // setting gives its bare caption, and an empty list gives an empty string.
    return names.join(QStringLiteral(", "));
}

} // namespace cfgedit
