/*
 * Places a tool window over the main one and defers its closing while a handler works. A Hold sets
 * the busy flag and disables the controls; closeEvent then refuses a close but remembers it, and
 * the Hold's destructor carries it out.
 */
#include "config/ToolWindow.h"

#include <QCloseEvent>
#include <utility>

namespace SaveRestoreConfig {

ToolWindow::ToolWindow(QSize contentSize, const QString& title, QWidget* mainWindow)
    : DialogWindow(contentSize, Frame::ModalDialog, title)
    , m_mainWindow(mainWindow)
{
}

void ToolWindow::ShowModal()
{
    ShowModalOver(m_mainWindow);
}

void ToolWindow::PlaceOverMainWindow()
{
    if (!m_mainWindow)
        return;
    const QRect main = m_mainWindow->geometry();
    // A main window at left 100 and 801 wide under a tool window 422 wide gives 289.5, so 289.
    const int left = static_cast<int>(main.left() + main.width() / 2.0 - width() / 2.0);
    setGeometry(left, main.top() + 55, width(), height());
}

void ToolWindow::SetControlsEnabled(bool enabled)
{
    for (const platform::ControlInfo& info : Builder().Controls())
        if (auto* widget = qobject_cast<QWidget*>(info.object.data()))
            widget->setEnabled(enabled);
}

ToolWindow::Hold::Hold(ToolWindow& window)
    : m_window(&window)
{
    window.m_busy = true;
    window.SetControlsEnabled(false);
}

ToolWindow::Hold::~Hold()
{
    if (!m_window)
        return;
    // Must be false before close() below, or closeEvent would refuse that close as well.
    m_window->m_busy = false;
    m_window->SetControlsEnabled(true);
    if (std::exchange(m_window->m_closeRequested, false))
        m_window->close();
}

void ToolWindow::closeEvent(QCloseEvent* event)
{
    if (m_busy) {
        m_closeRequested = true;
        event->ignore();
        return;
    }
    DialogWindow::closeEvent(event);
}

} // namespace SaveRestoreConfig
