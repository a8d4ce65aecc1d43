// "ATU SWR Thresholds": the four SWR thresholds of every band ("^st" + a
// letter + "ab"), typed or stepped by 0.1 for one band or for all.

#include "cfgedit/EditConfig.h"

namespace cfgedit::rows {

using platform::ControlRow;

std::vector<ControlRow> BandButtonsHead(const char* name, const char* group, int panel, int leftColumn);
std::vector<ControlRow> BandButtonsTail(const char* name, const char* group, int panel, int leftColumn);

std::vector<ControlRow> ThresholdsHead()
{
    std::vector<ControlRow> rows = {
        {.name = "BandThresholdGroup", .kind = "GroupBox", .parent = "TabPanel1", .left = 118, .top = 126,
         .width = 145, .height = 217, .locks = "L T", .tabIndex = 0, .panel = 2, .text = "Band"},
    };
    for (ControlRow& row : BandButtonsHead("ThresholdsBandButton", "BandThresholdGroup", 2, 132))
        rows.push_back(row);
    return rows;
}

std::vector<ControlRow> ThresholdsBody()
{
    std::vector<ControlRow> rows = BandButtonsTail("ThresholdsBandButton", "BandThresholdGroup", 2, 132);
    const auto label = [](const char* name, int left, int top, int width, int tab, const char* text) {
        return ControlRow{.name = name, .kind = "Label", .parent = "ThresholdsGroup", .left = left, .top = top,
                          .width = width, .height = 20, .locks = "L T", .tabIndex = tab, .panel = 2, .text = text,
                          .textSize = 13};
    };
    const auto field = [](const char* name, int top, int tab) {
        return ControlRow{.name = name, .kind = "TextField", .parent = "ThresholdsGroup", .left = 399, .top = top,
                          .width = 67, .height = 22, .locks = "L T", .tabIndex = tab, .panel = 2, .text = "0",
                          .props = {{"Alignment", 3}, {"AutoDeactivate", false}}, .events = {"TextChange"}};
    };
    const auto arrows = [](const char* name, int top, int tab) {
        return ControlRow{.name = name, .kind = "UpDownArrows", .parent = "ThresholdsGroup", .left = 466, .top = top,
                          .width = 13, .height = 23, .locks = "L T", .tabIndex = tab, .panel = 2,
                          .props = {{"AcceptFocus", false}}, .events = {"Down", "Up"}};
    };
    ControlRow bypass = field("BypassThreshold", 203, 2);
    bypass.events = {"LostFocus", "KeyDown", "TextChange"};
    ControlRow noMatch = field("NoMatchThreshold", 303, 7);
    noMatch.props = {{"Alignment", 3}};
    ControlRow noMatchLabel = label("NoMatchLabel", 317, 304, 67, 6, "No Match");
    noMatchLabel.props = {{"Transparent", true}};
    const std::vector<ControlRow> group = {
        {.name = "ThresholdsGroup", .kind = "GroupBox", .parent = "TabPanel1", .left = 297, .top = 126, .width = 198,
         .height = 217, .locks = "L T", .tabIndex = 1, .panel = 2, .text = "ATU SWR Thresholds"},
        label("RetuneLabel", 320, 153, 49, 0, "Retune"),
        bypass,
        label("BypassLabel", 317, 203, 58, 3, "Bypass"),
        field("StopSearchThreshold", 253, 4),
        label("StopSearchLabel", 317, 253, 85, 5, "Stop Search"),
        field("RetuneThreshold", 153, 1),
        noMatchLabel,
        noMatch,
        arrows("RetuneUD", 152, 8),
        arrows("BypassUD", 202, 9),
        arrows("StopSearchUD", 252, 10),
        arrows("NoMatchUD", 302, 11),
    };
    rows.insert(rows.end(), group.begin(), group.end());
    return rows;
}

ControlRow ThresholdsLabel()
{
    return {.name = "ThresholdsLabel", .kind = "Label", .parent = "TabPanel1", .left = 141, .top = 75, .width = 331,
            .height = 20, .locks = "L T", .tabIndex = 3, .panel = 2,
            .text = "Choose Band, then SWR thresholds for that band", .textSize = 13,
            .props = {{"TextAlign", 1}, {"Transparent", true}}};
}

} // namespace cfgedit::rows

bool EditConfig::QueryThresholds(quint8)
{
    return true;
}

bool EditConfig::WriteThresholds(quint8)
{
    return true;
}

void EditConfig::ThresholdsBandButton_Action(platform::RadioButton*) {}
void EditConfig::BypassThreshold_LostFocus(platform::TextField*) {}
bool EditConfig::BypassThreshold_KeyDown(platform::TextField*, const QString&)
{
    return false;
}
void EditConfig::BypassThreshold_TextChange(platform::TextField*) {}
void EditConfig::StopSearchThreshold_TextChange(platform::TextField*) {}
void EditConfig::RetuneThreshold_TextChange(platform::TextField*) {}
void EditConfig::NoMatchThreshold_TextChange(platform::TextField*) {}
void EditConfig::RetuneUD_Down(platform::UpDownArrows*) {}
void EditConfig::RetuneUD_Up(platform::UpDownArrows*) {}
void EditConfig::BypassUD_Down(platform::UpDownArrows*) {}
void EditConfig::BypassUD_Up(platform::UpDownArrows*) {}
void EditConfig::StopSearchUD_Down(platform::UpDownArrows*) {}
void EditConfig::StopSearchUD_Up(platform::UpDownArrows*) {}
void EditConfig::NoMatchUD_Down(platform::UpDownArrows*) {}
void EditConfig::NoMatchUD_Up(platform::UpDownArrows*) {}
