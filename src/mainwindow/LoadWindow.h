#pragma once
// The modal window a firmware load runs in: its log (every status line of
// the load, without time stamps), a progress bar and "Close". Opening it
// sets Globals::m_loadingfirmware, which routes status lines here too; its
// single-shot timer starts the load once per opening. While the load runs
// the window cannot be closed, by "Close", its close box or Escape.

#include "dialogs/DialogWindow.h"
#include "platform/Controls.h"

#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

class Window1;

class LoadWindow : public dialogs::DialogWindow {
    Q_OBJECT
public:
    explicit LoadWindow(Window1& main);

    // The open window, or a new one over `main` (its open steps run).
    static LoadWindow& Instance(Window1& main);
    // The open window, or nullptr.
    static LoadWindow* Current();

    QGroupBox* GroupBox1() const;
    platform::TextArea* ActivityLog() const;
    platform::ProgressBar* ProgressBar1() const;
    QTimer* Timer1() { return &m_timer; }
    QPushButton* CloseIt() const;

    // Appends `text` (the caller gives the line end), shows the end,
    // repaints and lets pending events run once.
    void SetActivityLog(const QString& text);
    // A status line for the log: appended and shown at once.
    void AppendStatusLine(const QString& line);

    // True while the load runs; true once it has returned.
    bool IsLoading() const { return m_loading; }
    bool LoadEnded() const { return m_loadEnded; }

    void Open() override;

    Q_INVOKABLE bool ActivityLog_KeyDown(platform::TextArea* log, const QString& key);
    Q_INVOKABLE bool ActivityLog_MouseDown(platform::TextArea* log, int x, int y);
    Q_INVOKABLE void ActivityLog_TextChange(platform::TextArea* log);
    Q_INVOKABLE void CloseIt_Action(QPushButton* button);

    void Timer1_Action();
    void BeginLoad();

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void appendAndShow(const QString& text);

    Window1& m_main;
    QTimer m_timer;
    bool m_loading = false;
    bool m_loadEnded = false;
};
