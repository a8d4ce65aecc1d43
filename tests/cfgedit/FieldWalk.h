#pragma once
// Moves the focus through every page of the editor as a user does who
// reads each value and changes none: Return in every text field, then
// Tab to the next stop, for as many stops as a page has. Shared by the
// editor's tests and its benchmark.

#include "cfgedit/EditConfig.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace cfgedittest {

inline void ReturnAndTabThroughEveryField(EditConfig& e)
{
    e.show();
    e.activateWindow();
    testsupport::SetActiveWindow(&e);
    for (int base = 0; base < e.BasePanel()->PageCount(); ++base) {
        e.BasePanel()->SetValue(base);
        platform::TabPanel* inner = base == 0 ? e.TabPanel1() : e.TabPanel2();
        for (int page = 0; page < inner->PageCount(); ++page) {
            inner->SetValue(page);
            QApplication::processEvents();
            inner->setFocus();
            for (int stop = 0; stop < 40 && QApplication::focusWidget(); ++stop) {
                QWidget* focus = QApplication::focusWidget();
                if (qobject_cast<QLineEdit*>(focus))
                    QTest::keyClick(focus, Qt::Key_Return);
                QTest::keyClick(focus, Qt::Key_Tab);
            }
        }
    }
}

} // namespace cfgedittest
