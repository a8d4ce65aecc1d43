// The main window's menu commands and its own keys for the activity log.

#include "dialogs/AboutWindow.h"
#include "dialogs/MessageWindow.h"
#include "help/CorvaneEngine.h"
#include "link/Globals.h"
#include "mainwindow/Window1.h"
#include "operate/OperateEnabling.h"
#include "platform/Keyboard.h"
#include "platform/OnScreen.h"
#include "platform/Prompts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTextEdit>
#include <QTextCursor>
#include <QUrl>

namespace {

// The View items are checkable actions: Qt has already moved the check
// mark when their command runs, so the mark is the item's new state.
bool toggled(const QAction* item)
{
    return item && item->isChecked();
}

} // namespace

void Window1::Event_EnableMenuItems()
{
    if (QAction* about = HelpAboutVLA2200Util())
        about->setEnabled(true);
}

bool Window1::HelpAboutVLA2200Util_Action()
{
    dialogs::AboutWindow::Instance().Show();
    Event_EnableMenuItems();
    return false;
}

bool Window1::HelpReleaseNotes_Action()
{
    // The same road as the new-firmware notice's button: a missing file or
    // one the desktop cannot open is said, never passed over in silence.
    dialogs::OpenReleaseNotes(Globals::m_FolderPath);
    return true;
}

bool Window1::HelpVLA2200UtilHelp_Action()
{
    // Before the help engine exists (a start-up still running) there is
    // nothing to open.
    if (CorvaneEngine* engine = CorvaneGlobals::Corvane.get())
        engine->Run(QDir(engine->HelpFolder).filePath(QStringLiteral("VLA2200Utility.htm")));
    return false;
}

bool Window1::BrowserHelp_Action()
{
    // The "Help" folder beside the application bundle, not the one in it.
    const QString page = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Help/VLA2200Utility.htm"));
    // With no browser the system opens nothing and says nothing: the user
    // learns why and where the pages are.
    if (!platform::prompts().OpenUrl(QUrl::fromLocalFile(page)))
        platform::prompts().Message(QStringLiteral("No web browser could be opened to show the help."),
                                    QStringLiteral("The help pages are in ") + QFileInfo(page).path(), this);
    return false;
}

bool Window1::ViewTraceMenu_Action()
{
    if (mStartup) {
        // Start-up owns the flag: the mark goes back to where it was.
        if (QAction* trace = ViewTraceMenu())
            trace->setChecked(!trace->isChecked());
        return false;
    }
    Globals::m_Verbose = toggled(ViewTraceMenu());
    return false;
}

bool Window1::ViewVerboseLogging_Action()
{
    Globals::m_Verbose = toggled(ViewVerboseLogging());
    return false;
}

bool Window1::ViewAdvancedMode_Action()
{
    Globals::m_AdvancedMode = toggled(ViewAdvancedMode());
    SetAdvancedControls(Globals::m_AdvancedMode);
    return false;
}

bool Window1::WindowMinimize_Action()
{
    showMinimized();
    return false;
}

bool Window1::WindowZoom_Action()
{
    showMaximized();
    return false;
}

bool Window1::FileExit_Action()
{
    close();
    return false;
}

bool Window1::FileSaveAs_Action()
{
    return false;
}

void Window1::KillTimer_Action(QTimer*)
{
    platform::prompts().Message(
        QStringLiteral("ERROR: The HELP folder must be in the\nsame location as the VLA2200 Utility app."));
    QCoreApplication::quit();
}

bool Window1::WindowSettodefaultposition_Action()
{
    setGeometry(QRect(DefaultPosition(ContentSize()), geometry().size()));
    platform::KeepOnScreen(this);
    return false;
}

bool Window1::Event_KeyDown(QString key)
{
    if (!platform::CommandKeyDown())
        return false;
    if (Globals::m_TabPanel != 1)
        return false;
    platform::TextArea* log = StatusField();
    if (!log)
        return false;
    // Keys typed into a text control are that control's own: one it leaves
    // unhandled still passes up to the window, and must not act twice.
    const QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<const QTextEdit*>(focus) || qobject_cast<const QLineEdit*>(focus))
        return false;
    const QString k = key.toLower();
    if (k == QLatin1String("a")) {
        log->selectAll();
    } else if (k == QLatin1String("c")) {
        log->copy();
    } else if (k == QLatin1String("x")) {
        log->copy();
        QTextCursor cursor = log->textCursor();
        cursor.removeSelectedText();
    }
    return false;
}
