// "ATU HiSWR Retune" ("^hsab") and "ATU Mode Switch" ("^aa"): not built
// yet. Until they are, their queries read nothing (the settings stay
// unread, so they are neither dirty nor written) and the pages are empty.

#include "cfgedit/EditConfig.h"

namespace cfgedit::rows {

std::vector<platform::ControlRow> ModeSwitchGroup()
{
    return {};
}

std::vector<platform::ControlRow> RetuneHead()
{
    return {};
}

std::vector<platform::ControlRow> RetuneBands()
{
    return {};
}

} // namespace cfgedit::rows

bool EditConfig::QueryHiSwrRetune()
{
    return true;
}

bool EditConfig::WriteHiSwrRetune()
{
    return true;
}

bool EditConfig::QueryAtuModeSwitch()
{
    return true;
}

bool EditConfig::WriteAtuModeSwitch()
{
    return true;
}

void EditConfig::ATUModeSwitch_Action(platform::RadioButton*) {}
void EditConfig::RetuneBand_Action(platform::CheckBox*) {}
