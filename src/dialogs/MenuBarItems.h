#pragma once
// The items of the application's menu bar, found by name, for a window
// that shows its own copy of the bar (the main window's builder makes it;
// every menu and item carries its name as the action's objectName). The
// window handles none of the items itself.

#include <QMenuBar>
#include <QPointer>
#include <QString>

class QAction;


namespace dialogs {

// The menu (its menuAction) or item named `name` anywhere in `bar`, or
// nullptr.
QAction* FindMenuItem(const QMenuBar* bar, const QString& name);

class MenuBarItems {
public:
    QAction* HelpMenu() const { return Item("HelpMenu"); }
    QAction* BrowserHelp() const { return Item("BrowserHelp"); }
    QAction* UntitledSeparator() const { return Item("UntitledSeparator"); }
    QAction* HelpAboutVLA2200Util() const { return Item("HelpAboutVLA2200Util"); }
    QAction* HelpReleaseNotes() const { return Item("HelpReleaseNotes"); }
    QAction* HelpVLA2200UtilHelp() const { return Item("HelpVLA2200UtilHelp"); }
    QAction* WindowMenu() const { return Item("WindowMenu"); }
    QAction* WindowSettodefaultposition() const { return Item("WindowSettodefaultposition"); }
    QAction* UntitledSeparator0() const { return Item("UntitledSeparator0"); }
    QAction* WindowZoom() const { return Item("WindowZoom"); }
    QAction* WindowMinimize() const { return Item("WindowMinimize"); }
    QAction* ViewMenu() const { return Item("ViewMenu"); }
    QAction* ViewVerboseLogging() const { return Item("ViewVerboseLogging"); }
    QAction* ViewTraceMenu() const { return Item("ViewTraceMenu"); }
    QAction* ViewAdvancedMode() const { return Item("ViewAdvancedMode"); }
    QAction* FileMenu() const { return Item("FileMenu"); }
    QAction* FileQuit() const { return Item("FileQuit"); }

    // The window's bar (owned by the window); a dialog does not show a
    // menu bar here, so it is kept hidden and serves its shortcuts.
    void SetMenuBar(QMenuBar* bar);
    QMenuBar* MenuBar() const { return m_bar; }

private:
    QAction* Item(const char* name) const;

    QPointer<QMenuBar> m_bar;
};

} // namespace dialogs
