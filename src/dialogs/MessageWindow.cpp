/*
 * Tells the user of new firmware and opens its release notes on request. ShowModal hands the
 * window to the prompt interface; the first button calls OpenReleaseNotes with the folder held in
 * Globals::m_FolderPath, and the second closes the window. OpenReleaseNotes is a free function
 * that needs no window, so other code can call it too.
 */
#include "dialogs/MessageWindow.h"

#include "link/Globals.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace dialogs {
namespace {

using platform::ControlRow;

const std::vector<ControlRow>& table()
{
    static const std::vector<ControlRow> rows = {
        {.name = "StaticText1", .kind = "Label", .left = 14, .top = 35, .width = 305, .height = 20,
         .text = "New firmware is available for your VLA2200.",
         .props = {{"Multiline", true}, {"TextAlign", 1}, {"Selectable", false}}},
        {.name = "PushButton1", .kind = "PushButton", .left = 14, .top = 86, .width = 163, .height = 20,
         .tabIndex = 0, .text = "View Release Notes", .events = {"Action"}},
        {.name = "PushButton2", .kind = "PushButton", .left = 244, .top = 86, .width = 70, .height = 20,
         .tabIndex = 1, .text = "Close", .events = {"Action"}},
    };
    return rows;
}

} // namespace

MessageWindow::MessageWindow()
    : DialogWindow(QSize(333, 120), Frame::Document, QStringLiteral("VLA2200 New Firmware"))
{
    BuildControls(table());
    CentreOver(QApplication::activeWindow());
}

void MessageWindow::ShowModal()
{
    platform::prompts().RunModal(*this);
}

QLabel* MessageWindow::StaticText1() const
{
    return Control<QLabel>("StaticText1");
}

QPushButton* MessageWindow::PushButton1() const
{
    return Control<QPushButton>("PushButton1");
}

QPushButton* MessageWindow::PushButton2() const
{
    return Control<QPushButton>("PushButton2");
}

void MessageWindow::PushButton1_Action(QPushButton*)
{
    // The folder is read at the click, not when the window is built. The result can be dropped
    // because OpenReleaseNotes has already reported a failure, and the notice stays open either
    // way.
    OpenReleaseNotes(Globals::m_FolderPath);
}

void MessageWindow::PushButton2_Action(QPushButton*)
{
    close();
}

bool OpenReleaseNotes(const QString& firmwareFolder)
{
    const QString name = QString::fromLatin1(kReleaseNotesName);
    // An empty folder must not reach QDir, which would take it as the current directory and might
    // find a file of the same name there.
    const QString path = firmwareFolder.isEmpty() ? QString() : QDir(firmwareFolder).absoluteFilePath(name);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        platform::prompts().Message(QStringLiteral("ERROR: File not found! (%1)").arg(name));
        return false;
    }
    // The file is known to exist by now, so a refusal here gets its own message instead of "not
    // found".
    if (!platform::prompts().OpenDocument(path)) {
        // The whole path: the user can open it by hand.
        platform::prompts().Message(
            QStringLiteral("ERROR: File could not be opened! (%1)\nNo program to open it was found.").arg(path));
        return false;
    }
    return true;
}

} // namespace dialogs
