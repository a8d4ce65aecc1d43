// What a user without a mouse types: Alt letters on menus and items, and
// Ctrl+Tab and its kin between the pages of a tab panel.

#include "platform/Controls.h"
#include "platform/KeyAccess.h"
#include "platform/TabPanel.h"

#include <QAction>
#include <QApplication>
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

// A radio group has one letter, on its chosen button: Alt and it goes into
// the group and leaves the choice as it is; the letter goes with the
// choice. A check box has one; a menu bar kept hidden takes no letter
// from a button ("Help" stays H).
TEST(Mnemonics, ARadioGroupsLetterIsOnItsChosenButtonAndFollowsTheChoice)
{
    QWidget window;
    auto* bar = new QMenuBar(&window);
    bar->addMenu(QStringLiteral("Help"));
    GiveMnemonics(bar);
    bar->hide();
    auto* help = new QPushButton(QStringLiteral("Help"), &window);
    auto* check = new CheckBox(&window);
    check->setText(QStringLiteral("DHCP"));
    RadioButton* bands[3];
    const char* captions[] = {"160", "Low", "All"};
    for (int i = 0; i < 3; ++i) {
        bands[i] = new RadioButton(&window);
        bands[i]->setText(QString::fromLatin1(captions[i]));
        bands[i]->move(0, 30 * (i + 1));
    }
    check->move(0, 120);
    help->move(0, 150);
    bands[2]->SetValue(true);
    window.resize(200, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    GiveWindowMnemonics(&window);

    EXPECT_EQ(help->text(), "&Help");
    EXPECT_EQ(check->text(), "&DHCP");
    EXPECT_EQ(bands[0]->text(), "160");
    EXPECT_EQ(bands[1]->text(), "Low");
    EXPECT_EQ(bands[2]->text(), "&All");
    help->setFocus();
    QTest::keyClick(help, Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bands[2]->hasFocus(); }, 5000)) << "Alt+A goes into the group";
    EXPECT_TRUE(bands[2]->Value());

    bands[1]->SetValue(true); // as the amplifier's reply or a click sets it
    EXPECT_EQ(bands[2]->text(), "All");
    EXPECT_EQ(bands[1]->text(), "&Low");
    bands[0]->SetValue(true);
    EXPECT_EQ(bands[1]->text(), "Low");
    EXPECT_EQ(bands[0]->text(), "160") << "a two-digit caption takes a letter or none";
}
