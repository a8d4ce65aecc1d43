// The windows as users other than the plain one meet them: on a dark
// palette every text reads against what is drawn under it, a screen
// reader has a name for every control a user reads or sets, and a user
// without a mouse gets the focus back where a window was opened from.

#include "ShellFixture.h"

#include "clock/SetTime.h"
#include "help/HitMarker.h"
#include "macros/CommandMacroWin.h"
#include "operate/ReceiveEvents.h"
#include "platform/Controls.h"
#include "platform/KeyAccess.h"
#include "platform/Prompts.h"
#include "platform/ScreenReader.h"
#include "support/KeyTable.h"
#include "support/ProgramWindows.h"
#include "support/Readability.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <QTextLayout>
#include <map>
#include <set>

namespace {

class WindowsForEveryUser : public shelltest::ShellTest {};

constexpr const char* kDesktops[] = {"light", "dark"};

void expectReadable(QWidget* window, const QString& where)
{
    for (const testsupport::TextReading& r : testsupport::ReadTexts(window))
        EXPECT_GE(r.ratio, 4.5) << where.toStdString() << ": " << r.control.toStdString() << " \""
                                << r.text.toStdString() << "\" " << r.colour.name().toStdString() << " on "
                                << r.under.name().toStdString();
}

QString accessibleName(QWidget* w)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

// The main window as a user reads it: the Port tab's refusals and a lost
// link's reasons shown, a command sent and answered on the Command Tester,
// and the Operate tab as an amplifier fills it (its controls enabled, the
// advanced read-outs shown, the widest values and the fullest display).
void showEveryText(Window1& w)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.InvalidIPLabel()->show();
    w.InvalidPortLabel()->show();
    for (QLabel* reason : {w.OperateLinkReason(), w.ConfigLinkReason(), w.TesterLinkReason()}) {
        reason->setText(QStringLiteral("The VLA2200 is not answering."));
        reason->show();
    }
    w.TesterField()->setEnabled(true);
    w.TesterField()->setText(QStringLiteral("^rv"));
    w.TesterField_KeyDown(w.TesterField(), QStringLiteral(";"));
    Operate::AppendTesterReply(*w.TesterTermField()->document(), "^RV01.60;");
    w.EnableControls(true);
    w.SetAdvancedControls(true);
    testsupport::FillWidestValues(w);
    w.OperateDisplay()->setPlainText(QStringLiteral("160m ANT2 OPER\nFWD 1500W SWR 99.9"));
}

// The current tab of each of `window`'s tab panels is drawn joined to its
// page, as a tab widget draws it: its colour is nearer the page's than any
// other tab's, and not the others' (the style draws the others a shade
// darker than the page).
void expectCurrentTabsMarked(QWidget* window, const QString& where)
{
    const QImage image = window->grab().toImage();
    for (platform::TabPanel* panel : window->findChildren<platform::TabPanel*>()) {
        if (!panel->isVisibleTo(window) || panel->PageCount() < 2)
            continue;
        const QTabBar* bar = panel->TabBar();
        const auto fill = [&](int tab) {
            const QRect r = bar->tabRect(tab).translated(bar->mapTo(window, QPoint(0, 0)));
            return testsupport::CommonColour(image, r.adjusted(3, 3, -3, -3));
        };
        // The page just below the current tab, where no control stands
        // (below the strip of a panel on the page, whose own page is drawn
        // the same).
        const QRect tab = bar->tabRect(panel->Value()).translated(bar->pos());
        QRect below(tab.left() + 3, tab.bottom() + 4, tab.width() - 6, 3);
        for (platform::TabPanel* inner : panel->findChildren<platform::TabPanel*>())
            if (const QRect strip(inner->TabBar()->mapTo(panel, QPoint(0, 0)), inner->TabBar()->size());
                inner->isVisibleTo(window) && strip.intersects(below))
                below.moveTop(strip.bottom() + 4);
        const QColor page = testsupport::CommonColour(image, below.translated(panel->mapTo(window, QPoint(0, 0))));
        const QColor current = fill(panel->Value());
        for (int tab = 0; tab < panel->PageCount(); ++tab) {
            if (tab == panel->Value())
                continue;
            const QColor other = fill(tab);
            EXPECT_LT(testsupport::Contrast(current, page), testsupport::Contrast(other, page))
                << where.toStdString() << " " << panel->objectName().toStdString() << ": current "
                << current.name().toStdString() << ", tab " << tab << " " << other.name().toStdString() << ", page "
                << page.name().toStdString();
            EXPECT_GT(testsupport::Contrast(current, other), 1.01)
                << where.toStdString() << " " << panel->objectName().toStdString() << ": current "
                << current.name().toStdString() << ", tab " << tab << " " << other.name().toStdString();
        }
    }
}

// Every text of the main window's tabs and of the clock window (whose
// panel is painted white on every palette) against what is drawn under it.
void expectMainAndClockReadable(Window1& w, const QString& desktop)
{
    for (int tab = 0; tab < w.TabPanel1()->PageCount(); ++tab) {
        w.TabPanel1()->SetValue(tab);
        expectReadable(&w, QStringLiteral("%1 tab %2").arg(desktop).arg(tab));
        expectCurrentTabsMarked(&w, QStringLiteral("%1 tab %2").arg(desktop).arg(tab));
    }
    clockwin::SetTime& clock = clockwin::SetTime::Instance(&w);
    clock.show();
    expectReadable(&clock, QStringLiteral("%1 clock").arg(desktop));
    // The choices on its panel are drawn from the panel's own colour: the
    // one not made an empty disc, nearer the panel than the chosen one's
    // mark (on a dark palette over a white panel it was the filled one).
    const QImage image = clock.grab().toImage();
    const QColor panel =
        testsupport::CommonColour(image, QRect(clock.Rectangle1()->mapTo(&clock, QPoint(0, 0)), clock.Rectangle1()->size()));
    const auto discCentre = [&](QRadioButton* choice) {
        QStyleOptionButton option;
        option.initFrom(choice);
        const QRect disc = choice->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, choice);
        return image.pixelColor(choice->mapTo(&clock, disc.center()));
    };
    const bool utc = clock.UTCButton()->isChecked();
    const QColor chosen = discCentre(utc ? clock.UTCButton() : clock.LocalButton());
    const QColor open = discCentre(utc ? clock.LocalButton() : clock.UTCButton());
    EXPECT_LT(testsupport::Contrast(open, panel), testsupport::Contrast(chosen, panel))
        << desktop.toStdString() << " clock: the choice not made " << open.name().toStdString() << ", the one made "
        << chosen.name().toStdString() << ", on " << panel.name().toStdString();
    clock.close();
}

} // namespace

// Each window on the default and on a dark palette.
TEST_F(WindowsForEveryUser, EveryTextReadsOnTheLightAndTheDarkPalette)
{
    for (const char* desktop : kDesktops) {
        SCOPED_TRACE(desktop);
        TearDown();
        const testsupport::DesktopPalette palette(QLatin1String(desktop) == QLatin1String("dark"));
        SetUp();
        Window1& w = Start();
        showEveryText(w);
        expectMainAndClockReadable(w, QLatin1String(desktop));
    }
}

// Every window on the palette the desktop gives the program: ctest runs
// this under each colour scheme qt6ct ships, through qt6ct's own platform
// theme, as well as on the default palette.
TEST_F(WindowsForEveryUser, EveryTextReadsOnTheDesktopsPalette)
{
    const QString desktop = testsupport::DesktopPaletteName();
    Window1& w = Start();
    showEveryText(w);
    expectMainAndClockReadable(w, desktop);
    w.close();
    testsupport::ForEachProgramWindow([&](const QString& what, QWidget& window) {
        expectReadable(&window, QStringLiteral("%1, %2").arg(desktop, what));
        expectCurrentTabsMarked(&window, QStringLiteral("%1, %2").arg(desktop, what));
    });
}

// The desktop switched to its dark palette while the program runs, and
// back: every window built before reads on the palette it then has.
TEST_F(WindowsForEveryUser, EveryTextReadsAfterThePaletteIsSwitchedWhileRunning)
{
    testsupport::PaletteSwitch desktop;
    Window1& w = Start();
    showEveryText(w);
    clockwin::SetTime::Instance(&w);
    for (const bool dark : {true, false}) {
        const QString to = dark ? QStringLiteral("switched to dark") : QStringLiteral("switched back to light");
        ASSERT_TRUE(desktop.To(dark)) << to.toStdString() << ": the palette did not change";
        expectMainAndClockReadable(w, to);
    }
}

// The desktop switched while the Command Tester holds a long history: the
// switch changes no stretch of it and leaves no undo step behind (each
// echo's colour follows the terminal's base all the same), and the Operate
// display keeps the ground of its design, its text reading on it. Under
// qt6ct, to each of its colour schemes in turn.
TEST_F(WindowsForEveryUser, APaletteSwitchLeavesTheHistoryAndTheDisplaysGroundAsTheyWere)
{
    testsupport::PaletteSwitch desktop;
    Window1& w = Start();
    showEveryText(w);
    for (int line = 0; line < 5000; ++line) {
        w.TesterField()->setText(QStringLiteral("^fw"));
        w.TesterField_KeyDown(w.TesterField(), QStringLiteral(";"));
    }
    QTextDocument& history = *w.TesterTermField()->document();
    int changes = 0;
    QObject::connect(&history, &QTextDocument::contentsChange, &w, [&] { ++changes; });
    const int undoSteps = history.availableUndoSteps();
    const QColor designed(0xD7, 0xEA, 0xFF);
    for (const QString& scheme : desktop.Schemes()) {
        SCOPED_TRACE(scheme.toStdString());
        ASSERT_TRUE(desktop.ToNamed(scheme)) << "the palette did not change";
        EXPECT_EQ(changes, 0) << "stretches of the history changed";
        EXPECT_EQ(history.availableUndoSteps(), undoSteps);

        w.TabPanel1()->SetValue(4);
        expectReadable(&w, scheme + QStringLiteral(", Command Tester"));
        w.TabPanel1()->SetValue(2);
        platform::TextArea* display = w.OperateDisplay();
        const QImage image = w.grab().toImage();
        const QColor ground =
            testsupport::CommonColour(image, QRect(display->mapTo(&w, QPoint(0, 0)), display->size()).adjusted(2, 2, -2, -2));
        EXPECT_EQ(ground, designed) << ground.name().toStdString();
        const QColor text = display->palette().color(QPalette::Active, QPalette::Text);
        EXPECT_GE(testsupport::Contrast(text, ground), 4.5) << text.name().toStdString();
    }
}

// The help's search hits are marked yellow whatever the page's colours:
// the marked words are read against the mark.
TEST_F(WindowsForEveryUser, TheHelpsSearchMarkReadsOnBothPalettes)
{
    for (const char* desktop : kDesktops) {
        SCOPED_TRACE(desktop);
        const testsupport::DesktopPalette palette(QLatin1String(desktop) == QLatin1String("dark"));
        QTextEdit page;
        help::HitMarker marker(page.document());
        marker.SetTerm(QStringLiteral("band"));
        page.setHtml(QStringLiteral("<p>Choose the band with the Band buttons.</p>"));
        int marks = 0;
        for (QTextBlock block = page.document()->begin(); block.isValid(); block = block.next())
            for (const QTextLayout::FormatRange& mark : block.layout()->formats()) {
                ++marks;
                const QColor text = mark.format.hasProperty(QTextFormat::ForegroundBrush)
                                        ? mark.format.foreground().color()
                                        : page.palette().color(QPalette::Text);
                EXPECT_GE(testsupport::Contrast(text, mark.format.background().color()), 4.5)
                    << text.name().toStdString() << " on " << mark.format.background().color().name().toStdString();
            }
        EXPECT_EQ(marks, 2);
    }
}

// What a screen reader says for each control a user reads or sets: a
// read-out the caption beside it, a field its label, the rest what they
// are for; and no field, list or box of the window goes without a name.
TEST_F(WindowsForEveryUser, AScreenReaderNamesEveryReadOutAndField)
{
    Window1& w = Start();
    const struct {
        QWidget* control;
        const char* name;
    } named[] = {
        {w.OperateForwardPower(), "Forward W"},   {w.OperateReflectedPower(), "Reflected W"},
        {w.OperateSWR(), "SWR"},                  {w.OperateBypassSWR(), "Bypass SWR"},
        {w.OperateFrequency(), "Frequency"},      {w.OperateInputPower(), "Input W"},
        {w.OperatePACurrent(), "PA Current"},     {w.OperatePAVoltage(), "PA Voltage"},
        {w.OperateTemperature(), "Temperature C"}, {w.OperateDissPower(), "Dissipated W"},
        {w.OperateEfficiency(), "Efficiency %"},  {w.IPField(), "IP"},
        {w.PortNumField(), "Port"},               {w.FolderPath(), "Local folder for firmware files"},
        {w.StatusField(), "Activity Log"},
        {w.TesterField(), "Enter VLA2200 command. Return key or semicolon sends"},
        {w.TesterTermField(), "Command Tester replies"}, {w.OperateDisplay(), "VLA2200 display"},
        {w.SerialPortMenu(), "Choose Serial Port connected to VLA2200"},
    };
    for (const auto& n : named) {
        ASSERT_NE(n.control, nullptr) << n.name;
        EXPECT_EQ(accessibleName(n.control).toStdString(), n.name) << n.control->objectName().toStdString();
    }
    for (const platform::ControlInfo& info : w.Builder().Controls()) {
        auto* control = qobject_cast<QWidget*>(info.object.data());
        const bool userReadsOrSets =
            QStringList{"TextField", "TextArea", "PopupMenu", "UpDownArrows", "CheckBox", "RadioButton", "ListBox"}
                .contains(info.kind);
        if (control && userReadsOrSets) {
            EXPECT_FALSE(accessibleName(control).isEmpty()) << info.name.toStdString() << " " << info.index;
        }
    }
}

// The same over every other window of the program: each field, list, box
// and read-out a user reads or sets on any page has a name, and the names
// of the key fields are their captions (or, with none on the screen, what
// they hold).
TEST_F(WindowsForEveryUser, AScreenReaderNamesEveryControlOfEveryWindow)
{
    const std::map<std::pair<QString, QString>, QString> expected = {
        {{"configuration editor", "IPField"}, "IP Address"},
        {{"configuration editor", "SubNetField"}, "Subnet Mask"},
        {{"configuration editor", "GatewayField"}, "Default Gateway"},
        {{"configuration editor", "PortNumField"}, "Port"},
        {{"configuration editor", "MACField"}, "MAC Address"},
        {{"configuration editor", "BypassThreshold"}, "Bypass"},
        {{"configuration editor", "StopSearchThreshold"}, "Stop Search"},
        {{"configuration editor", "NoMatchThreshold"}, "No Match"},
        {{"configuration editor", "BannerLine1"}, "Power-on Banner line 1"},
        {{"configuration editor", "BannerLine2"}, "Power-on Banner line 2"},
        {{"ATU settings pane", "ATUSettingsPerBin[0]"}, "160"},
        {{"PF keys pane", "PF2Text"}, "PF2"},
        {{"macro editor", "MacroField[0]"}, "Macro Label 1"},
        {{"macro editor", "MacroCommand[2]"}, "Macro Commands 3"},
        {{"fault table", "TextArea1"}, "Fault Table"},
        {{"firmware load", "ActivityLog"}, "Activity Log"},
    };
    std::set<std::pair<QString, QString>> seen;
    QStringList unnamed;
    testsupport::ForEachProgramWindow([&](const QString& what, QWidget& window) {
        const QString windowName = what.section(QLatin1Char(','), 0, 0);
        for (QWidget* control : window.findChildren<QWidget*>()) {
            const QString name = accessibleName(control);
            const auto key = std::make_pair(windowName, control->objectName());
            if (const auto it = expected.find(key); it != expected.end() && !seen.contains(key)) {
                seen.insert(key);
                EXPECT_EQ(name.toStdString(), it->second.toStdString()) << windowName.toStdString() << ": "
                                                                        << key.second.toStdString();
            }
            if (!control->isVisibleTo(&window) || !control->isEnabled())
                continue;
            const bool setOrRead = qobject_cast<QLineEdit*>(control) || qobject_cast<QTextEdit*>(control) ||
                                   qobject_cast<QPlainTextEdit*>(control) || qobject_cast<QComboBox*>(control) ||
                                   qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QCheckBox*>(control) ||
                                   qobject_cast<QRadioButton*>(control) || qobject_cast<QListWidget*>(control);
            // Parts of a control (a box's own line edit) are named with it.
            const bool part = control->parentWidget() && (qobject_cast<QComboBox*>(control->parentWidget()) ||
                                                          qobject_cast<QAbstractSpinBox*>(control->parentWidget()));
            if (setOrRead && !part && name.isEmpty())
                unnamed << QStringLiteral("%1: %2").arg(what, control->objectName());
        }
    });
    unnamed.removeDuplicates();
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
    for (const auto& [key, name] : expected)
        EXPECT_TRUE(seen.contains(key)) << key.first.toStdString() << ": " << key.second.toStdString();
}

// A window opened from a button gives the focus back to that button when
// it closes, the keyboard user's place kept: also a Configuration tool's
// button, which is held disabled (with its tab) while the tool runs.
TEST_F(WindowsForEveryUser, TheFocusIsBackOnTheButtonThatOpenedAWindow)
{
    Window1& w = Start();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const struct {
        int tab;
        QPushButton* opener;
        const char* cancel;
    } cases[] = {
        {4, w.EditMacrosButton(), "PushButton2"},
        {3, w.SetDateTimeButton(), "CancelButton"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opener->objectName().toStdString());
        w.TabPanel1()->SetValue(c.tab);
        c.opener->setEnabled(true); // as with the amplifier there
        c.opener->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), c.opener);
        bool shown = false;
        testsupport::Prompts().QueueModalAction([&](QDialog& dialog) {
            shown = dialog.isVisible() && QTest::qWaitForWindowActive(&dialog);
            dialog.findChild<QPushButton*>(QLatin1String(c.cancel))->click();
        });
        QTest::keyClick(c.opener, Qt::Key_Space);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == c.opener; }, 5000))
            << "focus on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    }
}

// What a screen reader meets in every window: each one-of choice is a radio
// button, the window itself has a name (an untitled message box or
// question too, and they tell their message once), no control it reads lies
// wholly outside its window, and a label that shows a value (the clock's
// times, the firmware's versions) is named by its value and labelled by its
// caption.
TEST_F(WindowsForEveryUser, AScreenReaderHearsEachChoiceEachWindowAndEachValueAsItIs)
{
    QStringList faults;
    std::set<QString> windowsSeen;
    testsupport::ForEachProgramWindow([&](const QString& what, QWidget& window) {
        const QString windowName = what.section(QLatin1Char(','), 0, 0);
        if (windowName.endsWith(QLatin1String(" pane")))
            return; // named within the editor that embeds it
        if (accessibleName(&window).isEmpty())
            faults << windowName + ": the window has no name";
        // Told by a label that captions nothing, as a screen reader reads
        // a window's words as it opens (its own rule: three words or
        // more), and once: not again as the window's description.
        if (windowName == QLatin1String("message box") || windowName == QLatin1String("question")) {
            bool told = false;
            for (QLabel* label : window.findChildren<QLabel*>())
                told |= label->isVisibleTo(&window) && !label->buddy() &&
                        label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts).size() >= 3;
            if (!told)
                faults << windowName + ": the message is not told";
            if (!QAccessible::queryAccessibleInterface(&window)->text(QAccessible::Description).isEmpty())
                faults << windowName + ": the message is told twice, as the window's description too";
        }
        windowsSeen.insert(windowName);
        for (auto* radio : window.findChildren<platform::RadioButton*>())
            if (QAccessible::queryAccessibleInterface(radio)->role() != QAccessible::RadioButton)
                faults << QStringLiteral("%1: %2 \"%3\" is no radio button").arg(what, radio->objectName(), radio->text());
        for (QWidget* control : window.findChildren<QWidget*>()) {
            const QRect at(control->mapTo(&window, QPoint(0, 0)), control->size());
            if (control->isVisibleTo(&window) && !at.intersects(window.rect()))
                faults << QStringLiteral("%1: %2 lies outside the window").arg(what, control->objectName());
        }
    });
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(windowsSeen.contains(QStringLiteral("message box")));

    Window1& w = Start();
    clockwin::SetTime& clock = clockwin::SetTime::Instance(&w);
    clock.PCTime()->setText(QStringLiteral("26-12-16 14:02:09"));
    const struct {
        QLabel* value;
        const char* name;
    } values[] = {
        {clock.PCTime(), "PC Date and Time"},
        {clock.VLATime(), "VLA2200 Date and Time"},
        {w.findChild<QLabel*>(QStringLiteral("MCUinstalledText")), "Installed in VLA2200"},
    };
    for (const auto& v : values) {
        ASSERT_NE(v.value, nullptr) << v.name;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(v.value);
        EXPECT_EQ(face->text(QAccessible::Name), v.value->text()) << v.name << ": its value is not its name";
        QStringList labels;
        for (const auto& [label, relation] : face->relations(QAccessible::Label))
            labels << platform::NameFromCaption(label->text(QAccessible::Name));
        EXPECT_TRUE(labels.contains(QString::fromUtf8(v.name))) << v.name << ": labelled by \""
                                                                       << labels.join("\", \"").toStdString() << "\"";
    }
    clock.close();
}

// The key table: in every window, on every page, each button, check box,
// chosen radio button and caption of a field a user can Tab to has an Alt
// letter of its own among what shows with it (the menus' letters too),
// where a letter of its caption is free, and Alt with that letter reaches
// it: a button gets the shortcut, a field the focus. A digit is only a
// caption's own number, and Help is H.
TEST_F(WindowsForEveryUser, EveryButtonAndCaptionedFieldHasAnAltLetterOfItsOwnThatReachesIt)
{
    QStringList faults;
    int reached = 0;
    testsupport::ForEachProgramWindow([&](const QString& what, QWidget& shown) {
        // A pane is lettered with the editor that embeds it.
        if (what.endsWith(QLatin1String(" pane")))
            return;
        QWidget& window = *shown.window();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window)) {
            faults << what + ": not active";
            return;
        }
        faults << testsupport::KeyTableFaults(what, window, reached);
    });
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(reached, 0);
}
