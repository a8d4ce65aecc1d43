// The local firmware check of the Firmware tab: which firmware file the
// local folder holds, and whether it is newer than the amplifier's.

#include "dialogs/MessageWindow.h"
#include "firmware/LocalFirmware.h"
#include "link/Globals.h"
#include "mainwindow/Window1.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QFileInfo>

namespace {

void reportNoDefaultFolder()
{
    platform::prompts().Beep();
    platform::prompts().Message(QStringLiteral(
        "Unable to create default folder.. Something appears to wrong with your hard drive!! You may be out of disk "
        "space."));
}

} // namespace

void Window1::Checklocalfiles()
{
    if (Globals::m_FolderPath.isEmpty() || !QFileInfo::exists(Globals::m_FolderPath)) {
        platform::prompts().Beep();
        platform::prompts().Message(QStringLiteral("The firmware folder path is invalid.  It will be set to the default."));
        const QString folder = firmware::DefaultFirmwareFolder();
        if (folder.isEmpty()) {
            reportNoDefaultFolder();
            return;
        }
        QDir().mkpath(folder);
        Globals::m_FolderPath = firmware::StoredFolderPath(folder);
        if (!QFileInfo(folder).isDir()) {
            reportNoDefaultFolder();
            return;
        }
    }
    FolderPath()->setText(QString(Globals::m_FolderPath).replace(QLatin1Char(':'), QLatin1Char('/')));

    const QStringList names =
        QDir(Globals::m_FolderPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                              QDir::Name);
    int index = -1;
    hmcuVersion = firmware::GetNewestVersion(QStringLiteral("vla2200fw"), names, index);
    if (!hmcuVersion.isEmpty()) {
        MCUavailableText()->setText(firmware::ShownVersion(hmcuVersion));
        VersionedFilename::m_mstrPath = names.value(index);
        SendVLA2200Button()->setEnabled(true);
    } else {
        MCUavailableText()->setText(QStringLiteral("Missing"));
        VersionedFilename::m_mstrPath = QStringLiteral("-");
        SendVLA2200Button()->setEnabled(false);
    }
}

bool Window1::HasRequiredFiles() const
{
    return VersionedFilename::m_mstrPath != QLatin1String("-");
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
