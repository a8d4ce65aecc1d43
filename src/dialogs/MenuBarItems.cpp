/*
 * Looks up menu bar actions by objectName, over a bar that MenuBarItems refers to without owning.
 */
#include "dialogs/MenuBarItems.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace dialogs {

QAction* FindMenuItem(const QMenuBar* bar, const QString& name)
{
    // MenuBarItems passes a QPointer, which turns null when the bar is deleted, so a late lookup
    // ends here.
    if (!bar)
        return nullptr;
    for (QAction* top : bar->actions()) {
        if (top->objectName() == name)
            return top;
        if (const QMenu* menu = top->menu())
            for (QAction* item : menu->actions())
                if (item->objectName() == name)
                    return item;
    }
    return nullptr;
}

void MenuBarItems::SetMenuBar(QMenuBar* bar)
{
    m_bar = bar;
    if (bar)
        bar->hide();
}

QAction* MenuBarItems::Item(const char* name) const
{
    return FindMenuItem(m_bar, QString::fromLatin1(name));
}

} // namespace dialogs
