#pragma once
// The application's menu bar: File, View, Window and Help. Every menu and
// item carries its name as the action's objectName, the key by which
// commands are bound and items found.
//
// A Qt menu bar belongs to one window, so each window that shows the bar
// gets its own copy built from the same table.

#include <QString>

class QAction;
class QMenuBar;
class QWidget;

// Build the bar for `window` (its parent).
QMenuBar* MenuBar1(QWidget* window);

// The menu (its menuAction) or item named `name` anywhere in `bar`, or
// nullptr.
QAction* FindMenuItem(const QMenuBar* bar, const QString& name);
