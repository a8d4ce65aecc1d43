#pragma once
// Shared by the dialog tests: a clean slate per test (no window left over,
// module state reset) and a picture of each window for a person to look at.

#include "link/Globals.h"
#include "support/ActiveWindow.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace dialogtest {

// Closes every top-level window and lets the deferred deletions run.
inline void CloseAllWindows()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class DialogTest : public testing::Test {
protected:
    void SetUp() override { Globals::Reset(); }
    void TearDown() override
    {
        CloseAllWindows();
        Globals::Reset();
    }
};

// Shows `window` as the active window, so that its keyboard shortcuts and
// key presses arrive as they would for the user.
inline void Activate(QWidget& window)
{
    window.show();
    testsupport::SetActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 1000));
}

// The window's own keys: Return, Enter and Escape in turn, each sent to
// the widget with the focus (or the window).
inline void PressReturnEnterEscape(QWidget& window)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, key);
    }
}

inline void SavePicture(QWidget& window, const QString& name)
{
    window.grab().save(testsupport::OutputFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace dialogtest
