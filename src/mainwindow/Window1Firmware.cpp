// The Firmware tab: the firmware folder (typed, "Default", "Browse"), the
// local firmware check, and whether the local firmware is newer than the
// amplifier's ("Check Versions Now").

#include "dialogs/MessageWindow.h"
#include "dialogs/MyMsgBoxWin.h"
#include "firmware/LocalFirmware.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "platform/Events.h"
#include "mainwindow/LoadWindow.h"
#include "mainwindow/Window1.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QScrollBar>

namespace {

void reportNoDefaultFolder(devlink::Telling& told)
{
    told.Tell(QStringLiteral("Unable to create default folder.. Something appears to wrong with your hard drive!! You "
                             "may be out of disk space."),
              QString(), true);
}

// Paths are POSIX: the stored form is shown as it is.
QString displayed(const QString& stored)
{
    return stored;
}

} // namespace

void Window1::Checklocalfiles()
{
    devlink::Telling told;
    Checklocalfiles(told);
    told.TellNow(this);
}

void Window1::Checklocalfiles(devlink::Telling& told)
{
    // The firmware folder must be a folder: a path naming a file would make
    // every "folder + name" a path below a file.
    if (Globals::m_FolderPath.isEmpty() || !QFileInfo(Globals::m_FolderPath).isDir()) {
        told.Tell(QStringLiteral("The firmware folder path is invalid.  It will be set to the default."), QString(),
                  true);
        const QString folder = firmware::DefaultFirmwareFolder();
        if (folder.isEmpty()) {
            reportNoDefaultFolder(told);
            return;
        }
        QDir().mkpath(folder);
        Globals::m_FolderPath = firmware::StoredFolderPath(folder);
        if (!QFileInfo(folder).isDir()) {
            reportNoDefaultFolder(told);
            return;
        }
    }
    FolderPath()->setText(displayed(Globals::m_FolderPath));

    const QStringList names = firmware::RegularFileNames(Globals::m_FolderPath);
    int index = -1;
    hmcuVersion = firmware::GetNewestVersion(QStringLiteral("vla2200fw"), names, index);
    if (!hmcuVersion.isEmpty()) {
        MCUavailableText()->setText(firmware::ShownVersion(hmcuVersion));
        VersionedFilename::m_mstrPath = names.value(index);
    } else {
        MCUavailableText()->setText(QStringLiteral("Missing"));
        VersionedFilename::m_mstrPath = QStringLiteral("-");
    }
    // A file to send is not enough: something must be there to take it
    // (the check runs before, and without, asking the amplifier).
    UpdateSendFirmware();
}

bool Window1::HasRequiredFiles() const
{
    return VersionedFilename::m_mstrPath != QLatin1String("-");
}

void Window1::UpdateSendFirmware()
{
    if (QPushButton* send = SendVLA2200Button())
        send->setEnabled(HasRequiredFiles() && devlink::CanTakeFirmware());
}

void Window1::CheckNewVersion()
{
    newMCUavailable = firmware::IsNewer(MCUavailableText()->text(), MCUinstalledText()->text());
    if (!newMCUavailable || Globals::IsUnknown())
        return;
    if (Globals::IsMain() && !mStartup) {
        platform::prompts().Beep();
        dialogs::MessageWindow::Instance().ShowModal();
    }
    Globals::SetStatusText(QStringLiteral("New firmware is available for your VLA2200"), false);
}

bool Window1::FolderPath_KeyDown(platform::TextField* field, const QString& key)
{
    // Names are case-sensitive here: a change of case is another folder.
    const bool changed = field->text() != Globals::m_FolderPath;
    if (key == QString(QChar(13)) || key == QString(QChar(3))) {
        if (changed)
            CheckFolderPath();
        if (TabPanel1())
            TabPanel1()->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (key == QString(QChar(9)) && changed)
        CheckFolderPath();
    return false;
}

void Window1::CheckFolderPath()
{
    const QString typed = FolderPath()->text();
    if (QDir::isAbsolutePath(typed) && QFileInfo(typed).isDir()) {
        // Stored in its one form, so that folder + name stays a file's path;
        // the field keeps what was typed until the next check.
        Globals::m_FolderPath = firmware::StoredFolderPath(typed);
        return;
    }
    const bool yes = dialogs::AskYesCancel(QStringLiteral("The folder path entered does not exist\n"
                                                          "Do you want to create this folder?"),
                                           displayed(typed));
    if (!yes || !m_MyYesWindowResponse || typed.isEmpty()) {
        FolderPath()->setText(displayed(Globals::m_FolderPath));
        return;
    }
    QString folder;
    QString firstPart;
    switch (firmware::CreateTypedFolder(typed, folder, firstPart)) {
    case firmware::TypedFolder::NoVolume:
        dialogs::MyMsgBox(QStringLiteral("Volume \"") + firstPart +
                          QStringLiteral("\" does not exist. Cannot create folder.."));
        FolderPath()->setText(displayed(Globals::m_FolderPath));
        return;
    case firmware::TypedFolder::Failed:
        dialogs::MyMsgBox(QStringLiteral("Cannot create folder!\nInvalid Path!"));
        return;
    case firmware::TypedFolder::Created:
        Globals::m_FolderPath = folder;
        Checklocalfiles();
        return;
    }
}

bool Window1::CheckVLA2200Version()
{
    devlink::Telling told;
    const bool ok = devlink::CheckVLA2200Version(told);
    told.TellNow(this);
    return ok;
}

bool Window1::ConfirmVLA2200()
{
    devlink::Telling told;
    const bool confirmed = devlink::ConfirmVLA2200(told);
    told.TellNow(this);
    return confirmed;
}

void Window1::DefaultButton_Action(QPushButton*)
{
    const KeepAlive keep(*this);
    const QString folder = firmware::DefaultFirmwareFolder();
    if (!folder.isEmpty()) {
        Globals::m_FolderPath = firmware::StoredFolderPath(folder);
        FolderPath()->setText(displayed(Globals::m_FolderPath));
    }
    Checklocalfiles();
    CheckVLA2200Version();
    CheckNewVersion();
}

void Window1::Browse_Action(QPushButton*)
{
    const QString chosen =
        platform::prompts().ChooseFolder(QString(), Globals::m_FolderPath, this, QStringLiteral("Select"));
    if (!chosen.isEmpty()) {
        Globals::m_FolderPath = firmware::StoredFolderPath(chosen);
        FolderPath()->setText(displayed(Globals::m_FolderPath));
    }
    Checklocalfiles();
    CheckNewVersion();
}

void Window1::GetRevButton_Action(QPushButton*)
{
    GetRevisions();
}

void Window1::GetRevisions()
{
    // Disabled until the comparison and any notice are over: the amplifier
    // query runs the event loop, and a second press would start a second one.
    const KeepAlive keep(*this);
    GetRevButton()->setEnabled(false);
    Checklocalfiles();
    CheckVLA2200Version();
    CheckNewVersion();
    GetRevButton()->setEnabled(true);
}

void Window1::SendVLA2200Button_Action(QPushButton*)
{
    if (Globals::m_Networked) {
        platform::prompts().Message(QStringLiteral("Cannot update firmware over network. Must use serial to load firmware"));
        return;
    }
    // Nothing answered when last asked: there is nothing to load into.
    if (Globals::IsUnknown()) {
        platform::prompts().Message(devlink::NotAnsweringText());
        UpdateSendFirmware();
        return;
    }
    const KeepAlive keep(*this);
    SendVLA2200Button()->setEnabled(false);
    if (!ConfirmVLA2200())
        return;
    Checklocalfiles();
    if (!HasRequiredFiles()) {
        platform::prompts().Message(
            QStringLiteral("A required firmware file is missing.\n\nCopy new files from Vantorel server."));
    } else {
        if (QScrollBar* bar = StatusField()->verticalScrollBar())
            bar->setValue(bar->maximum());
        Globals::SetStatusText(QStringLiteral("Loading firmware from ") + Globals::m_FolderPath, false);
        LoadMcu();
    }
    Globals::SetStatusText(QStringLiteral("Ready"), false);
    UpdateSendFirmware();
    platform::DoEvents(-1);
}

bool Window1::LoadMcu()
{
    // The open window if there is one: a load never gets a second window.
    platform::prompts().RunModal(LoadWindow::Instance(*this));
    return true;
}
