#pragma once
// What the program's small windows share: one shared instance per window
// class (reached through the class's Instance(), created on first use and
// ended by closing), a fixed content size, construction from a data table
// through the window builder, and the keyboard rule that Return presses no
// button and Escape presses only a button marked as the cancel button (the
// builder gives that button its Escape shortcut).

#include "help/Pictures.h"
#include "platform/WindowBuilder.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QSize>

#include <vector>

namespace dialogs {

class DialogWindow : public QDialog {
    Q_OBJECT
public:
    // Window frames the small windows use.
    enum class Frame {
        Sheet,       // attached to a parent where the platform has sheets: no title bar buttons
        ModalDialog, // title bar with a close box only
        Document,    // title bar with a close box, no minimise or maximise
    };

    DialogWindow(QSize contentSize, Frame frame, const QString& title);

    // True once the window has closed: its shared instance has ended and
    // the next Instance() makes a new one.
    bool Ended() const { return m_ended; }

    // Non-modal show; a window already shown comes to the front.
    void Show();

    // Shown modally over `owner` only (through the prompt interface):
    // `owner` takes no input until this window has closed, while other
    // windows, such as a help window opened from this one, still do.
    // Without an owner the window is modal to the whole program.
    void ShowModalOver(QWidget* owner);

    const platform::WindowBuilder& Builder() const { return *m_builder; }

    // Runs once, right after construction: the controls' Open events, then
    // the window's own open steps.
    virtual void Open() { m_builder->RaiseOpen(); }

protected:
    // Builds the rows of `table`; a slip in a table is a programming error
    // and is reported on the console.
    void BuildControls(const std::vector<platform::ControlRow>& table);
    template <class T>
    T* Control(const char* name) const
    {
        return m_builder->Get<T>(QLatin1String(name));
    }

    // Centre the window over `front` (the window in front when this one is
    // created), or over the screen when there is none; again when it is
    // first shown, once its frame is known, unless it was moved meanwhile.
    // Every one of these windows, however placed, is then kept on the
    // screen (platform::KeepOnScreen) each time it is shown.
    void CentreOver(QWidget* front);

    // The window in front, over which a window opened without a parent is
    // placed: the active window, else the program's shown main window.
    static QWidget* FrontWindow();
    // The program's shown main window, or nullptr.
    static QWidget* MainWindow();

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void centre();
    // An empty title would make the window system show the program's file
    // name, or nothing; a window with no title of its own shows the
    // program's name instead.
    void nameUntitled();

    platform::WindowBuilder* m_builder;
    bool m_ended = false;
    bool m_centred = false;       // placed by CentreOver
    bool m_shownOnce = false;
    QPoint m_placedAt;
    QPointer<QWidget> m_front;
};

// The shared instance of window class W.
template <class W>
class SharedInstance {
public:
    // The open instance, or a new one (whose open steps have run).
    static W& Get()
    {
        if (!slot() || slot()->Ended()) {
            auto* window = new W;
            slot() = window;
            window->Open();
        }
        return *slot();
    }
    // The open instance, or nullptr.
    static W* Current() { return slot() && !slot()->Ended() ? slot().data() : nullptr; }

private:
    static QPointer<W>& slot()
    {
        static QPointer<W> instance;
        return instance;
    }
};

// Show `picture` as the backdrop of a canvas control, from its top left; a
// canvas without a picture shows nothing.
void SetBackdrop(QWidget* canvas, const PictureRef& picture);

} // namespace dialogs
