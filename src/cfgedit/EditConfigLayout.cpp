// The editor window's frame (buttons, status label, the three tab panels)
// and the one creation order of its controls, in four chunks. Each page
// gives its own rows (EditConfig*Page.cpp); the order in which the window
// creates them interleaves the pages, and it is fixed here alone.

#include "cfgedit/EditConfig.h"
#include "platform/ScreenReader.h"

namespace cfgedit::rows {

using platform::ControlRow;

std::vector<ControlRow> Frame()
{
    const auto button = [](const char* name, int left, int tab, const char* caption) {
        return ControlRow{.name = name, .kind = "PushButton", .left = left, .top = 410, .width = 60, .height = 20,
                          .locks = "R B", .tabIndex = tab, .text = caption, .props = {{"Enabled", false}},
                          .events = {"Action"}};
    };
    std::vector<ControlRow> frame = {
        button("SaveButton", 289, 1, "OK"),
        button("CancelButton", 361, 2, "Cancel"),
        button("ApplyButton", 433, 3, "Apply"),
        button("HelpButton", 505, 4, "Help"),
        // Below the content area: it is never seen, but the editor keeps
        // its text up to date.
        {.name = "StatusLabel", .kind = "Label", .left = 20, .top = 440, .width = 100, .height = 20, .locks = "L T",
         .tabIndex = 5},
        {.name = "BasePanel", .kind = "TabPanel", .left = 14, .top = 0, .width = 585, .height = 399,
         .locks = "L T R B", .tabIndex = 6, .text = "Page 1\rPage 2", .textSize = 12, .props = {{"SmallTabs", true}},
         .events = {"Change"}},
        {.name = "TabPanel1", .kind = "TabPanel", .parent = "BasePanel", .left = 14, .top = 26, .width = 585,
         .height = 372, .locks = "L T R B", .tabIndex = 0, .panel = 1,
         .text = "Antenna Enable/Prefer\rATU SWR Thresholds\rATU HiSWR Retune\rATU Mode Switch", .textSize = 12,
         .props = {{"SmallTabs", true}}, .events = {"Change"}},
    };
    frame[1].props.push_back({"Cancel", true});
    return frame;
}

ControlRow TabPanel2()
{
    return {.name = "TabPanel2", .kind = "TabPanel", .parent = "BasePanel", .left = 14, .top = 25, .width = 585,
            .height = 374, .locks = "L T", .tabIndex = 0, .panel = 2, .text = "ATU XCVR Key\rNetwork\rBanner",
            .textSize = 12, .props = {{"SmallTabs", true}}};
}

} // namespace cfgedit::rows

namespace {

void Append(std::vector<platform::ControlRow>& to, std::vector<platform::ControlRow> rows)
{
    to.insert(to.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

} // namespace

void EditConfig::CreateControls()
{
    // A chunk runs only when the one before it was built whole.
    (void)(_CreateControls0() && _CreateControls1() && _CreateControls2() && _CreateControls3());
}

bool EditConfig::_CreateControls0()
{
    namespace rows = cfgedit::rows;
    std::vector<platform::ControlRow> chunk = rows::Frame();
    Append(chunk, rows::AntennaPage());
    Append(chunk, rows::ThresholdsHead());
    BuildControls(chunk);
    m_buildError = Builder().Error();
    return m_buildError.isEmpty();
}

bool EditConfig::_CreateControls1()
{
    namespace rows = cfgedit::rows;
    std::vector<platform::ControlRow> chunk = rows::ThresholdsBody();
    Append(chunk, rows::ModeSwitchGroup());
    chunk.push_back(rows::ThresholdsLabel());
    chunk.push_back(rows::Antennaslabel());
    Append(chunk, rows::RetuneHead());
    BuildControls(chunk);
    m_buildError = Builder().Error();
    return m_buildError.isEmpty();
}

bool EditConfig::_CreateControls2()
{
    namespace rows = cfgedit::rows;
    std::vector<platform::ControlRow> chunk = rows::RetuneBands();
    chunk.push_back(rows::TabPanel2());
    Append(chunk, rows::Page2Head());
    BuildControls(chunk);
    m_buildError = Builder().Error();
    return m_buildError.isEmpty();
}

bool EditConfig::_CreateControls3()
{
    BuildControls(cfgedit::rows::Page2Tail());
    m_buildError = Builder().Error();
    // The banner's lines stand under its caption and the hint of their
    // length: each line is named for what it is.
    static const std::vector<platform::NamedBy> lines = {
        {"BannerLine1", "", "Power-on Banner line 1"},
        {"BannerLine2", "", "Power-on Banner line 2"},
    };
    if (m_buildError.isEmpty() && !platform::NameControls(Builder(), lines).isEmpty())
        m_buildError = QStringLiteral("no banner lines to name");
    // The two captions above the lines lead to them by their Alt letters,
    // the caption to the first, its hint ("2 Lines…") to the second.
    if (m_buildError.isEmpty()) {
        BannerLabel3()->setBuddy(BannerLine1());
        BannerLabel4()->setBuddy(BannerLine2());
    }
    return m_buildError.isEmpty();
}
