// What a user without a mouse types: Alt letters on menus and items, and
// Ctrl+Tab and its kin between the pages of a tab panel.

#include "platform/KeyAccess.h"
#include "platform/TabPanel.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform;

// The first free letter that starts a word, else the first free letter,
// else none; a caption marked already keeps its mark.
TEST(Mnemonics, EachCaptionTakesAFreeLetterStartingAWordWherePossible)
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
