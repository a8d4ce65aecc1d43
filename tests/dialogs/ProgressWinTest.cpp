/*
 * Checks the progress sheet shown during long jobs and the small start-up notice. Cancel does not
 * stop a job or close the sheet: it raises m_CancelRequested, and the sheet stays up until close()
 * is called. Instance() makes a window when none is up, while Current() just looks and may return
 * null, so after a close the next job gets a fresh sheet with a clear flag. Over a main window,
 * PlaceOver() comes first and ShowWithin() then shows the sheet as that window's child without
 * waiting.
 */
#include "DialogTestSupport.h"

#include "dialogs/ProgressWin.h"

#include <QMainWindow>
#include <QMenuBar>

using dialogs::initWin;
using dialogs::ProgressWin;
using dialogtest::DialogTest;

namespace {

class ProgressSheet : public DialogTest {};
class StartupNotice : public DialogTest {};

} // namespace

TEST_F(ProgressSheet, LayoutAsDesigned)
{
    ProgressWin& sheet = ProgressWin::Instance();
    sheet.StaticText1()->setText(QStringLiteral("Saving VLA2200 Configuration"));
    EXPECT_EQ(sheet.size(), QSize(300, 115));
    EXPECT_EQ(sheet.minimumSize(), sheet.maximumSize());
    EXPECT_TRUE(sheet.windowTitle().isEmpty());
    // No close box, unlike the start-up notice, so the title bar offers the user no button to end
    // the sheet.
    EXPECT_FALSE(sheet.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(sheet.m_CancelRequested);
    EXPECT_EQ(platform::LayoutDump(sheet.Builder()),
              QStringLiteral("ProgressBar1 ProgressBar 20,52 260x20 visible enabled size=0 text=\"0/100\"\n"
                             "StaticText1 Label 20,20 274x20 visible enabled size=0 fg=000000 "
                             "text=\"Saving VLA2200 Configuration\"\n"
                             "CancelButton PushButton 200,84 80x20 visible enabled size=0 text=\"Cancel\"\n"));
    EXPECT_TRUE(sheet.StaticText1()->alignment() & Qt::AlignHCenter);
    EXPECT_FALSE(sheet.CancelButton()->focusPolicy() & Qt::TabFocus) << "not in the tab order";
    EXPECT_FALSE(sheet.CancelButton()->isDefault());
    // Set after the dump, which expects the untouched bar at 0/100; the picture shows it at 40.
    sheet.ProgressBar1()->SetValue(40);
    sheet.Show();
    dialogtest::SavePicture(sheet, QStringLiteral("ProgressWin"));
}

TEST_F(ProgressSheet, CancelOnlyRaisesTheFlagAndANewSheetStartsClear)
{
    ProgressWin& sheet = ProgressWin::Instance();
    sheet.StaticText1()->setText(QStringLiteral("Restoring configuration"));
    sheet.ProgressBar1()->setMaximum(3000);
    sheet.ProgressBar1()->SetValue(1200);
    sheet.Show();

    sheet.CancelButton()->click();
    // The second press must leave the flag raised: it is a request, not a toggle.
    sheet.CancelButton()->click();
    EXPECT_TRUE(sheet.m_CancelRequested);
    EXPECT_EQ(ProgressWin::Current(), &sheet) << "the sheet stays open";
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(sheet.CancelButton()->isEnabled());
    EXPECT_EQ(sheet.StaticText1()->text(), QStringLiteral("Restoring configuration"));
    EXPECT_EQ(sheet.ProgressBar1()->value(), 1200);

    // The job closes its sheet; the next job's sheet is a new one.
    sheet.close();
    EXPECT_EQ(ProgressWin::Current(), nullptr);
    EXPECT_FALSE(ProgressWin::Instance().m_CancelRequested);
}

TEST_F(ProgressSheet, ReturnAndEscapeDoNothing)
{
    ProgressWin& sheet = ProgressWin::Instance();
    dialogtest::Activate(sheet);
    sheet.CancelButton()->setFocus(); // even with the focus on the button
    // A plain QDialog would close on Escape, and a focused auto-default button would be clicked by
    // Return; the sheet must do neither.
    dialogtest::PressReturnEnterEscape(sheet);
    EXPECT_FALSE(sheet.m_CancelRequested);
    EXPECT_EQ(ProgressWin::Current(), &sheet);
    EXPECT_TRUE(sheet.isVisible());
}

TEST_F(ProgressSheet, BarShowsFullPastItsMaximumAndBusyAtMaximumZero)
{
    platform::ProgressBar* bar = ProgressWin::Instance().ProgressBar1();
    bar->setMaximum(0x40000);
    // 64 past the end: 262208 against a maximum of 262144. QProgressBar ignores a value out of
    // range, so SetValue() has to cut it to the maximum for the bar to show full.
    bar->SetValue(0x40000 + 64);
    EXPECT_EQ(bar->value(), bar->maximum());

    // "Resetting MCU": the indeterminate state.
    bar->setMaximum(0);
    bar->SetValue(bar->value() + 1);
    // Minimum and maximum both at 0 make a Qt progress bar show busy, and counting on must not
    // disturb that.
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ProgressSheet, PlacedFromTheMainWindowAndShownWithinIt)
{
    struct Case {
        QRect main;
        QPoint sheet;
    };
    // The place is the centre moved up by 50 pixels, with fractions dropped. In the first case x =
    // 100 + (600 - 300) / 2 = 250 and y = 50 + (540 - 115) / 2 - 50 = 212.5, giving 212. In the
    // last, x = -101 + 0.5 = -100.5 becomes -100, where rounding down would give -101.
    const Case cases[] = {
        {QRect(100, 50, 600, 540), QPoint(250, 212)}, // 212.5 truncated
        {QRect(0, 0, 300, 115), QPoint(0, -50)},
        {QRect(-101, 0, 301, 116), QPoint(-100, -49)}, // -100.5 and -49.5 toward zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialogs::SheetPosition(c.main, QSize(300, 115)), c.sheet) << c.main.x() << "," << c.main.y();

    // Placed from the main window's content area, under its menu bar.
    QMainWindow main;
    main.menuBar()->addMenu(QStringLiteral("File"));
    const int bar = main.menuBar()->sizeHint().height();
    // Moved up and made taller by the menu bar's height, so the area below the bar is 100,50
    // 600x540, the first case above, and the same 250,212 is expected.
    main.setGeometry(100, 50 - bar, 600, 540 + bar);
    main.show();
    ProgressWin& sheet = ProgressWin::Instance();
    sheet.PlaceOver(main);
    sheet.ShowWithin(&main);
    EXPECT_EQ(sheet.pos(), QPoint(250, 212));
    EXPECT_EQ(sheet.parentWidget(), &main);
    EXPECT_EQ(sheet.windowModality(), Qt::NonModal) << "a close asked of the main window must reach it";
    EXPECT_TRUE(sheet.isVisible()) << "ShowWithin returns at once with the sheet up";
    sheet.close();
}

TEST_F(StartupNotice, LayoutAsDesigned)
{
    initWin& notice = initWin::Instance();
    EXPECT_EQ(notice.size(), QSize(249, 64));
    EXPECT_EQ(notice.windowTitle(), QStringLiteral("VLA2200 Utility"));
    EXPECT_TRUE(notice.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(notice.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(platform::LayoutDump(notice.Builder()),
              QStringLiteral("StaticText1 Label 10,15 219x29 visible enabled size=0 fg=000000 "
                             "text=\"Initializing...\"\n"));
    EXPECT_TRUE(notice.StaticText1()->alignment() & Qt::AlignHCenter);
    notice.Show();
    dialogtest::SavePicture(notice, QStringLiteral("initWin"));
}

TEST_F(StartupNotice, KeepsTheLeftItsUserSets)
{
    QMainWindow main;
    main.setGeometry(300, 100, 600, 540);
    initWin& notice = initWin::Instance();
    // The caller sets the left alone and passes the notice's own top back. `main` is not shown, so
    // main.x() is the 300 set above and the left becomes 500.
    const int top = notice.y();
    notice.move(main.x() + 200, notice.y());
    notice.Show();
    EXPECT_EQ(notice.pos(), QPoint(500, top));
}

TEST_F(StartupNotice, ClosedEarlyByItsCloseBoxLeavesNothingBehind)
{
    initWin& notice = initWin::Instance();
    notice.Show();
    notice.close(); // the user's close box, during start-up
    EXPECT_EQ(initWin::Current(), nullptr);
    dialogtest::CloseAllWindows();

    // Start-up's own closing step finds no notice and makes none.
    if (initWin* open = initWin::Current())
        open->close();
    EXPECT_EQ(initWin::Current(), nullptr);
    // Looks at visibility, since topLevelWidgets() also lists windows that exist but are hidden.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
}
