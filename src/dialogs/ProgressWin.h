#pragma once
// The progress sheet of the configuration save and restore, and the
// start-up notice.
//
// The job that drives the sheet writes its caption and bar, places it with
// PlaceOver, shows it with ShowWithin and reads m_CancelRequested between
// its steps; "Cancel" only raises that flag. Every job closes its sheet, so
// each job starts with a new sheet whose flag is False.

#include "dialogs/DialogWindow.h"

#include "platform/Controls.h"

#include <QLabel>
#include <QPushButton>

namespace dialogs {

class ProgressWin : public DialogWindow {
    Q_OBJECT
public:
    ProgressWin();

    static ProgressWin& Instance() { return SharedInstance<ProgressWin>::Get(); }
    static ProgressWin* Current() { return SharedInstance<ProgressWin>::Current(); }

    // Maximum 0 shows the busy state; a value past the maximum shows a
    // full bar (use SetValue, which clamps).
    platform::ProgressBar* ProgressBar1() const;
    QLabel* StaticText1() const;
    QPushButton* CancelButton() const;

    // Centred across `mainWindow` and 50 pixels above its vertical centre.
    void PlaceOver(const QWidget& mainWindow);
    // Shows the sheet in front of `parent` and returns at once. The sheet
    // does not block `parent`: the job keeps the window's controls from the
    // user while it runs, and a close asked of the window reaches it.
    void ShowWithin(QWidget* parent);

    Q_INVOKABLE void CancelButton_Action(QPushButton* button);

    bool m_CancelRequested = false;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void AskOwnerToClose();
};

// Where a sheet of size `sheet` stands over a window whose content area is
// `parent`: each sum taken in floating point and truncated toward zero.
QPoint SheetPosition(const QRect& parent, QSize sheet);

class initWin : public DialogWindow {
    Q_OBJECT
public:
    initWin();

    static initWin& Instance() { return SharedInstance<initWin>::Get(); }
    static initWin* Current() { return SharedInstance<initWin>::Current(); }

    QLabel* StaticText1() const;
};

} // namespace dialogs
