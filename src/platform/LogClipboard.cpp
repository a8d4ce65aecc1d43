/*
 * Works the log's clipboard by mouse and by key, both through the area's copy() and the removal
 * here. Each handler first tests the held keys or buttons, so it must be called while its event is
 * handled.
 */
#include "platform/LogClipboard.h"

#include "platform/Controls.h"
#include "platform/Keyboard.h"
#include "platform/Prompts.h"

#include <QMenu>
#include <QPointer>
#include <QTextCursor>

namespace platform {

namespace {

void removeSelection(TextArea* area)
{
    // The edit goes through a cursor, which changes the document itself, so the area's being
    // read-only does not stop it.
    QTextCursor cursor = area->textCursor();
    cursor.removeSelectedText();
}

} // namespace

void CutSelection(TextArea* area)
{
    // Copied first, while there is still a selection to copy.
    area->copy();
    removeSelection(area);
}

bool LogClipboardMenu(TextArea* area, int x, int y)
{
    if (!ContextualClick())
        return false;
    // This menu replaces the area's standard one, which would follow it.
    area->setContextMenuPolicy(Qt::PreventContextMenu);
    const bool selected = area->textCursor().hasSelection();
    // No parent: the area may go while the menu waits for a choice.
    QMenu menu;
    QAction* copy = menu.addAction(QStringLiteral("Copy"));
    QAction* cut = menu.addAction(QStringLiteral("Cut"));
    QAction* del = menu.addAction(QStringLiteral("Delete"));
    for (QAction* item : {copy, cut, del})
        item->setEnabled(selected);
    QPointer<TextArea> guard(area);
    QAction* chosen = prompts().PopUpMenu(menu, area->mapToGlobal(QPoint(x, y)));
    // The click counts as consumed even if the area is gone or nothing was picked.
    if (!guard || !chosen)
        return true;
    if (chosen == copy)
        area->copy();
    else if (chosen == cut)
        CutSelection(area);
    else if (chosen == del)
        removeSelection(area);
    return true;
}

void LogClipboardKey(TextArea* area, const QString& key)
{
    if (!CommandKeyDown() || !area->textCursor().hasSelection())
        return;
    const QString letter = key.toLower();
    if (letter == QLatin1String("a"))
        area->selectAll();
    else if (letter == QLatin1String("c"))
        area->copy();
    else if (letter == QLatin1String("x"))
        CutSelection(area);
}

} // namespace platform
