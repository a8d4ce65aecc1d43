#include "config/ResetConfig.h"

#include "config/ResetMcu.h"
#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "link/SaveRestoreConfig.h"
#include "link/Telling.h"
#include "link/RadioState.h"
#include "platform/Events.h"
#include "platform/Prompts.h"

#include <QEvent>
#include <QLabel>

namespace SaveRestoreConfig {
namespace {

using platform::ControlRow;

const std::vector<ControlRow>& table()
{
    static const std::vector<ControlRow> rows = {
        {.name = "Label1", .kind = "Label", .left = 58, .top = 26, .width = 344, .height = 118, .tabIndex = 1,
         .text = "Click OK to reset configuration to factory default.\n\n"
                 "This does not affect ATU memories.\n\n"
                 "This operation is not reversible. Consider saving this configuration before erasing it.",
         .props = {{"Multiline", true}, {"Selectable", false}}},
        {.name = "OKButton", .kind = "PushButton", .left = 228, .top = 162, .width = 80, .height = 20, .tabIndex = 2,
         .text = "OK", .events = {"Action"}},
        {.name = "CancelButton", .kind = "PushButton", .left = 322, .top = 162, .width = 80, .height = 20,
         .tabIndex = 3, .text = "Cancel", .props = {{"Cancel", true}}, .events = {"Action"}},
    };
    return rows;
}

// Finds the amplifier, erases its configuration and restarts it, the link
// marked as in use throughout: nothing else is asked, and no failed port
// opened again, between the erase and the restart. False, with nothing
// sent but the probes, when no main firmware answered; false too when the
// link closed under the reset.
bool ResetToFactoryDefault()
{
    const devlink::ExchangeScope exchange;
    // The boot loader identifies itself too, but it has no configuration
    // to reset: the commands go to main firmware only.
    if (RadioState::SenseBaudRate(2) <= 0 || !devlink::isVLA2200() || !Globals::IsMain())
        return false;
    DataIO& io = devlink::Transport();
    io.Write(QStringLiteral("^cf;"));
    platform::DoEvents(200);
    io.Write(QStringLiteral("^ecplonk;"));
    platform::DoEvents(100);
    // On a port that failed meanwhile the restart asks nothing, finds
    // nothing and concludes the loss.
    ResetMcu();
    // A serial port that failed under the restart leaves the amplifier
    // unfound. A network connection is made anew by the restart itself.
    return Globals::m_Networked || !io.ClosedNotByUs();
}

} // namespace

ResetConfig::ResetConfig(QWidget* mainWindow)
    : ToolWindow(QSize(kWidth, kHeight), QStringLiteral("Reset Configuration to Factory Default"), mainWindow)
{
    // A minimise box besides the close box; no maximise, its size is fixed.
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    BuildControls(table());
}

QLabel* ResetConfig::Label1() const
{
    return Control<QLabel>("Label1");
}

QPushButton* ResetConfig::OKButton() const
{
    return Control<QPushButton>("OKButton");
}

QPushButton* ResetConfig::CancelButton() const
{
    return Control<QPushButton>("CancelButton");
}

void ResetConfig::Open()
{
    ToolWindow::Open();
    Event_Open();
}

void ResetConfig::Event_Open()
{
    PlaceOverMainWindow();
}

void ResetConfig::Event_Activate()
{
    if (QPushButton* cancel = CancelButton())
        cancel->setFocus(Qt::ActiveWindowFocusReason);
}

bool ResetConfig::event(QEvent* event)
{
    const bool handled = ToolWindow::event(event);
    if (event->type() == QEvent::WindowActivate)
        Event_Activate();
    return handled;
}

void ResetConfig::OKButton_Action(QPushButton*)
{
    if (Busy())
        return;
    {
        const Hold hold(*this);
        // The message comes once the exchange is over: under it the link
        // is free for whatever finds it lost or back.
        devlink::Telling told;
        if (!ResetToFactoryDefault())
            told.Tell(QStringLiteral("Configuration Reset Failed.."), ClosedLinkAdvice());
        told.TellNow(this);
    }
    close();
}

void ResetConfig::CancelButton_Action(QPushButton*)
{
    close();
}

} // namespace SaveRestoreConfig
