#pragma once
// What the factory reset and ATU memory erase windows share: placed over
// the main window, shown modally, and held open while a handler runs its
// exchange with the amplifier and tells its outcome. The waits of that
// exchange run the event loop, so the close box could otherwise destroy
// the window under its own handler; a close asked for meanwhile is carried
// out when the handler has ended.

#include "dialogs/DialogWindow.h"

#include <QPointer>

namespace SaveRestoreConfig {

class ToolWindow : public dialogs::DialogWindow {
    Q_OBJECT
public:
    ToolWindow(QSize contentSize, const QString& title, QWidget* mainWindow);

    // Shows the window modal to the main window only, so that a help
    // window opened from it takes input; returns when it has closed.
    void ShowModal();

    bool Busy() const { return m_busy; }

protected:
    // Centred across the main window (truncated toward zero), 55 pixels
    // below its top.
    void PlaceOverMainWindow();

    // Holds the window's controls disabled and its close deferred while it
    // lives: a handler's exchange and the message that tells its outcome.
    // It holds nothing of the link: the handler marks its exchange alone
    // (devlink::ExchangeScope), so that under its message the link's state,
    // the transport's reopening of a failed port and the look-out go on.
    class Hold {
    public:
        explicit Hold(ToolWindow& window);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        QPointer<ToolWindow> m_window;
    };

    void closeEvent(QCloseEvent* event) override;

private:
    void SetControlsEnabled(bool enabled);

    QPointer<QWidget> m_mainWindow;
    bool m_busy = false;
    bool m_closeRequested = false;
};

// The one instance of tool window class W: the open one, or a new one
// over `mainWindow` (whose open steps have run). Closing ends it, so every
// opening starts afresh.
template <class W>
class ToolInstance {
public:
    static W& Get(QWidget* mainWindow)
    {
        if (!slot() || slot()->Ended()) {
            auto* window = new W(mainWindow);
            slot() = window;
            window->Open();
        }
        return *slot();
    }
    static W* Current() { return slot() && !slot()->Ended() ? slot().data() : nullptr; }

private:
    static QPointer<W>& slot()
    {
        static QPointer<W> instance;
        return instance;
    }
};

} // namespace SaveRestoreConfig
