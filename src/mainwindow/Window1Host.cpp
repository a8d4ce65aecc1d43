// The main window as the device link's host: the link reaches the window's
// transport, activity log, title and Firmware-tab controls through this.

#include "dialogs/MyMsgBoxWin.h"
#include "link/LinkHost.h"
#include "mainwindow/LoadWindow.h"
#include "mainwindow/Window1.h"

#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>

namespace {

// Adapts one Window1 to devlink::LinkHost, so that link code can drive the window without knowing
// its class. Window1 owns the adapter through m_linkHost and registers its raw address with
// devlink::SetHost(), and uninstalling has to withdraw that address before the adapter is
// destroyed. The window is held through a QPointer: once it is gone, commands aimed at it do
// nothing, and queries give null, an empty string or false. Message boxes and the load window's
// log do not go through that pointer.
class Window1Host : public devlink::LinkHost {
public:
    explicit Window1Host(Window1* window) : m_window(window) {}

    DataIO* Transport() override { return m_window ? m_window->DataIO1() : nullptr; }

    void AppendActivityLog(const QString& line) override
    {
        platform::TextArea* log = m_window ? m_window->StatusField() : nullptr;
        if (!log)
            return;
        // Append at the end whatever the user selected, then show the end.
        QTextCursor end(log->document());
        // A separate cursor inserts without replacing the selected text. insertText adds no line
        // break, so the caller's text must carry its own.
        end.movePosition(QTextCursor::End);
        end.insertText(line);
        log->moveCursor(QTextCursor::End);
        log->ensureCursorVisible();
        if (QScrollBar* bar = log->verticalScrollBar())
            bar->setValue(bar->maximum());
        // Paints at once, so the line shows even while the caller keeps the event loop waiting.
        log->repaint();
    }

    void AppendLoadWindowLog(const QString& line) override
    {
        // Without a current load window the line is dropped.
        if (LoadWindow* window = LoadWindow::Current())
            window->AppendStatusLine(line);
    }

    void MyMsgBox(const QString& message) override { dialogs::MyMsgBox(message); }

    void ClearPollBuffer() override
    {
        if (m_window)
            m_window->Poll().ClearReplyBuffer();
    }

    void SetTitle(const QString& title) override
    {
        if (m_window)
            m_window->setWindowTitle(title);
    }

    void SetInstalledVersionText(const QString& text) override
    {
        if (QLabel* label = m_window ? m_window->MCUinstalledText() : nullptr)
            label->setText(text);
    }

    QString AvailableVersionText() const override
    {
        const QLabel* label = m_window ? m_window->MCUavailableText() : nullptr;
        return label ? label->text() : QString();
    }

    void RefreshFirmwareSend() override
    {
        if (m_window)
            m_window->UpdateSendFirmware();
    }

    void ForgetReadings() override
    {
        if (m_window)
            m_window->Poll().ForgetReadings();
    }

    void UIElementsEnable(bool enabled) override
    {
        if (m_window)
            m_window->UIElementsEnable(enabled);
    }

    void LinkLost() override
    {
        if (m_window)
            m_window->OnLinkLost();
    }

    void LinkBack() override
    {
        if (m_window)
            m_window->OnLinkBack();
    }

    void AmplifierHeard() override
    {
        if (m_window)
            m_window->AmplifierHeard();
    }

    void SweepForTool() override
    {
        if (m_window)
            m_window->LinkWatch().ToolUnheard();
    }

    bool ToolSweepUnderWay() const override { return m_window && m_window->LinkWatch().InRound(); }

    bool IsStartingUp() const override { return m_window && m_window->mStartup; }

private:
    QPointer<Window1> m_window;
};

} // namespace

void Window1::InstallLinkHost()
{
    m_linkHost = std::make_unique<Window1Host>(this);
    devlink::SetHost(m_linkHost.get());
}

// A second call finds m_linkHost empty and changes nothing.
void Window1::UninstallLinkHost()
{
    // Another window may have taken over as host since; leave it in place.
    if (m_linkHost && &devlink::host() == m_linkHost.get())
        devlink::SetHost(nullptr);
    // Destroyed last, after the host pointer has been withdrawn, so that devlink is not left
    // pointing at a dead adapter.
    m_linkHost.reset();
}
