// The main window's stored layout: every control in creation order, in
// six building steps. Positions are window coordinates of the 600 x 540
// content area; Left and Top of a control inside a group box or canvas are
// window coordinates too.

#include "mainwindow/Window1.h"
#include "platform/ScreenReader.h"

using platform::ControlRow;
using platform::Rgb;

namespace {

// Builds the main window's controls from constant tables, one per building step. Each StepN()
// returns its rows, and the matching CreateControlsN() hands them to m_builder and passes back
// whether the build succeeded. Step 0 has to come first, because it makes TabPanel1, the parent of
// rows in every later table. The last step also gives controls their screen reader names, which
// needs controls from the earlier steps to exist. Names tie it all together: parents, the naming
// table and the window's handlers, such as GetRevButton_Action, refer to a control by its row's
// name.
const std::vector<ControlRow>& Step0()
{
    // Rows use designated initialisers, which C++ accepts only in the order the members are
    // declared; a member left out keeps its default. A row's parent stands before the row itself,
    // in the same table or an earlier one. The panel number counts from 1 along the captions in
    // TabPanel1's text, which carriage returns separate: 1 is Port, 2 Firmware, 3 Operate, 4
    // Configuration and 5 Command Tester. Moving a caption therefore means renumbering the rows of
    // the tabs it passes, and children of a group box carry the panel number too.
    static const std::vector<ControlRow> rows = {
        {.name = "TabPanel1", .kind = "TabPanel", .left = 8, .top = 0, .width = 583, .height = 516, .locks = "L T R B", .tabIndex = 0, .text = "Port\rFirmware\rOperate\rConfiguration\rCommand Tester", .textSize = 12, .props = {{"Value", 0}, {"SmallTabs", false}}, .events = {"Change"}},
        {.name = "StaticText18", .kind = "Label", .parent = "TabPanel1", .left = 89, .top = 83, .width = 311, .height = 20, .tabIndex = 0, .panel = 1, .text = "Choose Serial Port connected to VLA2200:"},
        {.name = "SerialPortMenu", .kind = "PopupMenu", .parent = "TabPanel1", .left = 89, .top = 115, .width = 142, .height = 20, .tabIndex = 1, .panel = 1, .props = {{"HelpTag", QStringLiteral("Choose port connected to the VLA2200")}, {"InitialValue", QStringLiteral("")}, {"ListIndex", 0}}, .events = {"Open", "Change", "Close"}},
        {.name = "PortCheck", .kind = "CheckBox", .parent = "TabPanel1", .left = 88, .top = 163, .width = 19, .height = 20, .tabIndex = 3, .panel = 1, .props = {{"Visible", false}}, .events = {"Action", "Open"}},
        {.name = "PortField", .kind = "TextField", .parent = "TabPanel1", .left = 112, .top = 162, .width = 117, .height = 20, .tabIndex = 4, .panel = 1, .text = "/dev/ttyUSB0", .props = {{"Visible", false}}, .events = {"Open", "TextChange", "LostFocus"}},
        {.name = "StaticText1", .kind = "Label", .parent = "TabPanel1", .left = 37, .top = 33, .width = 149, .height = 20, .tabIndex = 0, .panel = 2, .text = "Folder Location", .textSize = 12, .props = {{"TextColor", Rgb(0x0046D7)}, {"Multiline", true}}},
        {.name = "GroupBox2", .kind = "GroupBox", .parent = "TabPanel1", .left = 27, .top = 49, .width = 546, .height = 78, .locks = "L R", .tabIndex = 1, .panel = 2, .textSize = 12},
        {.name = "FolderPath", .kind = "TextField", .parent = "GroupBox2", .left = 37, .top = 92, .width = 525, .height = 22, .locks = "L R", .tabIndex = 3, .panel = 2, .events = {"KeyDown"}},
        {.name = "StaticText21", .kind = "Label", .parent = "GroupBox2", .left = 37, .top = 69, .width = 213, .height = 20, .tabIndex = 4, .panel = 2, .text = "Local folder for firmware files:", .textSize = 12},
        {.name = "DefaultButton", .kind = "PushButton", .parent = "GroupBox2", .left = 380, .top = 61, .width = 80, .height = 20, .locks = "L T", .tabIndex = 1, .panel = 2, .text = "Default", .events = {"Action"}},
        {.name = "Browse", .kind = "PushButton", .parent = "GroupBox2", .left = 482, .top = 61, .width = 80, .height = 20, .locks = "L T", .tabIndex = 2, .panel = 2, .text = "Browse", .events = {"Action"}},
        {.name = "StaticText22", .kind = "Label", .parent = "TabPanel1", .left = 37, .top = 136, .width = 149, .height = 20, .tabIndex = 3, .panel = 2, .text = "Check for New Files", .textSize = 12, .props = {{"TextColor", Rgb(0x0046D7)}, {"Multiline", true}}},
        {.name = "CheckNewFilesGroup", .kind = "GroupBox", .parent = "TabPanel1", .left = 27, .top = 152, .width = 546, .height = 54, .locks = "L R", .tabIndex = 2, .panel = 2, .textSize = 12},
        {.name = "GetRevButton", .kind = "PushButton", .parent = "CheckNewFilesGroup", .left = 37, .top = 172, .width = 200, .height = 20, .locks = "L T", .tabIndex = 1, .panel = 2, .text = "Check Versions Now", .events = {"Action"}},
        {.name = "CopyNewFilesButton", .kind = "PushButton", .parent = "CheckNewFilesGroup", .left = 363, .top = 172, .width = 200, .height = 20, .locks = "L T", .tabIndex = 2, .panel = 2, .text = "Copy New Files from Vantorel", .events = {"Action"}},
        {.name = "SerialNumberText", .kind = "Label", .parent = "TabPanel1", .left = 37, .top = 211, .width = 387, .height = 20, .tabIndex = 4, .panel = 2, .text = "Firmware Version", .textSize = 12, .props = {{"TextColor", Rgb(0x0046D7)}, {"Multiline", true}}},
        {.name = "DownloadGroup", .kind = "GroupBox", .parent = "TabPanel1", .left = 27, .top = 227, .width = 546, .height = 61, .locks = "L R", .tabIndex = 5, .panel = 2, .textSize = 12},
        {.name = "StaticText5", .kind = "Label", .parent = "DownloadGroup", .left = 40, .top = 237, .width = 143, .height = 20, .tabIndex = 0, .panel = 2, .text = "Installed in VLA2200", .textSize = 12, .props = {{"TextAlign", 1}}},
        {.name = "StaticText6", .kind = "Label", .parent = "DownloadGroup", .left = 194, .top = 237, .width = 70, .height = 20, .tabIndex = 1, .panel = 2, .text = "Available", .textSize = 12, .props = {{"TextAlign", 1}}},
        {.name = "MCUinstalledText", .kind = "Label", .parent = "DownloadGroup", .left = 59, .top = 258, .width = 95, .height = 20, .tabIndex = 2, .panel = 2, .text = "---", .textSize = 12, .props = {{"TextAlign", 1}}},
        {.name = "MCUavailableText", .kind = "Label", .parent = "DownloadGroup", .left = 194, .top = 258, .width = 70, .height = 20, .tabIndex = 3, .panel = 2, .text = "missing", .textSize = 12, .props = {{"TextAlign", 1}}},
        {.name = "SendVLA2200Button", .kind = "PushButton", .parent = "DownloadGroup", .left = 362, .top = 247, .width = 200, .height = 20, .locks = "L T", .tabIndex = 4, .panel = 2, .text = "Send Firmware to VLA2200", .events = {"Action"}},
        {.name = "StaticText23", .kind = "Label", .parent = "TabPanel1", .left = 37, .top = 299, .width = 82, .height = 20, .tabIndex = 6, .panel = 2, .text = "Activity Log", .textSize = 12, .props = {{"TextColor", Rgb(0x0046D7)}, {"Multiline", true}}},
        {.name = "GroupBox1", .kind = "GroupBox", .parent = "TabPanel1", .left = 27, .top = 315, .width = 546, .height = 191, .locks = "L T R B", .tabIndex = 7, .panel = 2, .textSize = 12},
        {.name = "StatusField", .kind = "TextArea", .parent = "GroupBox1", .left = 35, .top = 323, .width = 528, .height = 174, .locks = "L T R B", .tabIndex = 0, .panel = 2, .textSize = 12, .props = {{"TabStop", false}, {"ReadOnly", true}, {"Multiline", true}, {"Styled", true}, {"ScrollbarVertical", true}, {"ScrollbarHorizontal", false}, {"HideSelection", true}, {"UseFocusRing", false}, {"AutomaticallyCheckSpelling", true}, {"LineHeight", 0}, {"LineSpacing", 1.0}, {"Alignment", 0}, {"LimitText", 0}, {"AcceptTabs", false}}, .events = {"TextChange", "MouseDown", "KeyDown", "Open"}},
        {.name = "StaticText19", .kind = "Label", .parent = "TabPanel1", .left = 15, .top = 33, .width = 368, .height = 20, .tabIndex = 20, .panel = 5, .text = "Enter VLA2200 command. Return key or semicolon sends:", .textSize = 12, .events = {"Open"}},
        {.name = "TesterTermField", .kind = "TextArea", .parent = "TabPanel1", .left = 15, .top = 205, .width = 568, .height = 298, .locks = "L T R B", .tabIndex = 19, .panel = 5, .props = {{"TabStop", false}, {"ReadOnly", true}, {"Multiline", true}, {"Styled", true}, {"ScrollbarHorizontal", true}, {"ScrollbarVertical", true}, {"AcceptTabs", true}, {"HideSelection", false}, {"LineHeight", 0}, {"LineSpacing", 1.0}}, .events = {"MouseDown", "KeyDown"}},
        {.name = "TesterField", .kind = "TextField", .parent = "TabPanel1", .left = 15, .top = 62, .width = 568, .height = 25, .locks = "L R", .tabIndex = 2, .panel = 5, .events = {"KeyDown", "Open"}},
        {.name = "OperatePAVoltageLabel", .kind = "Label", .parent = "TabPanel1", .left = 443, .top = 185, .width = 90, .height = 20, .tabIndex = 6, .panel = 3, .text = "PA Voltage", .textSize = 13, .props = {{"TextAlign", 2}}},
        {.name = "OperatePAVoltage", .kind = "TextField", .parent = "TabPanel1", .left = 539, .top = 184, .width = 42, .height = 24, .tabIndex = 7, .panel = 3, .props = {{"ReadOnly", true}, {"Alignment", 3}, {"TabStop", false}, {"Enabled", false}, {"UseFocusRing", false}}},
    };
    // The Firmware tab's group boxes have no title of their own; a coloured label starts 16 pixels
    // above each, as Folder Location at 33 does over GroupBox2 at 49. A child's window coordinates
    // include its box's offset: FolderPath at 37, 92 sits 10 pixels in and 43 down from GroupBox2
    // at 27, 49, so moving a box means changing its children's numbers as well. MCUinstalledText
    // and MCUavailableText are more than display, because CheckNewVersion() compares their texts.
    return rows;
}

// Rows stand in creation order, which is neither tab order nor screen order, so one table can mix
// tabs: this one has Operate read-outs between buttons of the Port, Configuration and Command
// Tester tabs. The tables are cut by count and not by subject, with thirty rows in each of the
// first five and fifteen in the last. A control's tab is therefore told by its panel number, not
// by the step that holds it.
const std::vector<ControlRow>& Step1()
{
    // Like the other tables, this one is built on the first call and kept until the program ends,
    // so the returned reference stays valid and a later window reuses the same rows. A read-out is
    // a caption and a field whose numbers must move together. In the right-hand column of the
    // Operate tab captions end at 533, rows are 34 pixels apart and a field starts one pixel above
    // its caption: PA Current has 151 and 150, PA Voltage 185 and 184. A pair can be split between
    // tables, as OperateReflectedPower is, with its field in Step2().
    static const std::vector<ControlRow> rows = {
        {.name = "OperatePACurrentLabel", .kind = "Label", .parent = "TabPanel1", .left = 443, .top = 151, .width = 90, .height = 20, .tabIndex = 8, .panel = 3, .text = "PA Current", .textSize = 13, .props = {{"TextAlign", 2}}},
        {.name = "OperatePACurrent", .kind = "TextField", .parent = "TabPanel1", .left = 539, .top = 150, .width = 42, .height = 24, .tabIndex = 9, .panel = 3, .props = {{"ReadOnly", true}, {"Alignment", 3}, {"TabStop", false}, {"Enabled", false}, {"UseFocusRing", false}}},
        {.name = "OperateTempLabel", .kind = "Label", .parent = "TabPanel1", .left = 438, .top = 219, .width = 95, .height = 20, .tabIndex = 10, .panel = 3, .text = "Temperature C", .textSize = 13, .props = {{"TextAlign", 2}}},
        {.name = "OperateTemperature", .kind = "TextField", .parent = "TabPanel1", .left = 539, .top = 218, .width = 42, .height = 24, .tabIndex = 11, .panel = 3, .props = {{"ReadOnly", true}, {"Alignment", 3}, {"TabStop", false}, {"Enabled", false}, {"UseFocusRing", false}}},
        {.name = "OperateInputPowerLabel", .kind = "Label", .parent = "TabPanel1", .left = 443, .top = 117, .width = 90, .height = 20, .tabIndex = 14, .panel = 3, .text = "Input W", .props = {{"TextAlign", 2}}},
        {.name = "OperateInputPower", .kind = "TextField", .parent = "TabPanel1", .left = 539, .top = 116, .width = 42, .height = 24, .tabIndex = 15, .panel = 3, .props = {{"ReadOnly", true}, {"Alignment", 3}, {"TabStop", false}, {"Enabled", false}, {"UseFocusRing", false}}},
        {.name = "OperateSWR", .kind = "TextField", .parent = "TabPanel1", .left = 397, .top = 82, .width = 42, .height = 24, .tabIndex = 17, .panel = 3, .text = "99.9", .props = {{"ReadOnly", true}, {"Alignment", 3}, {"TabStop", false}, {"Enabled", false}, {"UseFocusRing", false}}},
        {.name = "RefreshPortButton", .kind = "PushButton", .parent = "TabPanel1", .left = 296, .top = 116, .width = 160, .height = 20, .locks = "L T", .tabIndex = 6, .panel = 1, .text = "Refresh Port List", .events = {"Action"}},
        {.name = "TestCommunications", .kind = "PushButton", .parent = "TabPanel1", .left = 296, .top = 161, .width = 160, .height = 20, .locks = "L T", .tabIndex = 7, .panel = 1, .text = "Test Communications", .events = {"Action"}},
        {.name = "SaveConfig", .kind = "PushButton", .parent = "TabPanel1", .left = 64, .top = 137, .width = 222, .height = 20, .locks = "L T", .tabIndex = 1, .panel = 4, .text = "Save Configuration", .events = {"Action"}},
        {.name = "RestoreConfig", .kind = "PushButton", .parent = "TabPanel1", .left = 64, .top = 177, .width = 222, .height = 20, .locks = "L T", .tabIndex = 2, .panel = 4, .text = "Restore Configuration", .events = {"Action"}},
        {.name = "DisplayFaultTable", .kind = "PushButton", .parent = "TabPanel1", .left = 64, .top = 217, .width = 222, .height = 20, .locks = "L T", .tabIndex = 3, .panel = 4, .text = "Display Fault Table", .events = {"Action"}},
        {.name = "SetDateTimeButton", .kind = "PushButton", .parent = "TabPanel1", .left = 64, .top = 337, .width = 222, .height = 20, .locks = "L T", .tabIndex = 6, .panel = 4, .text = "Set Date and Time", .events = {"Action"}},
        {.name = "EditMacrosButton", .kind = "PushButton", .parent = "TabPanel1", .left = 391, .top = 36, .width = 90, .height = 20, .locks = "L T", .tabIndex = 0, .panel = 5, .text = "Edit Macros", .events = {"Action"}},
        {.name = "ClearButton", .kind = "PushButton", .parent = "TabPanel1", .left = 493, .top = 36, .width = 90, .height = 20, .locks = "L T", .tabIndex = 1, .panel = 5, .text = "Clear", .events = {"Action"}},
        {.name = "ResetConfigButton", .kind = "PushButton", .parent = "TabPanel1", .left = 64, .top = 297, .width = 222, .height = 20, .locks = "L T", .tabIndex = 5, .panel = 4, .text = "Reset Configuration", .events = {"Action"}},
        {.name = "ATUMemoryEraseButton", .kind = "PushButton", .parent = "TabPanel1", .left = 64, .top = 257, .width = 222, .height = 20, .locks = "L T", .tabIndex = 4, .panel = 4, .text = "ATU Memory Erase", .events = {"Action"}},
        {.name = "EditConfigButton", .kind = "PushButton", .parent = "TabPanel1", .left = 64, .top = 97, .width = 222, .height = 20, .locks = "L T", .tabIndex = 0, .panel = 4, .text = "Edit Configuration", .events = {"Action"}},
        {.name = "OperateCBPower", .kind = "CheckBox", .parent = "TabPanel1", .left = 471, .top = 459, .width = 113, .height = 20, .locks = "L T", .tabIndex = 41, .panel = 3, .text = "POWER ON", .events = {"Action"}},
        {.name = "OperateSWRLabel", .kind = "Label", .parent = "TabPanel1", .left = 302, .top = 83, .width = 90, .height = 20, .tabIndex = 33, .panel = 3, .text = "SWR", .textSize = 13, .props = {{"TextAlign", 2}}},
        {.name = "OperateFrequencyLabel", .kind = "Label", .parent = "TabPanel1", .left = 302, .top = 117, .width = 90, .height = 20, .tabIndex = 34, .panel = 3, .text = "Frequency", .textSize = 13, .props = {{"TextAlign", 2}}},
        {.name = "OperateFrequency", .kind = "TextField", .parent = "TabPanel1", .left = 397, .top = 116, .width = 54, .height = 24, .tabIndex = 35, .panel = 3, .props = {{"ReadOnly", true}, {"Alignment", 3}, {"TabStop", false}, {"Enabled", false}, {"UseFocusRing", false}}},
        {.name = "OperateBypassSWR", .kind = "TextField", .parent = "TabPanel1", .left = 539, .top = 82, .width = 42, .height = 24, .tabIndex = 36, .panel = 3, .props = {{"ReadOnly", true}, {"Alignment", 3}, {"TabStop", false}, {"Enabled", false}, {"UseFocusRing", false}}},
        {.name = "OperateBypassSWRLabel", .kind = "Label", .parent = "TabPanel1", .left = 443, .top = 83, .width = 90, .height = 20, .tabIndex = 37, .panel = 3, .text = "Bypass SWR", .textSize = 13, .props = {{"TextAlign", 2}}},
        {.name = "OperateForwardPowerLabel", .kind = "Label", .parent = "TabPanel1", .left = 302, .top = 49, .width = 90, .height = 20, .tabIndex = 38, .panel = 3, .text = "Forward W", .textSize = 13, .props = {{"TextAlign", 2}}},
        {.name = "OperateForwardPower", .kind = "TextField", .parent = "TabPanel1", .left = 397, .top = 48, .width = 42, .height = 24, .tabIndex = 39, .panel = 3, .text = "1500", .props = {{"ReadOnly", true}, {"Alignment", 3}, {"TabStop", false}, {"Enabled", false}, {"UseFocusRing", false}}},
        {.name = "OperateReflectedPowerLabel", .kind = "Label", .parent = "TabPanel1", .left = 443, .top = 49, .width = 90, .height = 20, .tabIndex = 40, .panel = 3, .text = "Reflected W", .textSize = 13, .props = {{"TextAlign", 2}}},
        {.name = "CommandMacroButton", .index = 0, .kind = "PushButton", .parent = "TabPanel1", .left = 21, .top = 95, .width = 130, .height = 20, .locks = "L T", .tabIndex = 3, .panel = 5, .text = "Macro 1", .events = {"Action"}},
        {.name = "CommandMacroButton", .index = 4, .kind = "PushButton", .parent = "TabPanel1", .left = 21, .top = 121, .width = 130, .height = 20, .locks = "L T", .tabIndex = 7, .panel = 5, .text = "Macro 5", .events = {"Action"}},
        {.name = "CommandMacroButton", .index = 1, .kind = "PushButton", .parent = "TabPanel1", .left = 163, .top = 95, .width = 130, .height = 20, .locks = "L T", .tabIndex = 4, .panel = 5, .text = "Macro 2", .events = {"Action"}},
    };
    // The Configuration buttons are listed out of screen order, but their tabIndex follows the
    // screen from 0 to 6, and top is 97 + 40 * tabIndex: ATU Memory Erase has tabIndex 4 and so
    // top 257. A button put between two others shifts both numbers for those below it. The macro
    // buttons begin here with indexes 0, 4 and 1 and go on in Step2().
    return rows;
}

// CommandMacroButton is one name shared by sixteen rows, told apart by index. The grid fills row
// by row in four columns: the column is index % 4, the row is index / 4, and top is 95 + 26 * row.
// Index 10 gives column 2 and row 2, so left 304 and top 147. Its caption is index + 1, Macro 11,
// and its tabIndex is index + 3, 13, because Edit Macros, Clear and TesterField take 0 to 2. The
// rows are not in index order, so a row's place in the table says nothing about its index.
const std::vector<ControlRow>& Step2()
{
    // The Dissipated W and Efficiency % pairs and the two red error labels start hidden. Invalid
    // IP! starts at 297, two pixels below the IP field's lower edge at 273 + 22 = 295, and Invalid
    // Port! stands on the same line under the port field, so both can show at once without
    // covering either field or each other. PortNumField starts with the text 1500, while IPField
    // has only a CueText and no text of its own.
    static const std::vector<ControlRow> rows = {
        {.name = "CommandMacroButton", .index = 5, .kind = "PushButton", .parent = "TabPanel1", .left = 163, .top = 121, .width = 130, .height = 20, .locks = "L T", .tabIndex = 8, .panel = 5, .text = "Macro 6", .events = {"Action"}},
        {.name = "CommandMacroButton", .index = 2, .kind = "PushButton", .parent = "TabPanel1", .left = 304, .top = 95, .width = 130, .height = 20, .locks = "L T", .tabIndex = 5, .panel = 5, .text = "Macro 3", .events = {"Action"}},
        {.name = "CommandMacroButton", .index = 6, .kind = "PushButton", .parent = "TabPanel1", .left = 304, .top = 121, .width = 130, .height = 20, .locks = "L T", .tabIndex = 9, .panel = 5, .text = "Macro 7", .events = {"Action"}},
        {.name = "CommandMacroButton", .index = 10, .kind = "PushButton", .parent = "TabPanel1", .left = 304, .top = 147, .width = 130, .height = 20, .locks = "L T", .tabIndex = 13, .panel = 5, .text = "Macro 11", .events = {"Action"}},
        {.name = "CommandMacroButton", .index = 9, .kind = "PushButton", .parent = "TabPanel1", .left = 163, .top = 147, .width = 130, .height = 20, .locks = "L T", .tabIndex = 12, .panel = 5, .text = "Macro 10", .events = {"Action"}},
        {.name = "CommandMacroButton", .index = 8, .kind = "PushButton", .parent = "TabPanel1", .left = 21, .top = 147, .width = 130, .height = 20, .locks = "L T", .tabIndex = 11, .panel = 5, .text = "Macro 9", .events = {"Action"}},
        {.name = "CommandMacroButton", .index = 3, .kind = "PushButton", .parent = "TabPanel1", .left = 446, .top = 95, .width = 130, .height = 20, .locks = "L T", .tabIndex = 6, .panel = 5, .text = "Macro 4", .events = {"Action"}},
        {.name = "CommandMacroButton", .index = 7, .kind = "PushButton", .parent = "TabPanel1", .left = 446, .top = 121, .width = 130, .height = 20, .locks = "L T", .tabIndex = 10, .panel = 5, .text = "Macro 8", .events = {"Action"}},
        {.name = "CommandMacroButton", .index = 11, .kind = "PushButton", .parent = "TabPanel1", .left = 446, .top = 147, .width = 130, .height = 20, .locks = "L T", .tabIndex = 14, .panel = 5, .text = "Macro 12", .events = {"Action"}},
        {.name = "CommandMacroButton", .index = 15, .kind = "PushButton", .parent = "TabPanel1", .left = 446, .top = 173, .width = 130, .height = 20, .locks = "L T", .tabIndex = 18, .panel = 5, .text = "Macro 16", .events = {"Action"}},
        {.name = "CommandMacroButton", .index = 13, .kind = "PushButton", .parent = "TabPanel1", .left = 163, .top = 173, .width = 130, .height = 20, .locks = "L T", .tabIndex = 16, .panel = 5, .text = "Macro 14", .events = {"Action"}},
        {.name = "CommandMacroButton", .index = 12, .kind = "PushButton", .parent = "TabPanel1", .left = 21, .top = 173, .width = 130, .height = 20, .locks = "L T", .tabIndex = 15, .panel = 5, .text = "Macro 13", .events = {"Action"}},
        {.name = "CommandMacroButton", .index = 14, .kind = "PushButton", .parent = "TabPanel1", .left = 305, .top = 173, .width = 130, .height = 20, .locks = "L T", .tabIndex = 17, .panel = 5, .text = "Macro 15", .events = {"Action"}},
        {.name = "OperateDissPwrLabel", .kind = "Label", .parent = "TabPanel1", .left = 443, .top = 253, .width = 90, .height = 20, .tabIndex = 42, .panel = 3, .text = "Dissipated W", .textSize = 13, .props = {{"TextAlign", 2}, {"Visible", false}}},
        {.name = "OperateEfficiencyLabel", .kind = "Label", .parent = "TabPanel1", .left = 443, .top = 287, .width = 90, .height = 20, .tabIndex = 43, .panel = 3, .text = "Efficiency %", .textSize = 13, .props = {{"TextAlign", 2}, {"Visible", false}}},
        {.name = "OperateDissPower", .kind = "TextField", .parent = "TabPanel1", .left = 539, .top = 252, .width = 42, .height = 24, .tabIndex = 44, .panel = 3, .props = {{"ReadOnly", true}, {"Alignment", 3}, {"TabStop", false}, {"Enabled", false}, {"UseFocusRing", false}, {"Visible", false}}},
        {.name = "OperateEfficiency", .kind = "TextField", .parent = "TabPanel1", .left = 539, .top = 286, .width = 42, .height = 24, .tabIndex = 45, .panel = 3, .props = {{"ReadOnly", true}, {"Alignment", 3}, {"TabStop", false}, {"Enabled", false}, {"UseFocusRing", false}, {"Visible", false}}},
        {.name = "NetworkCB", .kind = "CheckBox", .parent = "TabPanel1", .left = 89, .top = 240, .width = 173, .height = 20, .tabIndex = 8, .panel = 1, .text = "Network Server", .textSize = 12, .events = {"Close", "Action"}},
        {.name = "IPField", .kind = "TextField", .parent = "TabPanel1", .left = 111, .top = 273, .width = 123, .height = 22, .locks = "L T", .tabIndex = 9, .panel = 1, .textSize = 12, .props = {{"CueText", QStringLiteral("XXX.XXX.XXX.XXX")}}, .events = {"Close", "TextChange", "LostFocus", "KeyDown"}},
        {.name = "IPLabel", .kind = "Label", .parent = "TabPanel1", .left = 90, .top = 272, .width = 23, .height = 20, .locks = "L T", .tabIndex = 10, .panel = 1, .text = "IP:"},
        {.name = "PortLabel", .kind = "Label", .parent = "TabPanel1", .left = 243, .top = 273, .width = 31, .height = 20, .locks = "L T", .tabIndex = 11, .panel = 1, .text = "Port:"},
        {.name = "PortNumField", .kind = "TextField", .parent = "TabPanel1", .left = 278, .top = 274, .width = 66, .height = 22, .locks = "L T", .tabIndex = 12, .panel = 1, .text = "1500", .textSize = 12, .events = {"Close", "TextChange", "LostFocus", "KeyDown"}},
        {.name = "InvalidIPLabel", .kind = "Label", .parent = "TabPanel1", .left = 111, .top = 297, .width = 100, .height = 20, .locks = "L T", .tabIndex = 13, .panel = 1, .text = "Invalid IP!", .props = {{"TextColor", Rgb(0xFF0000)}, {"Visible", false}}},
        {.name = "InvalidPortLabel", .kind = "Label", .parent = "TabPanel1", .left = 278, .top = 297, .width = 100, .height = 20, .locks = "L T", .tabIndex = 14, .panel = 1, .text = "Invalid Port!", .props = {{"TextColor", Rgb(0xFF0000)}, {"Visible", false}}},
        {.name = "OperateReflectedPower", .kind = "TextField", .parent = "TabPanel1", .left = 538, .top = 48, .width = 42, .height = 24, .tabIndex = 46, .panel = 3, .props = {{"ReadOnly", true}, {"Alignment", 3}, {"TabStop", false}, {"Enabled", false}, {"UseFocusRing", false}}},
        {.name = "OperateStoreButton", .kind = "PushButton", .parent = "TabPanel1", .left = 474, .top = 404, .width = 90, .height = 20, .locks = "L T", .tabIndex = 40, .panel = 3, .text = "ATU STORE", .textSize = 12, .props = {{"Enabled", false}}, .events = {"Action"}},
        {.name = "OperateDispRect", .kind = "RoundRectangle", .parent = "TabPanel1", .left = 90, .top = 57, .width = 180, .height = 60, .locks = "L T", .tabIndex = 53, .panel = 3, .props = {{"FillColor", Rgb(0xD7EAFF)}, {"BorderWidth", 1}, {"BorderColor", Rgb(0x333333)}, {"OvalWidth", 1}, {"OvalHeight", 1}}},
        {.name = "OperateATUGroup", .kind = "GroupBox", .parent = "TabPanel1", .left = 275, .top = 170, .width = 92, .height = 134, .locks = "L T", .tabIndex = 10, .panel = 3, .text = "ATU"},
        {.name = "OperateATUTuneButton", .kind = "PushButton", .parent = "OperateATUGroup", .left = 280, .top = 245, .width = 82, .height = 22, .locks = "L T", .tabIndex = 11, .panel = 3, .text = "ATU TUNE", .textSize = 12, .events = {"Action"}},
        {.name = "OperateATUBypassButton", .kind = "RadioButton", .parent = "OperateATUGroup", .left = 293, .top = 218, .width = 55, .height = 20, .locks = "L T", .tabIndex = 2, .panel = 3, .text = "BYP", .props = {{"TabStop", false}}, .events = {"Action"}},
    };
    // OperateATUGroup is made here with ATU TUNE and BYP as its children, while ATU MODE and IN,
    // which lie inside the same frame, come in Step4() and do not have the group as a parent. The
    // frame spans 275 to 367 across and 170 to 304 down; if it is moved, those later rows need new
    // coordinates too. OperateDispRect is the backing for OperateDisplay, which Step4() lays over
    // it with the same colour, 0xD7EAFF, so a change of colour has to be made in both rows.
    return rows;
}

// The capacitance and inductance boxes share one pattern: a read-only value field, a pair of
// arrows, and check boxes that have one name and differ by index. The captions fall as the index
// rises, from 1360 down to 8 for capacitors and from 4400 down to 50 for inductors, so index 0 is
// the largest step. There are eight capacitors but seven inductors, so a loop over one set cannot
// borrow the other's count. Capacitor 7 is listed before 5 and 6; the index decides which box is
// which.
const std::vector<ControlRow>& Step3()
{
    static const std::vector<ControlRow> rows = {
        {.name = "OperateCBTXSide", .kind = "CheckBox", .parent = "TabPanel1", .left = 162, .top = 327, .width = 165, .height = 20, .locks = "L T", .tabIndex = 24, .panel = 3, .text = "Caps on TX Side", .props = {{"TabStop", false}}, .events = {"Action"}},
        {.name = "OperateCapacitanceGroup", .kind = "GroupBox", .parent = "TabPanel1", .left = 163, .top = 357, .width = 124, .height = 142, .locks = "L T", .tabIndex = 25, .panel = 3, .text = "Capacitance (pF)"},
        {.name = "OperateTFCapacitance", .kind = "TextField", .parent = "OperateCapacitanceGroup", .left = 187, .top = 380, .width = 60, .height = 24, .locks = "L T", .tabIndex = 0, .panel = 3, .text = "0", .props = {{"ReadOnly", true}, {"Alignment", 3}, {"TabStop", false}, {"UseFocusRing", false}, {"AutoDeactivate", false}}, .events = {"LostFocus", "GotFocus", "KeyDown"}},
        {.name = "OperateUDCapacitance", .kind = "UpDownArrows", .parent = "OperateCapacitanceGroup", .left = 248, .top = 380, .width = 13, .height = 23, .locks = "L T", .tabIndex = 1, .panel = 3, .props = {{"AcceptFocus", false}}, .events = {"Up", "Down"}},
        {.name = "OperateCBCapacitor", .index = 0, .kind = "CheckBox", .parent = "OperateCapacitanceGroup", .left = 173, .top = 411, .width = 60, .height = 20, .locks = "L T", .tabIndex = 25, .panel = 3, .text = "1360", .events = {"Action"}},
        {.name = "OperateCBCapacitor", .index = 1, .kind = "CheckBox", .parent = "OperateCapacitanceGroup", .left = 173, .top = 431, .width = 62, .height = 20, .locks = "L T", .tabIndex = 26, .panel = 3, .text = "680", .events = {"Action"}},
        {.name = "OperateCBCapacitor", .index = 2, .kind = "CheckBox", .parent = "OperateCapacitanceGroup", .left = 173, .top = 451, .width = 63, .height = 20, .locks = "L T", .tabIndex = 27, .panel = 3, .text = "330", .events = {"Action"}},
        {.name = "OperateCBCapacitor", .index = 3, .kind = "CheckBox", .parent = "OperateCapacitanceGroup", .left = 173, .top = 471, .width = 62, .height = 20, .locks = "L T", .tabIndex = 28, .panel = 3, .text = "180", .events = {"Action"}},
        {.name = "OperateCBCapacitor", .index = 4, .kind = "CheckBox", .parent = "OperateCapacitanceGroup", .left = 237, .top = 411, .width = 44, .height = 20, .locks = "L T", .tabIndex = 29, .panel = 3, .text = "82", .events = {"Action"}},
        {.name = "OperateCBCapacitor", .index = 7, .kind = "CheckBox", .parent = "OperateCapacitanceGroup", .left = 237, .top = 471, .width = 44, .height = 20, .locks = "L T", .tabIndex = 32, .panel = 3, .text = "8", .events = {"Action"}},
        {.name = "OperateCBCapacitor", .index = 5, .kind = "CheckBox", .parent = "OperateCapacitanceGroup", .left = 237, .top = 431, .width = 44, .height = 20, .locks = "L T", .tabIndex = 30, .panel = 3, .text = "39", .events = {"Action"}},
        {.name = "OperateCBCapacitor", .index = 6, .kind = "CheckBox", .parent = "OperateCapacitanceGroup", .left = 237, .top = 451, .width = 44, .height = 20, .locks = "L T", .tabIndex = 31, .panel = 3, .text = "22", .events = {"Action"}},
        {.name = "OperateInductanceGroup", .kind = "GroupBox", .parent = "TabPanel1", .left = 299, .top = 357, .width = 122, .height = 142, .locks = "L T", .tabIndex = 32, .panel = 3, .text = "Inductance (nH)"},
        {.name = "OperateTFInductance", .kind = "TextField", .parent = "OperateInductanceGroup", .left = 322, .top = 380, .width = 60, .height = 24, .locks = "L T", .tabIndex = 0, .panel = 3, .text = "0", .props = {{"ReadOnly", true}, {"Alignment", 3}, {"TabStop", false}, {"UseFocusRing", false}, {"AutoDeactivate", false}}, .events = {"KeyDown", "LostFocus", "GotFocus"}},
        {.name = "OperateUDInductance", .kind = "UpDownArrows", .parent = "OperateInductanceGroup", .left = 383, .top = 380, .width = 13, .height = 23, .locks = "L T", .tabIndex = 1, .panel = 3, .props = {{"AcceptFocus", false}}, .events = {"Down", "Up"}},
        {.name = "OperateCBInductor", .index = 0, .kind = "CheckBox", .parent = "OperateInductanceGroup", .left = 308, .top = 411, .width = 60, .height = 20, .locks = "L T", .tabIndex = 33, .panel = 3, .text = "4400", .events = {"Action"}},
        {.name = "OperateCBInductor", .index = 1, .kind = "CheckBox", .parent = "OperateInductanceGroup", .left = 308, .top = 431, .width = 63, .height = 20, .locks = "L T", .tabIndex = 34, .panel = 3, .text = "2100", .events = {"Action"}},
        {.name = "OperateCBInductor", .index = 2, .kind = "CheckBox", .parent = "OperateInductanceGroup", .left = 308, .top = 451, .width = 63, .height = 20, .locks = "L T", .tabIndex = 35, .panel = 3, .text = "1000", .events = {"Action"}},
        {.name = "OperateCBInductor", .index = 3, .kind = "CheckBox", .parent = "OperateInductanceGroup", .left = 308, .top = 471, .width = 52, .height = 20, .locks = "L T", .tabIndex = 36, .panel = 3, .text = "480", .events = {"Action"}},
        {.name = "OperateCBInductor", .index = 4, .kind = "CheckBox", .parent = "OperateInductanceGroup", .left = 368, .top = 411, .width = 50, .height = 20, .locks = "L T", .tabIndex = 37, .panel = 3, .text = "230", .events = {"Action"}},
        {.name = "OperateCBInductor", .index = 5, .kind = "CheckBox", .parent = "OperateInductanceGroup", .left = 368, .top = 431, .width = 50, .height = 20, .locks = "L T", .tabIndex = 38, .panel = 3, .text = "110", .events = {"Action"}},
        {.name = "OperateCBInductor", .index = 6, .kind = "CheckBox", .parent = "OperateInductanceGroup", .left = 368, .top = 451, .width = 42, .height = 20, .locks = "L T", .tabIndex = 39, .panel = 3, .text = "50", .events = {"Action"}},
        {.name = "OperateModeCanvas", .kind = "Canvas", .parent = "TabPanel1", .left = 111, .top = 192, .width = 79, .height = 50, .locks = "L T", .tabIndex = 72, .panel = 3, .props = {{"Transparent", true}, {"EraseBackground", true}, {"DoubleBuffer", false}, {"AcceptFocus", false}, {"AcceptTabs", false}, {"UseFocusRing", true}}},
        {.name = "OperateStandbyButton", .kind = "RadioButton", .parent = "OperateModeCanvas", .left = 116, .top = 219, .width = 69, .height = 20, .locks = "L T", .tabIndex = 1, .panel = 3, .text = "STBY", .props = {{"TabStop", false}}, .events = {"Action"}},
        {.name = "OperateButton", .kind = "RadioButton", .parent = "OperateModeCanvas", .left = 116, .top = 195, .width = 70, .height = 20, .locks = "L T", .tabIndex = 0, .panel = 3, .text = "OPER", .props = {{"TabStop", false}}, .events = {"Action"}},
        {.name = "OperateFaultCanvas", .kind = "Canvas", .parent = "TabPanel1", .left = 22, .top = 192, .width = 81, .height = 50, .locks = "L T", .tabIndex = 73, .panel = 3, .props = {{"Transparent", true}, {"EraseBackground", true}, {"DoubleBuffer", false}, {"AcceptFocus", false}, {"AcceptTabs", false}, {"UseFocusRing", true}}},
        {.name = "OperateOvrButton", .kind = "RadioButton", .parent = "OperateFaultCanvas", .left = 26, .top = 219, .width = 65, .height = 20, .locks = "R B", .tabIndex = 1, .panel = 3, .text = "OVR", .props = {{"TabStop", false}, {"Value", true}}},
        {.name = "OperateAntCanvas", .kind = "Canvas", .parent = "TabPanel1", .left = 198, .top = 192, .width = 70, .height = 50, .locks = "L T", .tabIndex = 74, .panel = 3, .props = {{"Transparent", true}, {"EraseBackground", true}, {"DoubleBuffer", false}, {"AcceptFocus", false}, {"AcceptTabs", false}, {"UseFocusRing", true}}},
        {.name = "OperateAnt2Button", .kind = "RadioButton", .parent = "OperateAntCanvas", .left = 201, .top = 219, .width = 66, .height = 20, .locks = "L T", .tabIndex = 0, .panel = 3, .text = "ANT 2", .props = {{"TabStop", false}}, .events = {"Action"}},
        {.name = "OperateAnt1Button", .kind = "RadioButton", .parent = "OperateAntCanvas", .left = 201, .top = 195, .width = 66, .height = 20, .locks = "L T", .tabIndex = 1, .panel = 3, .text = "ANT 1", .props = {{"TabStop", false}}, .events = {"Action"}},
    };
    // The radio buttons are divided by parent: OPER and STBY share one canvas, ANT 1 and ANT 2
    // another, and OVR has one to itself. Qt radio buttons with the same parent exclude each other
    // by default, so giving a button another parent can change which ones go off together. OVR is
    // kept apart from FAULT, which gets its own canvas in Step4(), and it is the one radio button
    // whose row sets Value to true.
    return rows;
}

// Adds Operate tab controls, some of which lie over controls from steps 2 and 3. Qt stacks later
// siblings above earlier ones, so the build order decides what stays visible. OperateDisplay runs
// from 93 to 266 within OperateDispRect's 90 to 270; built first, it would end up behind the
// filled rectangle. OperateFaultCanvas2 covers OperateFaultCanvas from 192 down to 214 and so
// stops short of the OVR button at 219.
const std::vector<ControlRow>& Step4()
{
    // The push buttons under the radio buttons form a grid with tops 245 and 271 and lefts 22,
    // 108, 195 and 280. Seven of the eight places are filled here; the one at 280, 245 belongs to
    // ATU TUNE from Step2(). The tabIndex goes down each column and then to the next: RESET 5,
    // INFO 6, MODE 7, PF1 8, ANTENNA 9, PF2 10, ATU TUNE 11 and ATU MODE 12. A change to this
    // sequence therefore touches both tables.
    static const std::vector<ControlRow> rows = {
        {.name = "OperateModeButton", .kind = "PushButton", .parent = "TabPanel1", .left = 108, .top = 245, .width = 72, .height = 22, .locks = "L T", .tabIndex = 7, .panel = 3, .text = "MODE", .textSize = 12, .events = {"Action"}},
        {.name = "OperatePF1Button", .kind = "PushButton", .parent = "TabPanel1", .left = 108, .top = 271, .width = 72, .height = 22, .locks = "L T", .tabIndex = 8, .panel = 3, .text = "PF1", .textSize = 12, .events = {"Action"}},
        {.name = "OperateResetButton", .kind = "PushButton", .parent = "TabPanel1", .left = 22, .top = 245, .width = 72, .height = 22, .locks = "L T", .tabIndex = 5, .panel = 3, .text = "RESET", .textSize = 12, .events = {"Action"}},
        {.name = "OperateInfoButton", .kind = "PushButton", .parent = "TabPanel1", .left = 22, .top = 271, .width = 72, .height = 22, .locks = "L T", .tabIndex = 6, .panel = 3, .text = "INFO", .textSize = 12, .events = {"Action"}},
        {.name = "OperateAntennaButton", .kind = "PushButton", .parent = "TabPanel1", .left = 195, .top = 245, .width = 76, .height = 22, .locks = "L T", .tabIndex = 9, .panel = 3, .text = "ANTENNA", .textSize = 12, .events = {"Action"}},
        {.name = "OperatePF2Button", .kind = "PushButton", .parent = "TabPanel1", .left = 195, .top = 271, .width = 76, .height = 22, .locks = "L T", .tabIndex = 10, .panel = 3, .text = "PF2", .textSize = 12, .events = {"Action"}},
        {.name = "OperateATUModeButton", .kind = "PushButton", .parent = "TabPanel1", .left = 280, .top = 271, .width = 82, .height = 22, .locks = "L T", .tabIndex = 12, .panel = 3, .text = "ATU MODE", .textSize = 12, .events = {"Action"}},
        {.name = "OperateAtuGroupCanvas", .kind = "Canvas", .parent = "TabPanel1", .left = 281, .top = 192, .width = 77, .height = 26, .locks = "L T", .tabIndex = 83, .panel = 3, .props = {{"TabStop", false}, {"Transparent", true}, {"EraseBackground", true}, {"DoubleBuffer", false}, {"AcceptFocus", false}, {"AcceptTabs", false}, {"UseFocusRing", true}}},
        {.name = "OperateATUInButton", .kind = "RadioButton", .parent = "OperateAtuGroupCanvas", .left = 293, .top = 195, .width = 49, .height = 20, .locks = "L T", .tabIndex = 0, .panel = 3, .text = "IN", .props = {{"TabStop", false}}, .events = {"Action"}},
        {.name = "OperateStatusButton", .kind = "PushButton", .parent = "TabPanel1", .left = 20, .top = 48, .width = 64, .height = 22, .locks = "L T", .tabIndex = 0, .panel = 3, .text = "STATUS", .textSize = 12, .events = {"Action"}},
        {.name = "OperateMenuButton", .kind = "PushButton", .parent = "TabPanel1", .left = 19, .top = 75, .width = 64, .height = 22, .locks = "L T", .tabIndex = 1, .panel = 3, .text = "MENU", .textSize = 12, .events = {"Action"}},
        {.name = "OperateEditButton", .kind = "PushButton", .parent = "TabPanel1", .left = 18, .top = 103, .width = 64, .height = 22, .locks = "L T", .tabIndex = 2, .panel = 3, .text = "EDIT", .textSize = 12, .events = {"Action"}},
        {.name = "OperateUpButton", .kind = "PushButton", .parent = "TabPanel1", .left = 275, .top = 48, .width = 35, .height = 22, .locks = "L T", .tabIndex = 3, .panel = 3, .text = "UP", .textSize = 12, .events = {"Action"}},
        {.name = "OperateDnButton", .kind = "PushButton", .parent = "TabPanel1", .left = 275, .top = 103, .width = 35, .height = 22, .locks = "L T", .tabIndex = 4, .panel = 3, .text = "DN", .textSize = 12, .events = {"Action"}},
        {.name = "OperateDisplay", .kind = "TextArea", .parent = "TabPanel1", .left = 93, .top = 65, .width = 173, .height = 42, .locks = "L T", .tabIndex = 89, .panel = 3, .textSize = 16, .props = {{"TextFont", QStringLiteral("Courier")}, {"ReadOnly", true}, {"Multiline", true}, {"Styled", true}, {"Border", false}, {"ScrollbarHorizontal", false}, {"ScrollbarVertical", false}, {"TextColor", Rgb(0x000000)}, {"BackColor", Rgb(0xD7EAFF)}, {"HideSelection", true}, {"LineHeight", 0}, {"LineSpacing", 1.0}, {"Alignment", 0}, {"AutomaticallyCheckSpelling", true}, {"UseFocusRing", false}, {"TabStop", false}, {"LimitText", 0}, {"AcceptTabs", false}}, .events = {"Open"}},
        {.name = "OperateFaultCanvas2", .kind = "Canvas", .parent = "TabPanel1", .left = 23, .top = 192, .width = 80, .height = 22, .locks = "L T", .tabIndex = 90, .panel = 3, .props = {{"TabStop", false}, {"Transparent", true}, {"EraseBackground", true}, {"DoubleBuffer", false}, {"AcceptFocus", false}, {"AcceptTabs", false}, {"UseFocusRing", true}}},
        {.name = "OperateFaultButton", .kind = "RadioButton", .parent = "OperateFaultCanvas2", .left = 26, .top = 194, .width = 72, .height = 20, .locks = "L T", .tabIndex = 0, .panel = 3, .text = "FAULT", .props = {{"TabStop", false}}},
        {.name = "OperateBandGroup", .kind = "GroupBox", .parent = "TabPanel1", .left = 28, .top = 323, .width = 122, .height = 176, .locks = "L T", .tabIndex = 13, .panel = 3, .text = "Band MHz"},
        {.name = "OperateBand", .index = 11, .kind = "RadioButton", .parent = "OperateBandGroup", .left = 96, .top = 346, .width = 54, .height = 20, .locks = "L T", .tabIndex = 11, .panel = 3, .text = "AUX", .events = {"Action"}},
        {.name = "OperateBand", .index = 10, .kind = "RadioButton", .parent = "OperateBandGroup", .left = 96, .top = 471, .width = 45, .height = 20, .locks = "L T", .tabIndex = 10, .panel = 3, .text = "50", .events = {"Action"}},
        {.name = "OperateBand", .index = 9, .kind = "RadioButton", .parent = "OperateBandGroup", .left = 42, .top = 471, .width = 45, .height = 20, .locks = "L T", .tabIndex = 9, .panel = 3, .text = "28", .events = {"Action"}},
        {.name = "OperateBand", .index = 8, .kind = "RadioButton", .parent = "OperateBandGroup", .left = 96, .top = 446, .width = 45, .height = 20, .locks = "L T", .tabIndex = 8, .panel = 3, .text = "24", .events = {"Action"}},
        {.name = "OperateBand", .index = 7, .kind = "RadioButton", .parent = "OperateBandGroup", .left = 42, .top = 446, .width = 45, .height = 20, .locks = "L T", .tabIndex = 7, .panel = 3, .text = "21", .events = {"Action"}},
        {.name = "OperateBand", .index = 6, .kind = "RadioButton", .parent = "OperateBandGroup", .left = 96, .top = 421, .width = 45, .height = 20, .locks = "L T", .tabIndex = 6, .panel = 3, .text = "18", .events = {"Action"}},
        {.name = "OperateBand", .index = 5, .kind = "RadioButton", .parent = "OperateBandGroup", .left = 42, .top = 421, .width = 45, .height = 20, .locks = "L T", .tabIndex = 5, .panel = 3, .text = "14", .events = {"Action"}},
        {.name = "OperateBand", .index = 4, .kind = "RadioButton", .parent = "OperateBandGroup", .left = 96, .top = 396, .width = 45, .height = 20, .locks = "L T", .tabIndex = 4, .panel = 3, .text = "10", .events = {"Action"}},
        {.name = "OperateBand", .index = 3, .kind = "RadioButton", .parent = "OperateBandGroup", .left = 42, .top = 396, .width = 45, .height = 20, .locks = "L T", .tabIndex = 3, .panel = 3, .text = "7", .events = {"Action"}},
        {.name = "OperateBand", .index = 2, .kind = "RadioButton", .parent = "OperateBandGroup", .left = 96, .top = 371, .width = 45, .height = 20, .locks = "L T", .tabIndex = 2, .panel = 3, .text = "5", .events = {"Action"}},
        {.name = "OperateBand", .index = 1, .kind = "RadioButton", .parent = "OperateBandGroup", .left = 42, .top = 371, .width = 45, .height = 20, .locks = "L T", .tabIndex = 1, .panel = 3, .text = "3.5", .events = {"Action"}},
        {.name = "OperateBand", .index = 0, .kind = "RadioButton", .parent = "OperateBandGroup", .left = 42, .top = 346, .width = 45, .height = 20, .locks = "L T", .tabIndex = 0, .panel = 3, .text = "1.8", .events = {"Action"}},
    };
    // The OperateBand rows run from index 11 down to 0, so they are created in reverse, while
    // tabIndex equals the index. Indexes 1 to 10 fill two columns from left to right: top is 371 +
    // 25 * ((index - 1) / 2) in whole numbers, and left is 42 for odd and 96 for even indexes.
    // Index 8 gives 371 + 25 * 3 = 446 and left 96, the button marked 24. Index 0 and AUX, index
    // 11, share the line above at 346. All twelve have OperateBandGroup as parent, which keeps
    // them one set of choices.
    return rows;
}

// Adds the remaining parts: the status line, items with no place on the screen, four parked
// indicator controls and three link notices. The shell, serial port, timers, thread, DataIO1 and
// socket rows give no position or size, so those members keep their defaults; such rows only
// declare a name, a kind and, except for DataIO1, the events they raise. DataIO1 is also the name
// of the accessor through which Window1Host::Transport() gives the link its transport.
const std::vector<ControlRow>& Step5()
{
    // DisplayStatus fits the strip under the tab panel: TabPanel1 ends at 516, and the label runs
    // from 522 to 522 + 18 = 540, the lower edge of the content area. It starts hidden. The STBY
    // and OPER indicators and their captions have negative lefts: a rectangle at -176 that is 22
    // wide ends at -154, and a caption at -149 that is 45 wide ends at -104, so all four lie to
    // the left of the window and out of view.
    static const std::vector<ControlRow> rows = {
        {.name = "DisplayStatus", .kind = "Label", .left = 8, .top = 522, .width = 549, .height = 18, .locks = "B", .tabIndex = 1, .text = "Ready", .textSize = 11, .props = {{"Visible", false}}, .events = {"Open"}},
        {.name = "MyShell", .kind = "Shell", .events = {"Completed", "DataAvailable"}},
        {.name = "Serial1", .kind = "Serial", .events = {"DataAvailable"}},
        {.name = "KillTimer", .kind = "Timer", .events = {"Action"}},
        {.name = "OperatePollThread", .kind = "Thread", .events = {"Run"}},
        {.name = "OperatePollTimer", .kind = "Timer", .events = {"Action"}},
        {.name = "DataIO1", .kind = "DataIO"},
        {.name = "NetworkSocket", .kind = "TCPSocket", .events = {"DataAvailable", "Connected"}},
        {.name = "OperateStbyLED", .kind = "Rectangle", .left = -176, .top = 141, .width = 22, .height = 10, .locks = "L T", .tabIndex = 4, .props = {{"FillColor", Rgb(0xD76400)}, {"BorderWidth", 1}, {"TopLeftColor", Rgb(0x7F7F7F)}, {"BottomRightColor", Rgb(0x7F7F7F)}}},
        {.name = "OperateSTBYLabel", .kind = "Label", .left = -149, .top = 135, .width = 45, .height = 20, .tabIndex = 5, .text = "STBY", .textSize = 13},
        {.name = "OperateOPERLabel", .kind = "Label", .left = -149, .top = 111, .width = 45, .height = 20, .tabIndex = 6, .text = "OPER", .textSize = 13},
        {.name = "OperateOperLED", .kind = "Rectangle", .left = -176, .top = 117, .width = 22, .height = 10, .locks = "L T", .tabIndex = 7, .props = {{"FillColor", Rgb(0x005000)}, {"BorderWidth", 1}, {"TopLeftColor", Rgb(0x7F7F7F)}, {"BottomRightColor", Rgb(0x7F7F7F)}}},
        // Why a tab's controls are off while the amplifier is not answering.
        {.name = "OperateLinkReason", .kind = "Label", .parent = "TabPanel1", .left = 376, .top = 250, .width = 207, .height = 104, .tabIndex = 44, .panel = 3, .textSize = 11, .props = {{"TextColor", Rgb(0xB00000)}, {"Multiline", true}, {"Visible", false}}},
        {.name = "ConfigLinkReason", .kind = "Label", .parent = "TabPanel1", .left = 64, .top = 36, .width = 500, .height = 58, .tabIndex = 7, .panel = 4, .textSize = 12, .props = {{"TextColor", Rgb(0xB00000)}, {"Multiline", true}, {"Visible", false}}},
        {.name = "TesterLinkReason", .kind = "Label", .parent = "TabPanel1", .left = 15, .top = 28, .width = 372, .height = 62, .tabIndex = 21, .panel = 5, .textSize = 11, .props = {{"TextColor", Rgb(0xB00000)}, {"Multiline", true}, {"Visible", false}}},
    };
    // The three notices start hidden, and two share their place with other controls.
    // OperateLinkReason, from 250 to 354, covers the spot of the Dissipated W and Efficiency %
    // read-outs, which start hidden as well. TesterLinkReason, from 28 to 90, lies over the prompt
    // and the left part of TesterField, but ends at 387, before Edit Macros at 391, and above the
    // macro buttons at 95. ConfigLinkReason ends at 36 + 58 = 94, just above the first button at
    // 97. Longer texts or larger type have to fit these gaps.
    return rows;
}

} // namespace

// What a screen reader says for the controls whose own text is a value:
// the read-outs and fields by the caption beside them, the rest by what
// they are for.
const std::vector<platform::NamedBy> kScreenReaderNames = {
    {"OperateForwardPower", "OperateForwardPowerLabel"},
    {"OperateReflectedPower", "OperateReflectedPowerLabel"},
    {"OperateSWR", "OperateSWRLabel"},
    {"OperateBypassSWR", "OperateBypassSWRLabel"},
    {"OperateFrequency", "OperateFrequencyLabel"},
    {"OperateInputPower", "OperateInputPowerLabel"},
    {"OperatePACurrent", "OperatePACurrentLabel"},
    {"OperatePAVoltage", "OperatePAVoltageLabel"},
    {"OperateTemperature", "OperateTempLabel"},
    {"OperateDissPower", "OperateDissPwrLabel"},
    {"OperateEfficiency", "OperateEfficiencyLabel"},
    {"OperateTFCapacitance", "OperateCapacitanceGroup"},
    {"OperateTFInductance", "OperateInductanceGroup"},
    {"OperateUDCapacitance", "OperateCapacitanceGroup"},
    {"OperateUDInductance", "OperateInductanceGroup"},
    {"OperateDisplay", "", "VLA2200 display"},
    {"SerialPortMenu", "StaticText18"},
    {"MCUinstalledText", "StaticText5"},
    {"MCUavailableText", "StaticText6"},
    {"PortCheck", "", "Use the serial port path"},
    {"PortField", "", "Serial port path"},
    {"IPField", "IPLabel"},
    {"PortNumField", "PortLabel"},
    {"FolderPath", "StaticText21"},
    {"StatusField", "StaticText23"},
    {"TesterField", "StaticText19"},
    {"TesterTermField", "", "Command Tester replies"},
};

// m_builder must be set before this call, since the pointer is used without a test; the same holds
// for the later steps. A false result should end the sequence, because later rows name parents
// that may then not exist.
bool Window1::CreateControls0()
{
    return m_builder->Build(Step0());
}

// Needs only step 0 before it, as every row here has TabPanel1 for its parent. When it returns,
// just the macro buttons with indexes 0, 1 and 4 exist, so code that walks all sixteen has to wait
// for step 2.
bool Window1::CreateControls1()
{
    return m_builder->Build(Step1());
}

// Completes the macro buttons and supplies the OperateReflectedPower field for the caption made in
// step 1. Apart from TabPanel1, the one parent its rows name is OperateATUGroup, which the same
// table creates first. It has to stay ahead of step 4, or the ATU frame and the filled display
// rectangle would be stacked above the controls that belong in front of them.
bool Window1::CreateControls2()
{
    return m_builder->Build(Step2());
}

// The group boxes and canvases that serve as parents here are in the same table, ahead of their
// children, so only TabPanel1 has to exist already. It still has to run before step 4, whose
// OperateFaultCanvas2 must be stacked above the OperateFaultCanvas made here.
bool Window1::CreateControls3()
{
    return m_builder->Build(Step3());
}

// This is the last step to create controls that kScreenReaderNames mentions, OperateDisplay among
// them, so the names cannot be given out any earlier than after this call.
bool Window1::CreateControls4()
{
    return m_builder->Build(Step4());
}

// Builds the last rows and then names controls for screen readers. The naming table has no entry
// for a row of this step: what it names comes from steps 0 to 4, such as FolderPath from step 0
// and OperateDisplay from step 4, so all of them must have run. False can mean that the build
// failed or that the naming did; in the second case this step's controls have already been created
// and are not removed here.
bool Window1::CreateControls5()
{
    // The order of the tests matters: || stops at a failed Build, so naming is not tried on an
    // incomplete window. Any result from NameControls that is not empty counts as failure. An
    // entry pairs a control with the control whose caption names it, as FolderPath with
    // StaticText21, or leaves the second name empty and gives fixed words, as OperateDisplay does
    // with "VLA2200 display". Renaming a row in any table therefore means changing the entries
    // that mention it, on either side of the pair.
    if (!m_builder->Build(Step5()) || !platform::NameControls(*m_builder, kScreenReaderNames).isEmpty())
        return false;
    // Runs only once the explicit names have been accepted. Its outcome does not enter the result:
    // from here on the step counts as done.
    platform::NameByCaptionsBeside(*m_builder);
    return true;
}
