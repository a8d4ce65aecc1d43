#include "dialogs/ProgressWin.h"

#include "platform/OnScreen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

namespace dialogs {
namespace {

using platform::ControlRow;

const std::vector<ControlRow>& progressTable()
{
    static const std::vector<ControlRow> rows = {
        {.name = "ProgressBar1", .kind = "ProgressBar", .left = 20, .top = 52, .width = 260, .height = 20,
         .props = {{"Maximum", 100}, {"Value", 0}}},
        {.name = "StaticText1", .kind = "Label", .left = 20, .top = 20, .width = 274, .height = 20,
         .props = {{"TextAlign", 1}, {"Selectable", false}}},
        {.name = "CancelButton", .kind = "PushButton", .left = 200, .top = 84, .width = 80, .height = 20,
         .text = "Cancel", .props = {{"TabStop", false}}, .events = {"Action"}},
    };
    return rows;
}

const std::vector<ControlRow>& initTable()
{
    static const std::vector<ControlRow> rows = {
        {.name = "StaticText1", .kind = "Label", .left = 10, .top = 15, .width = 219, .height = 29,
         .text = "Initializing...", .props = {{"TextAlign", 1}, {"Selectable", false}}},
    };
    return rows;
}

int truncated(double value)
{
    return static_cast<int>(value); // toward zero, also for negative sums
}

} // namespace

QPoint SheetPosition(const QRect& parent, QSize sheet)
{
    const int left = truncated(parent.left() + (parent.width() - sheet.width()) / 2.0);
    const int top = truncated(parent.top() + (parent.height() - sheet.height()) / 2.0 - 50);
    return {left, top};
}

ProgressWin::ProgressWin()
    : DialogWindow(QSize(300, 115), Frame::Sheet, QString())
{
    BuildControls(progressTable());
    // The keyboard goes to the sheet while it is in front: Quit typed here
    // is a request to close the window it stands over.
    // Ctrl+Q, as the main window's File menu has it.
    auto* quit = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), this);
    connect(quit, &QShortcut::activated, this, &ProgressWin::AskOwnerToClose);
}

void ProgressWin::AskOwnerToClose()
{
    if (QWidget* owner = parentWidget())
        owner->window()->close();
}

void ProgressWin::closeEvent(QCloseEvent* event)
{
    // Only the job ends the sheet. A close the window manager asks of the
    // sheet is the user asking to close the window it stands over, which
    // says whether it can.
    if (event->spontaneous() && parentWidget()) {
        event->ignore();
        AskOwnerToClose();
        return;
    }
    DialogWindow::closeEvent(event);
}

platform::ProgressBar* ProgressWin::ProgressBar1() const
{
    return Control<platform::ProgressBar>("ProgressBar1");
}

QLabel* ProgressWin::StaticText1() const
{
    return Control<QLabel>("StaticText1");
}

QPushButton* ProgressWin::CancelButton() const
{
    return Control<QPushButton>("CancelButton");
}

void ProgressWin::PlaceOver(const QWidget& mainWindow)
{
    // From the content area: a menu bar held in the window is no part of it.
    move(SheetPosition(platform::ContentGeometry(mainWindow), size()));
}

void ProgressWin::ShowWithin(QWidget* parent)
{
    if (parent && parentWidget() != parent) {
        // Reparenting a window forgets its place; keep the one the job set.
        const QPoint at = pos();
        setParent(parent, windowFlags());
        move(at);
    }
    // In front of its window without blocking it: the job holds the
    // window's controls itself, and a close asked of the window (its close
    // box, the window manager, Quit) must reach it to be refused with a
    // reason. Qt drops such a request for a window a modal sheet blocks.
    setWindowModality(Qt::NonModal);
    Show();
}

void ProgressWin::CancelButton_Action(QPushButton*)
{
    m_CancelRequested = true;
}

initWin::initWin()
    : DialogWindow(QSize(249, 64), Frame::ModalDialog, QStringLiteral("VLA2200 Utility"))
{
    BuildControls(initTable());
    CentreOver(QApplication::activeWindow());
}

QLabel* initWin::StaticText1() const
{
    return Control<QLabel>("StaticText1");
}

} // namespace dialogs
