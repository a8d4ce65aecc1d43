/*
 * Turns a constant table of menus and items into a QMenuBar, in table order. Nothing is connected
 * here: Window1::AddMenuHandlers() later matches the object names set from the table to its
 * commands, so changing a name breaks its binding, while a caption can change freely unless it is
 * the separator mark.
 */
#include "mainwindow/MenuBar1.h"

#include "dialogs/MenuBarItems.h"
#include "platform/GlobalMenu.h"
#include "platform/KeyAccess.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {

struct ItemRow {
    const char* name;
    const char* caption; // "-": a separator
    // Empty where there is none, never null, since MenuBar1() reads its first character.
    const char* shortcut;
    QAction::MenuRole role;
};

struct MenuRow {
    const char* name;
    const char* caption;
    // Refers to its rows without owning them; the arrays behind it last because kMenus stands at
    // namespace scope.
    std::initializer_list<ItemRow> items;
};

// Shortcuts use Ctrl where the platform with a Command key uses Command.
const MenuRow kMenus[] = {
    {"FileMenu", "File", {{"FileQuit", "Quit", "Ctrl+Q", QAction::QuitRole}}},
    {"ViewMenu",
     "View",
     {{"ViewAdvancedMode", "Advanced Mode", "", QAction::NoRole},
      {"ViewTraceMenu", "Trace", "", QAction::NoRole},
      {"ViewVerboseLogging", "Verbose Logging", "", QAction::NoRole}}},
    {"WindowMenu",
     "Window",
     {{"WindowMinimize", "Minimize", "Ctrl+M", QAction::NoRole},
      {"WindowZoom", "Zoom", "", QAction::NoRole},
      {"UntitledSeparator0", "-", "", QAction::NoRole},
      {"WindowSettodefaultposition", "Set To Default Position", "", QAction::NoRole}}},
    {"HelpMenu",
     "Help",
     {{"HelpVLA2200UtilHelp", "VLA2200 Utility Help...", "Ctrl+F1", QAction::NoRole},
      {"HelpReleaseNotes", "VLA2200 Firmware Release Notes...", "", QAction::NoRole},
      {"HelpAboutVLA2200Util", "About VLA2200 Utility...", "", QAction::AboutRole},
      {"UntitledSeparator", "-", "", QAction::NoRole},
      {"BrowserHelp", "Open Help In Browser", "", QAction::NoRole}}},
};

// The three View items carry a check mark at run time.
bool checkable(const QString& name)
{
    return name == QLatin1String("ViewAdvancedMode") || name == QLatin1String("ViewTraceMenu")
           || name == QLatin1String("ViewVerboseLogging");
}

} // namespace

QMenuBar* MenuBar1(QWidget* window)
{
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("MenuBar1"));
    for (const MenuRow& m : kMenus) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(m.caption));
        menu->setObjectName(QString::fromLatin1(m.name));
        // The menu's action is an object of its own, and the one FindMenuItem() returns for a
        // menu, so it needs the name too.
        menu->menuAction()->setObjectName(QString::fromLatin1(m.name));
        for (const ItemRow& i : m.items) {
            QAction* action = QString::fromUtf8(i.caption) == QLatin1String("-") ? menu->addSeparator()
                                                                                 : menu->addAction(QString::fromUtf8(i.caption));
            action->setObjectName(QString::fromLatin1(i.name));
            // Setting NoRole explicitly matters on macOS, where Qt's default guesses a role from
            // the caption and may move the item into the application menu.
            action->setMenuRole(i.role);
            if (*i.shortcut)
                action->setShortcut(QKeySequence(QString::fromLatin1(i.shortcut)));
            // Reads the object name, so it must follow setObjectName().
            action->setCheckable(checkable(action->objectName()));
        }
    }
    platform::GiveMnemonics(bar);
    platform::KeepMenuBarShown(bar);
    return bar;
}

// The dialogs:: qualifier is essential: without it the call would resolve to this same function
// and recurse without end.
QAction* FindMenuItem(const QMenuBar* bar, const QString& name)
{
    return dialogs::FindMenuItem(bar, name);
}
