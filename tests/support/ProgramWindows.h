#pragma once
// Every window of the program, built as the program builds it and shown
// with the widest values a user meets (the amplifier's largest readings,
// the longest message), page by page: the main window on each tab, the
// configuration editor on each page, the panes it embeds and every dialog.
// For tests that check all windows the same way (text fits its control,
// text reads against its background…). Header-only: include it from a test
// area that links the main window.

#include "cfgedit/ABcc.h"
#include "cfgedit/EditConfig.h"
#include "cfgedit/PFcc.h"
#include "clock/SetTime.h"
#include "config/MemoryErase.h"
#include "config/ResetConfig.h"
#include "dialogs/AboutWindow.h"
#include "dialogs/LicenseView.h"
#include "dialogs/MessageWindow.h"
#include "dialogs/MyMsgBoxWin.h"
#include "dialogs/ProgressWin.h"
#include "faultlog/FaultTableWindow.h"
#include "macros/CommandMacroWin.h"
#include "mainwindow/LoadWindow.h"
#include "mainwindow/MenuBar1.h"
#include "mainwindow/Window1.h"
#include "platform/Events.h"
#include "platform/TabPanel.h"

#include <QLineEdit>
#include <functional>
#include <memory>

namespace testsupport {

// The longest messages the message box shows: Test Communications'
// answer over a serial port at its fastest speed and over the network, and
// a firmware folder typed on a drive that is not there.
inline const QStringList kLongestMessages = {
    QStringLiteral("VLA2200 MCU revision 01.60. \nSerial port speed  115200 bps."),
    QStringLiteral("VLA2200 MCU revision 01.60. \nNetwork 255.255.255.255:65535."),
    QStringLiteral("Volume \"/media/antonia/VLA2200 firmware backups from the shack computer\" does not exist. "
                   "Cannot create folder.."),
};

// The longest question the yes/cancel window asks, with a long detail: a
// firmware folder that is not there, a deep path pasted from a file
// manager (more than the design's three lines).
inline const std::pair<QString, QString> kLongestQuestion = {
    QStringLiteral("The folder path entered does not exist\nDo you want to create this folder?"),
    QStringLiteral("/media/antonia/VLA2200 firmware backups from the shack computer/2026 December before the "
                   "update to 01.60 of the MCU/unpacked from the archive the dealer sent by mail/"
                   "second try after the power cut in the evening"),
};

// Read-outs at the widest values the amplifier reports.
inline void FillWidestValues(QWidget& window)
{
    static const std::pair<const char*, const char*> values[] = {
        {"OperateForwardPower", "1500"}, {"OperateReflectedPower", "1500"}, {"OperateFrequency", "14200"},
        {"OperateSWR", "99.9"},          {"OperateBypassSWR", "99.9"},      {"OperateInputPower", "100"},
        {"OperatePAVoltage", "53.5"},    {"OperatePACurrent", "45.5"},      {"OperateTemperature", "100"},
        {"IPField", "255.255.255.255"},  {"SubNetField", "255.255.255.0"},  {"GatewayField", "255.255.255.255"},
        {"PortNumField", "65535"},       {"MACField", "00:1E:C0:FF:FF:FF"},
    };
    for (const auto& [name, value] : values)
        for (QLineEdit* field : window.findChildren<QLineEdit*>(QLatin1String(name)))
            field->setText(QLatin1String(value));
}

// Calls `visit` with a name for what is shown and the window, shown, once
// for each page of each tab panel it holds.
inline void VisitPages(const QString& name, QWidget& window, const std::function<void(const QString&, QWidget&)>& visit)
{
    FillWidestValues(window);
    window.show();
    platform::DoEvents(-1);
    const QList<platform::TabPanel*> panels = window.findChildren<platform::TabPanel*>();
    if (panels.isEmpty()) {
        visit(name, window);
        return;
    }
    for (platform::TabPanel* panel : panels) {
        for (int page = 0; page < panel->Captions().size(); ++page) {
            panel->SetValue(page);
            platform::DoEvents(-1);
            visit(QStringLiteral("%1, %2 \"%3\"").arg(name, panel->objectName(), panel->Captions().value(page)),
                  window);
        }
    }
}

// Every window of the program, one after the other; each is closed before
// the next opens.
inline void ForEachProgramWindow(const std::function<void(const QString&, QWidget&)>& visit)
{
    const auto owned = [&](const QString& name, std::unique_ptr<QWidget> window) {
        VisitPages(name, *window, visit);
        window->close();
    };
    auto main = std::make_unique<Window1>();
    VisitPages(QStringLiteral("main window"), *main, visit);
    owned(QStringLiteral("configuration editor"), std::make_unique<EditConfig>(main.get()));
    owned(QStringLiteral("ATU settings pane"), std::make_unique<ABcc>());
    owned(QStringLiteral("PF keys pane"), std::make_unique<PFcc>());
    // The clock and the macro editor hold the application's menu bar, hidden,
    // as the main window gives it them.
    auto clock = std::make_unique<clockwin::SetTime>(main.get());
    clock->SetMenuBar(MenuBar1(clock.get()));
    owned(QStringLiteral("clock"), std::move(clock));
    owned(QStringLiteral("fault table"), std::make_unique<faultlog::FaultTableWindow>(main.get()));
    owned(QStringLiteral("reset configuration"), std::make_unique<SaveRestoreConfig::ResetConfig>(main.get()));
    owned(QStringLiteral("memory erase"), std::make_unique<SaveRestoreConfig::MemoryErase>(main.get()));
    owned(QStringLiteral("firmware load"), std::make_unique<LoadWindow>(*main));
    macros::MacroOwner macroOwner;
    macroOwner.menuBar = [](QWidget* editor) { return MenuBar1(editor); };
    owned(QStringLiteral("macro editor"), std::make_unique<macros::CommandMacroWin>(macroOwner));
    owned(QStringLiteral("about"), std::make_unique<dialogs::AboutWindow>());
    owned(QStringLiteral("licence"), std::make_unique<dialogs::LicenseView>());
    owned(QStringLiteral("new firmware"), std::make_unique<dialogs::MessageWindow>());
    owned(QStringLiteral("progress"), std::make_unique<dialogs::ProgressWin>());
    owned(QStringLiteral("initialising"), std::make_unique<dialogs::initWin>());
    auto question = std::make_unique<dialogs::MyYesWindow>();
    question->SetQuestion(kLongestQuestion.first, kLongestQuestion.second);
    owned(QStringLiteral("question"), std::move(question));
    for (const QString& message : kLongestMessages) {
        dialogs::MyMsgBox(message);
        VisitPages(QStringLiteral("message box"), dialogs::MyMsgBoxWin::Instance(), visit);
        dialogs::MyMsgBoxWin::Instance().close();
    }
    main->close();
}

} // namespace testsupport
