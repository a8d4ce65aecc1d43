// What a user without a mouse types: Alt letters on menus and items, and
// Ctrl+Tab and its kin between the pages of a tab panel.

#include "platform/Controls.h"
#include "platform/KeyAccess.h"
#include "platform/TabPanel.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform;

// Its own number where that is one digit, else the first free letter that
// starts a word, else the first free letter, else none; never a digit of a
// longer number (another control's number: "Macro 11" is not Alt+1); a
// caption marked already keeps its mark.
TEST(Mnemonics, EachCaptionTakesItsOwnDigitOrAFreeLetterStartingAWordWherePossible)
{
    struct Case {
        const char* caption;
        const char* taken;
        const char* marked;
        const char* takenAfter;
    };
    const Case cases[] = {
        {"File", "", "&File", "f"},
        {"Verbose Logging", "at", "&Verbose Logging", "atv"},
        {"VLA2200 Firmware Release Notes...", "v", "VLA2200 &Firmware Release Notes...", "vf"},
        {"Zoom", "z", "Z&oom", "zo"},
        {"E&xit", "", "E&xit", ""},
        {"OK", "ok", "OK", "ok"},
        {"Macro 1", "", "Macro &1", "1"},
        {"Macro 1", "1", "&Macro 1", "1m"},
        {"Macro 11", "", "&Macro 11", "m"},
        {"Macro 13", "macr", "Macr&o 13", "macro"},
        {"Macro 15", "macro", "Macro 15", "macro"},
        {"17:", "", "17:", ""},
        {"6:", "", "&6:", "6"},
        {"1.8", "", "1.8", ""},
        {"PF2:", "", "PF&2:", "2"},
        {"2 Lines of 16 characters", "", "&2 Lines of 16 characters", "2"},
    };
    for (const Case& c : cases) {
        QString taken = QString::fromLatin1(c.taken);
        EXPECT_EQ(WithMnemonic(QString::fromLatin1(c.caption), taken).toStdString(), c.marked) << c.caption;
        EXPECT_EQ(taken.toStdString(), c.takenAfter) << c.caption;
    }
}

// Alt and a menu's letter opens that menu; the letter of an item in the
// open menu picks the item.
TEST(Mnemonics, AltAndTheLetterOpensTheMenuAndTheItemsLetterPicksIt)
{
    QWidget window;
    auto* bar = new QMenuBar(&window);
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    QMenu* view = bar->addMenu(QStringLiteral("View"));
    QAction* quit = file->addAction(QStringLiteral("Quit"));
    QAction* trace = view->addAction(QStringLiteral("Trace"));
    QAction* verbose = view->addAction(QStringLiteral("Verbose Logging"));
    GiveMnemonics(bar);
    EXPECT_EQ(quit->text(), "&Quit");
    EXPECT_EQ(verbose->text(), "&Verbose Logging");
    auto* field = new QLineEdit(&window);
    field->move(0, 40);
    window.resize(300, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();

    int traced = 0;
    QObject::connect(trace, &QAction::triggered, [&] { ++traced; });
    QTest::keyClick(field, Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 5000)) << "Alt+V opens View";
    EXPECT_FALSE(file->isVisible());
    QTest::keyClick(view, Qt::Key_T);
    EXPECT_TRUE(QTest::qWaitFor([&] { return traced == 1; }, 5000)) << "T picks Trace";
    static_cast<void>(quit);
}

// Ctrl+Tab and Ctrl+PageDown go to the next page, Ctrl+Shift+Tab and
// Ctrl+PageUp to the one before, from a control on a page; a page that
// cannot be chosen is passed over and the ends wrap round.
TEST(TabPanelKeys, CtrlTabAndCtrlPageKeysStepThroughThePages)
{
    QWidget window;
    auto* panel = new TabPanel(&window);
    panel->SetCaptions({"Port", "Firmware", "Operate", "Configuration"});
    panel->setGeometry(0, 0, 400, 300);
    auto* field = new QLineEdit(panel);
    field->setGeometry(20, 60, 100, 22);
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    panel->TabBar()->setTabEnabled(2, false);
    field->setFocus();

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers with;
        int page;
    };
    const Step steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_PageDown, Qt::ControlModifier, 3}, // past the page that cannot be chosen
        {Qt::Key_Tab, Qt::ControlModifier, 0},      // round the end
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 3},
        {Qt::Key_PageUp, Qt::ControlModifier, 1},
        {Qt::Key_PageUp, Qt::ControlModifier, 0},
    };
    for (const Step& s : steps) {
        QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : field;
        QTest::keyClick(at, s.key, s.with);
        EXPECT_EQ(panel->Value(), s.page) << "key " << s.key;
    }
}

// A radio group has one letter whatever is chosen in it: its box's title's
// where it has a titled box (Alt and it goes into the group on the chosen
// button, from wherever the arrows left the focus, and leaves the choice
// as it is), else one its buttons share, on the chosen one. A check box
// has one; a menu bar kept hidden takes no letter from a button ("Help"
// stays H).
TEST(Mnemonics, ARadioGroupKeepsOneLetterWhateverIsChosen)
{
    QWidget window;
    auto* bar = new QMenuBar(&window);
    bar->addMenu(QStringLiteral("Help"));
    GiveMnemonics(bar);
    bar->hide();
    auto* help = new QPushButton(QStringLiteral("Help"), &window);
    auto* check = new CheckBox(&window);
    check->setText(QStringLiteral("DHCP"));
    check->move(0, 250);
    help->move(0, 280);
    auto* box = new QGroupBox(QStringLiteral("Band"), &window);
    box->setGeometry(0, 0, 120, 240);
    const char* bandCaptions[] = {"160", "20", "Low", "All", "6"};
    QList<RadioButton*> bands;
    for (const char* caption : bandCaptions) {
        bands << new RadioButton(box);
        bands.back()->setText(QString::fromLatin1(caption));
        bands.back()->move(10, 20 + 30 * int(bands.size()));
    }
    // The two buttons share "c": the untitled group keeps it.
    auto* utc = new RadioButton(&window);
    utc->setText(QStringLiteral("UTC"));
    utc->move(150, 20);
    auto* local = new RadioButton(&window);
    local->setText(QStringLiteral("Local"));
    local->move(150, 50);
    bands[3]->SetValue(true);
    utc->SetValue(true);
    window.resize(300, 320);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    GiveWindowMnemonics(&window);
    EXPECT_EQ(help->text(), "&Help");
    EXPECT_EQ(check->text(), "&DHCP");
    EXPECT_EQ(utc->text(), "UT&C");

    for (RadioButton* chosen : bands) {
        chosen->SetValue(true); // as the amplifier's reply or a click sets it
        EXPECT_EQ(box->title(), "&Band") << chosen->text().toStdString();
        for (RadioButton* band : bands)
            EXPECT_EQ(band->text(), Unmarked(band->text())) << "a titled group's button has no letter of its own";
        // The arrows leave the focus on a button not chosen; Alt+B from
        // outside goes to the chosen one.
        RadioButton* other = chosen == bands[0] ? bands[1] : bands[0];
        other->setFocus();
        help->setFocus();
        QTest::keyClick(help, Qt::Key_B, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return chosen->hasFocus(); }, 5000))
            << "Alt+B goes into the group at " << chosen->text().toStdString();
        EXPECT_TRUE(chosen->Value());
    }
    local->SetValue(true);
    EXPECT_EQ(utc->text(), "UTC");
    EXPECT_EQ(local->text(), "Lo&cal");
    utc->SetValue(true);
    EXPECT_EQ(utc->text(), "UT&C");
    EXPECT_EQ(local->text(), "Local");
}

// The program's own controls keep their letters whatever the user names
// the buttons that carry the user's captions (a macro's): a user's caption
// takes only a letter no control of the program's that shows with it has
// (its page's, the window's, the menus'), or none, as the window is first
// lettered and after every rename; another page's letters are free to it.
// An "&" the user typed is drawn.
TEST(Mnemonics, TheUsersCaptionsTakeNoLetterOfTheProgramsOwnControls)
{
    QWidget window;
    auto* bar = new QMenuBar(&window);
    bar->addMenu(QStringLiteral("File"));
    bar->addMenu(QStringLiteral("Help"));
    GiveMnemonics(bar);
    auto* panel = new TabPanel(&window);
    panel->SetCaptions({"Tester", "Tools"});
    panel->setGeometry(0, 30, 400, 300);
    auto* clear = new QPushButton(QStringLiteral("Clear"), panel->Page(0));
    auto* edit = new QPushButton(QStringLiteral("Edit Macros"), panel->Page(0));
    auto* save = new QPushButton(QStringLiteral("Save"), panel->Page(1));
    const struct {
        const char* caption;
        const char* marked; // as the window is first lettered
    } macros[] = {{"Clock", "C&lock"}, {"Edit", "E&dit"}, {"Save", "&Save"}, {"Fish", "F&ish"},
                  {"1", "&1"},         {"Chef", "Chef"},  {"R&D", "&R&&D"}};
    QList<QPushButton*> buttons;
    for (const auto& m : macros) {
        buttons << new QPushButton(panel->Page(0));
        buttons.back()->move(0, 30 * int(buttons.size()));
        SetUserCaption(buttons.back(), QString::fromUtf8(m.caption));
    }
    window.resize(400, 330);
    window.show();
    GiveWindowMnemonics(&window);
    const auto programs = [&] {
        return QStringList{bar->actions()[0]->text(), bar->actions()[1]->text(), clear->text(), edit->text(),
                           save->text()};
    };
    const QStringList own = {"&File", "&Help", "&Clear", "&Edit Macros", "&Save"};
    EXPECT_EQ(programs(), own);
    for (int i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(buttons[i]->text().toStdString(), macros[i].marked);

    // Renamed while the window shows, each in turn to each caption.
    for (int i = 0; i < buttons.size(); ++i) {
        SetUserCaption(buttons[0], QString::fromUtf8(macros[i].caption));
        EXPECT_EQ(programs(), own) << macros[i].caption;
        const QChar letter = MarkedLetter(buttons[0]->text());
        EXPECT_TRUE(letter.isNull() || !QStringLiteral("fhce").contains(letter)) << buttons[0]->text().toStdString();
    }
    EXPECT_EQ(Unmarked(buttons[6]->text()), "R&D");
}
