#include "dialogs/MyMsgBoxWin.h"
#include "link/Globals.h"
#include "link/LinkHost.h"
#include "mainwindow/Window1.h"
#include "platform/Events.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

// The link reaches the main window's controls through the host the window
// installs while it exists.
TEST(Window1Host, LinkReachesTheWindowWhileItExists)
{
    Globals::Reset();
    {
        Window1 w;
        ASSERT_TRUE(w.IsBuilt()) << w.BuildError().toStdString();
        EXPECT_EQ(&devlink::Transport(), w.DataIO1());

        // Status lines go to the end of the activity log and stay in view,
        // even when the user has put the caret elsewhere.
        w.show();
        for (int i = 0; i < 60; ++i)
            Globals::SetStatusText(QStringLiteral("line %1").arg(i), false);
        w.StatusField()->moveCursor(QTextCursor::Start);
        Globals::SetStatusText(QStringLiteral("last line"), false);
        const QString log = w.StatusField()->toPlainText();
        EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral("last line"))) << log.right(80).toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("line 0\n")));
        QScrollBar* bar = w.StatusField()->verticalScrollBar();
        EXPECT_EQ(bar->value(), bar->maximum());

        devlink::host().SetTitle(QStringLiteral("VLA2200 v01.02"));
        EXPECT_EQ(w.windowTitle(), "VLA2200 v01.02");
        devlink::host().SetInstalledVersionText(QStringLiteral("01.02"));
        EXPECT_EQ(w.MCUinstalledText()->text(), "01.02");
        Globals::m_FirmwareStatus = QStringLiteral("Unknown");
        devlink::host().RefreshFirmwareSend();
        EXPECT_FALSE(w.SendVLA2200Button()->isEnabled());
        Globals::m_FirmwareStatus = QStringLiteral("BootLoader");
        devlink::host().RefreshFirmwareSend();
        EXPECT_EQ(w.SendVLA2200Button()->isEnabled(), w.HasRequiredFiles());

        w.mStartup = true;
        EXPECT_TRUE(devlink::host().IsStartingUp());
        w.mStartup = false;
        EXPECT_FALSE(devlink::host().IsStartingUp());

        w.m_VLAdata = "^FQ14";
        devlink::host().ClearPollBuffer();
        EXPECT_TRUE(w.m_VLAdata.isEmpty());

        devlink::host().MyMsgBox(QStringLiteral("Port not open"));
        ASSERT_NE(dialogs::MyMsgBoxWin::Current(), nullptr);
        EXPECT_EQ(dialogs::MyMsgBoxWin::Current()->MyMsgBoxText()->text(), "Port not open");
        dialogs::MyMsgBoxWin::Current()->close();
        platform::DoEvents(-1);
    }
    // Gone with the window: the link sees a closed transport, not a
    // dangling one.
    EXPECT_EQ(devlink::host().Transport(), nullptr);
    Globals::Reset();
}

// A status line longer than the activity log is wide wraps onto the next
// line: the whole of it is on screen, nothing runs past the edge.
TEST(Window1Host, LongActivityLogLinesWrap)
{
    Globals::Reset();
    Window1 w;
    ASSERT_TRUE(w.IsBuilt()) << w.BuildError().toStdString();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.mStartup = false;
    const QString longLine = QStringLiteral("Skipped \"vla2200fw 0190 with a name far too long to fit.hex\" on the server: "
                                            "not a firmware file name that can be copied");
    for (const QString& line : {longLine, QStringLiteral("/home/user/") + QString(120, u'x')})
        Globals::SetStatusText(line, false);
    platform::DoEvents(-1);
    platform::TextArea* log = w.StatusField();
    const int width = log->viewport()->width();
    ASSERT_GT(width, 0);
    for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().isEmpty())
            continue;
        const QRectF bounds = log->document()->documentLayout()->blockBoundingRect(block);
        EXPECT_LE(bounds.width(), width + 1) << block.text().toStdString();
        const QTextLayout* lines = block.layout();
        ASSERT_NE(lines, nullptr);
        for (int i = 0; i < lines->lineCount(); ++i)
            EXPECT_LE(lines->lineAt(i).naturalTextWidth(), width) << block.text().toStdString();
    }
    EXPECT_FALSE(log->horizontalScrollBar()->isVisible());
    Globals::Reset();
}
