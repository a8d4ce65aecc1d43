// "ATU XCVR Key" ("^xk"), "Network" ("^ip", "^cp", "^nm", "^gw", "^ma",
// "^dh", "^wl") and "Banner" ("^bt"): not built yet. Until they are, their
// queries read nothing (the settings stay unread, so they are neither
// dirty nor written) and the pages are empty.

#include "cfgedit/EditConfig.h"

namespace cfgedit::rows {

std::vector<platform::ControlRow> Page2Head()
{
    return {};
}

std::vector<platform::ControlRow> Page2Tail()
{
    return {};
}

} // namespace cfgedit::rows

bool EditConfig::QueryXcvrKey()
{
    return true;
}

bool EditConfig::WriteAtuXcvrKey()
{
    return true;
}

bool EditConfig::QueryBanner()
{
    return true;
}

bool EditConfig::WriteBanner()
{
    return true;
}

bool EditConfig::QueryNetIP()
{
    return true;
}

bool EditConfig::QueryNetPort()
{
    return true;
}

bool EditConfig::QueryNetMask()
{
    return true;
}

bool EditConfig::QueryNetGateway()
{
    return true;
}

bool EditConfig::QueryNetMAC()
{
    return true;
}

bool EditConfig::WriteNetIP()
{
    return true;
}

bool EditConfig::WriteNetPort()
{
    return true;
}

bool EditConfig::WriteNetMask()
{
    return true;
}

bool EditConfig::WriteNetGateway()
{
    return true;
}

bool EditConfig::QueryDHCP()
{
    return true;
}

bool EditConfig::QueryWOL()
{
    return true;
}

bool EditConfig::WriteDHCP()
{
    return true;
}

void EditConfig::BannerLine1_TextChange(platform::TextField*) {}
void EditConfig::BannerLine2_TextChange(platform::TextField*) {}
void EditConfig::ATUXcvrKey_Action(platform::RadioButton*) {}
void EditConfig::IPField_TextChange(platform::TextField*) {}
void EditConfig::IPField_LostFocus(platform::TextField*) {}
bool EditConfig::IPField_KeyDown(platform::TextField*, const QString&)
{
    return false;
}
void EditConfig::SubNetField_TextChange(platform::TextField*) {}
void EditConfig::SubNetField_LostFocus(platform::TextField*) {}
bool EditConfig::SubNetField_KeyDown(platform::TextField*, const QString&)
{
    return false;
}
void EditConfig::GatewayField_TextChange(platform::TextField*) {}
void EditConfig::GatewayField_LostFocus(platform::TextField*) {}
bool EditConfig::GatewayField_KeyDown(platform::TextField*, const QString&)
{
    return false;
}
void EditConfig::PortNumField_TextChange(platform::TextField*) {}
void EditConfig::PortNumField_LostFocus(platform::TextField*) {}
bool EditConfig::PortNumField_KeyDown(platform::TextField*, const QString&)
{
    return false;
}
void EditConfig::DHCP_Action(platform::CheckBox*) {}
void EditConfig::WOL_Action(platform::CheckBox*) {}
