// The Configuration tab's seven tool buttons. Every tool runs inside the
// same frame: the tab panel is disabled, so no other tab (and so no
// operate poll) can start while the tool talks to the amplifier, and
// enabled again when the tool has ended.

#include "mainwindow/Window1.h"

#include "cfgedit/EditConfig.h"
#include "clock/SetTime.h"
#include "config/ConfigRestore.h"
#include "config/ConfigSave.h"
#include "config/MemoryErase.h"
#include "config/ResetConfig.h"
#include "faultlog/FaultTableWindow.h"
#include "link/Identification.h"
#include "mainwindow/MenuBar1.h"

#include <QPointer>

namespace {

// The window whose button started the tool that runs.
QPointer<QWidget> g_toolWindow;

// The tools themselves come with their own windows and routines. Until a
// tool is in the program, its button runs the frame around nothing.
void ShowEditConfig()
{
    EditConfig::Instance(g_toolWindow).ShowModal();
}
void SaveConfiguration()
{
    SaveRestoreConfig::Save(g_toolWindow);
}
void RestoreConfiguration()
{
    SaveRestoreConfig::Restore(g_toolWindow);
}
void ShowFaultTable()
{
    faultlog::FaultTableWindow::Instance(g_toolWindow).ShowModal();
}
void ShowMemoryErase()
{
    SaveRestoreConfig::MemoryErase::Instance(g_toolWindow).ShowModal();
}
void ShowResetConfig()
{
    SaveRestoreConfig::ResetConfig::Instance(g_toolWindow).ShowModal();
}
void ShowSetTime()
{
    clockwin::SetTime& window = clockwin::SetTime::Instance(g_toolWindow);
    window.SetMenuBar(MenuBar1(&window));
    window.ShowModal();
}

} // namespace

Window1::ConfigTools Window1::DefaultConfigTools()
{
    ConfigTools tools;
    tools.EditConfig = ShowEditConfig;
    tools.SaveConfig = SaveConfiguration;
    tools.RestoreConfig = RestoreConfiguration;
    tools.DisplayFaultTable = ShowFaultTable;
    tools.ATUMemoryErase = ShowMemoryErase;
    tools.ResetConfig = ShowResetConfig;
    tools.SetDateTime = ShowSetTime;
    return tools;
}

void Window1::RunConfigTool(const std::function<void()>& tool, bool flushFirst)
{
    // The tool's waits run the event loop: the user may close the window
    // meanwhile.
    const KeepAlive alive(*this);
    // A copy: a tool may replace the window's tools while it runs.
    const std::function<void()> run = tool;
    TabPanel1()->setEnabled(false);
    g_toolWindow = this;
    // Save and restore must not take a stale reply (or a late poll reply)
    // for the answer to their first request.
    if (flushFirst)
        DataIO1()->Flush();
    const quint64 asked = DataIO1()->Last().requests;
    if (run)
        run();
    // A tool that found the amplifier silent says so in its own words; the
    // whole window learns it here, whichever tool it was.
    // A link closed meanwhile, by the other end or a failure, is as lost,
    // whatever the tool sent.
    if (!m_closed && (DataIO1()->Last().requests != asked || DataIO1()->ClosedNotByUs()))
        devlink::ConcludeIfSilent();
    TabPanel1()->setEnabled(true);
}

void Window1::EditConfigButton_Action(QPushButton*)
{
    RunConfigTool(mConfigTools.EditConfig, false);
}

void Window1::SaveConfig_Action(QPushButton*)
{
    RunConfigTool(mConfigTools.SaveConfig, true);
}

void Window1::RestoreConfig_Action(QPushButton*)
{
    RunConfigTool(mConfigTools.RestoreConfig, true);
}

void Window1::DisplayFaultTable_Action(QPushButton*)
{
    RunConfigTool(mConfigTools.DisplayFaultTable, false);
}

void Window1::ATUMemoryEraseButton_Action(QPushButton*)
{
    RunConfigTool(mConfigTools.ATUMemoryErase, false);
}

void Window1::ResetConfigButton_Action(QPushButton*)
{
    RunConfigTool(mConfigTools.ResetConfig, false);
}

void Window1::SetDateTimeButton_Action(QPushButton*)
{
    RunConfigTool(mConfigTools.SetDateTime, false);
}
