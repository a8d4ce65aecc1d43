// Every accessor of the editor and of its panes returns its own control,
// of its kind and with its caption, hidden controls included; a set's
// accessor finds a member by its index, not by its place in the creation
// order.

#include "EditorFixture.h"

#include "cfgedit/ABcc.h"
#include "cfgedit/PFcc.h"
#include "platform/WindowBuilder.h"

#include <QGroupBox>
#include <QPushButton>

using namespace cfgedittest;

namespace {

// Checks the editor's accessors against two tables, one row for each control that stands alone and
// one for each indexed set. A row keeps the accessor as a function pointer beside the name, kind
// and caption its control should have. The first test walks both tables, compares the control
// returned with the one the editor's builder finds under the same name, and then looks at its
// class and text through two helpers. The second test does the like by hand for the two panes,
// which are built without an editor.
class Accessors : public EditorTest {};

// The caption or text a control shows as built.
QString Caption(QWidget* w)
{
    // Push buttons, check boxes and radio buttons are all answered here, since their common Qt
    // base holds the text.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* f = qobject_cast<QLineEdit*>(w))
        return f->text();
    if (auto* a = qobject_cast<QTextEdit*>(w))
        return a->toPlainText();
    // The tab captions become one string, so that a single comparison covers their number and
    // order: "Page 1|Page 2" fails if a tab is missing or moved.
    if (auto* t = qobject_cast<platform::TabPanel*>(w))
        return t->Captions().join(QLatin1Char('|'));
    // A control that matches no cast gives a null string, which compares equal to the "" in the
    // tables.
    return {};
}

// Asks the object itself for its class by qobject_cast, independently of the kind the builder
// recorded, which the first test compares separately. A subclass passes as its base.
bool IsKind(QWidget* w, const QString& kind)
{
    if (kind == QLatin1String("PushButton"))
        return qobject_cast<QPushButton*>(w);
    if (kind == QLatin1String("Label"))
        return qobject_cast<QLabel*>(w);
    if (kind == QLatin1String("TabPanel"))
        return qobject_cast<platform::TabPanel*>(w);
    if (kind == QLatin1String("GroupBox"))
        return qobject_cast<QGroupBox*>(w);
    if (kind == QLatin1String("RadioButton"))
        return qobject_cast<platform::RadioButton*>(w);
    if (kind == QLatin1String("CheckBox"))
        return qobject_cast<platform::CheckBox*>(w);
    if (kind == QLatin1String("TextField"))
        return qobject_cast<platform::TextField*>(w);
    if (kind == QLatin1String("TextArea"))
        return qobject_cast<platform::TextArea*>(w);
    if (kind == QLatin1String("UpDownArrows"))
        return qobject_cast<platform::UpDownArrows*>(w);
    // A kind spelt differently from the names above fails its row rather than passing unchecked.
    return false;
}

using E = EditConfig;

// The accessors return different pointer types; get brings them to QWidget* so that one loop can
// call them all.
struct Single {
    const char* name;
    const char* kind;
    const char* caption;   // nullptr: not checked (long texts)
    QWidget* (*get)(const E&);
};

// The name is made from the same token as the call, so the string looked up in the builder cannot
// drift from the accessor tested. The lambda captures nothing and so converts to the plain
// function pointer.
#define ONE(n, k, c) Single{#n, k, c, [](const E& e) -> QWidget* { return e.n(); }}

// The captions are those of an editor just built, with no amplifier's values read into it. Adding
// or removing a row changes the totals of 53 and 60 expected below.
const Single kSingles[] = {
    ONE(SaveButton, "PushButton", "OK"),
    ONE(CancelButton, "PushButton", "Cancel"),
    ONE(ApplyButton, "PushButton", "Apply"),
    ONE(HelpButton, "PushButton", "Help"),
    ONE(StatusLabel, "Label", ""),
    ONE(BasePanel, "TabPanel", "Page 1|Page 2"),
    ONE(TabPanel1, "TabPanel", "Antenna Enable/Prefer|ATU SWR Thresholds|ATU HiSWR Retune|ATU Mode Switch"),
    ONE(BandAntennaGroup, "GroupBox", "Band"),
    ONE(EnabledAntennaGroup, "GroupBox", "Enabled"),
    ONE(PreferredAntennaGroup, "GroupBox", "Preferred"),
    ONE(BandThresholdGroup, "GroupBox", "Band"),
    ONE(ThresholdsGroup, "GroupBox", "ATU SWR Thresholds"),
    ONE(RetuneLabel, "Label", "Retune"),
    ONE(BypassThreshold, "TextField", "0"),
    ONE(BypassLabel, "Label", "Bypass"),
    ONE(StopSearchThreshold, "TextField", "0"),
    ONE(StopSearchLabel, "Label", "Stop Search"),
    ONE(RetuneThreshold, "TextField", "0"),
    ONE(NoMatchLabel, "Label", "No Match"),
    ONE(NoMatchThreshold, "TextField", "0"),
    ONE(RetuneUD, "UpDownArrows", ""),
    ONE(BypassUD, "UpDownArrows", ""),
    ONE(StopSearchUD, "UpDownArrows", ""),
    ONE(NoMatchUD, "UpDownArrows", ""),
    ONE(ATUModeSwitchGroup, "GroupBox", "ATU Mode Switch"),
    ONE(ThresholdsLabel, "Label", "Choose Band, then SWR thresholds for that band"),
    ONE(Antennaslabel, "Label", "Choose Band, then antennas for that band"),
    ONE(HiSWRRetuneLabel, "Label", nullptr),
    ONE(BandRetuneGroup, "GroupBox", "Band"),
    ONE(ModeSwitchLabel, "Label", nullptr),
    ONE(TabPanel2, "TabPanel", "ATU XCVR Key|Network|Banner"),
    ONE(BannerLabel3, "Label", "Power-on Banner:"),
    ONE(BannerLabel4, "Label", "2 Lines of 16 characters"),
    ONE(BannerLine1, "TextField", ""),
    ONE(BannerLine2, "TextField", ""),
    ONE(ATUKeyLabel, "Label", "Would you like the amplifier to key your Q7/Q7S when needed for ATU Tuning?"),
    ONE(ATUKeyGroup, "GroupBox", "ATU XCVR Key"),
    ONE(IPField, "TextField", ""),
    ONE(SubNetField, "TextField", ""),
    ONE(GatewayField, "TextField", ""),
    ONE(MACField, "TextField", ""),
    ONE(IPLabel, "Label", "IP Address:"),
    ONE(SubnetLabel, "Label", "Subnet Mask:"),
    ONE(GatewayLabel, "Label", "Default Gateway:"),
    ONE(MACLabel, "Label", "MAC Address:"),
    ONE(InvalidIPLabel, "Label", "Invalid IP!"),
    ONE(InvalidMaskLabel, "Label", "Invalid Mask!"),
    ONE(InvalidGatewayLabel, "Label", "Invalid Gateway!"),
    ONE(IPLabel1, "Label", "Port:"),
    ONE(InvalidPortLabel, "Label", "Invalid Port!"),
    ONE(PortNumField, "TextField", "1500"),
    ONE(DHCP, "CheckBox", "DHCP"),
    ONE(WOL, "CheckBox", "Wake On LAN"),
};

#undef ONE

// One row stands for a whole set: the length of captions decides how many members are checked,
// from index 0 up.
struct Set {
    const char* name;
    const char* kind;
    QStringList captions;   // by index
    QWidget* (*get)(const E&, qint64);
};

// The captions come last because they contain commas: the variable arguments gather them again
// into one list.
#define SET(n, k, ...) Set{#n, k, {__VA_ARGS__}, [](const E& e, qint64 i) -> QWidget* { return e.n(i); }}

// The position is the band index used throughout: 0 is "160", 4 is "30", 11 is "All". This list
// must stay above kSets, which copies it while the file's globals are initialized in order.
const QStringList kBandCaptions = {"160", "80", "60", "40", "30", "20", "17", "15", "12", "10", "6", "All"};

const Set kSets[] = {
    Set{"AntennaBandButton", "RadioButton", kBandCaptions, [](const E& e, qint64 i) -> QWidget* { return e.AntennaBandButton(i); }},
    SET(AntEnabled, "CheckBox", "ANT 1", "ANT 2"),
    SET(AntPreferred, "RadioButton", "Last Used", "ANT 1", "ANT 2"),
    Set{"ThresholdsBandButton", "RadioButton", kBandCaptions, [](const E& e, qint64 i) -> QWidget* { return e.ThresholdsBandButton(i); }},
    SET(ATUModeSwitch, "RadioButton", "The same for all bands/antennas", "Per-band per-antenna"),
    Set{"RetuneBand", "CheckBox", kBandCaptions, [](const E& e, qint64 i) -> QWidget* { return e.RetuneBand(i); }},
    SET(ATUXcvrKey, "RadioButton", "No thanks, I prefer to push TUNE myself", "Request Q7 TUNE POWER when needed"),
};

#undef SET

} // namespace

TEST_F(Accessors, EveryAccessorReturnsItsOwnControl)
{
    EditConfig e(&mainWindow);
    ASSERT_TRUE(e.BuildError().isEmpty());
    // 53 single controls and 7 sets; a row dropped from either table is noticed here.
    EXPECT_EQ(std::size(kSingles) + std::size(kSets), 60u);
    // Controls really visited: [0] counts the single ones, [1] the members of sets.
    int kinds[2] = {0, 0};
    for (const Single& s : kSingles) {
        QWidget* w = s.get(e);
        // An assertion that ends the test, because Caption and IsKind are of no use on a null
        // pointer.
        ASSERT_TRUE(w) << s.name;
        // Comparing the pointers catches two accessors swapped between controls of the same kind
        // and text, such as BypassThreshold and RetuneThreshold, which both show "0".
        EXPECT_EQ(w, e.Builder().Find(s.name)) << s.name;
        EXPECT_EQ(e.Builder().Info(s.name)->kind, s.kind) << s.name;
        EXPECT_TRUE(IsKind(w, s.kind)) << s.name;
        if (s.caption) {
            EXPECT_EQ(Caption(w), s.caption) << s.name;
        }
        ++kinds[0];
    }
    for (const Set& set : kSets) {
        for (int i = 0; i < set.captions.size(); ++i) {
            QWidget* w = set.get(e, i);
            ASSERT_TRUE(w) << set.name << i;
            EXPECT_EQ(w, e.Builder().Find(set.name, i)) << set.name << i;
            // The control must also carry its own index, not merely be found under it.
            EXPECT_EQ(platform::IndexOf(w), i) << set.name;
            EXPECT_TRUE(IsKind(w, set.kind)) << set.name << i;
            EXPECT_EQ(Caption(w), set.captions[i]) << set.name << i;
            ++kinds[1];
        }
    }
    EXPECT_EQ(kinds[0], 53);
    // 12 + 2 + 3 + 12 + 2 + 12 + 2 members, in the order of kSets.
    EXPECT_EQ(kinds[1], 45);
    // By index, not by creation order; hidden controls are found too.
    EXPECT_EQ(e.AntennaBandButton(4)->text(), "30");
    EXPECT_EQ(e.ThresholdsBandButton(4)->text(), "30");
    EXPECT_EQ(e.RetuneBand(0)->text(), "160");
    // isHidden() is true only for a widget hidden in its own right, so the check holds its meaning
    // although the editor's window is not shown here. The casts give the braced list one element
    // type.
    for (QWidget* hidden : {static_cast<QWidget*>(e.WOL()), static_cast<QWidget*>(e.InvalidIPLabel()),
                            static_cast<QWidget*>(e.InvalidMaskLabel()), static_cast<QWidget*>(e.InvalidGatewayLabel()),
                            static_cast<QWidget*>(e.InvalidPortLabel())})
        EXPECT_TRUE(hidden->isHidden());
}

TEST_F(Accessors, PaneAccessors)
{
    PFcc pf;
    EXPECT_EQ(pf.PF1Label()->text(), "PF1:");
    EXPECT_EQ(pf.PF2Label()->text(), "PF2:");
    EXPECT_EQ(pf.PFKeysLabel()->text(), "Enter Commands for Program Function Keys:");
    EXPECT_EQ(pf.PF1Text(), pf.Builder().Find("PF1Text"));
    EXPECT_EQ(pf.PF2Text(), pf.Builder().Find("PF2Text"));
    EXPECT_EQ(pf.PF1Text()->LimitText(), 127);

    ABcc ab;
    // Only a part of this long text is checked.
    EXPECT_TRUE(ab.ABLabel()->text().contains("1 to 31 ATU settings"));
    EXPECT_EQ(ab.ATUSettingPerBinGroup()->title(), "ATU Settings per Bin");
    const QStringList labels = {"160:", "80:", "60:", "40:", "30:", "20:", "17:", "15:", "12:", "10:", "6:"};
    // Eleven bands, 0 to 10: this pane's labels have no "All" entry.
    for (int band = 0; band < 11; ++band) {
        EXPECT_EQ(ab.ATUSettingsPerBinLabel(band)->text(), labels[band]);
        EXPECT_EQ(ab.ATUSettingsPerBin(band)->text(), "0");
        // Two characters are enough for the largest setting the label names, 31.
        EXPECT_EQ(ab.ATUSettingsPerBin(band)->maxLength(), 2);
        EXPECT_EQ(platform::IndexOf(ab.ATUSettingsPerBin(band)), band);
    }
}
