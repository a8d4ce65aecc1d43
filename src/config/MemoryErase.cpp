#include "config/MemoryErase.h"

#include "link/Ask.h"
#include "link/DataIO.h"
#include "link/SaveRestoreConfig.h"
#include "link/Telling.h"
#include "link/LinkHost.h"
#include "platform/Events.h"
#include "platform/Prompts.h"

#include <QGroupBox>
#include <QLabel>

namespace SaveRestoreConfig {
namespace {

using platform::ControlRow;

constexpr const char* kBandCaptions[] = {"160", "80", "60", "40", "30", "20", "17", "15", "12", "10", "6", "All"};

std::vector<ControlRow> table()
{
    std::vector<ControlRow> rows = {
        {.name = "Label1", .kind = "Label", .left = 20, .top = 32, .width = 350, .height = 20,
         .text = "Choose Band, then click Antenna 1 or Antenna 2", .props = {{"Selectable", false}}},
        {.name = "BandMemoryEraseGroup", .kind = "GroupBox", .left = 20, .top = 98, .width = 145, .height = 217,
         .text = "Band"},
    };
    for (int i = 0; i <= kAllBandsIndex; ++i) {
        ControlRow row{.name = "MemoriesBandButton", .index = i, .kind = "RadioButton",
                       .parent = "BandMemoryEraseGroup", .left = i < 6 ? 34 : 102, .top = 124 + 30 * (i % 6),
                       .width = 50, .height = 20, .text = kBandCaptions[i], .events = {"Action"}};
        if (i == kAllBandsIndex)
            row.props = {{"Value", true}};
        rows.push_back(row);
    }
    rows.push_back({.name = "EraseMemoriesGroup", .kind = "GroupBox", .left = 216, .top = 98, .width = 154,
                    .height = 217, .text = "Erase Memories"});
    rows.push_back({.name = "EraseAntenna1Button", .kind = "PushButton", .parent = "EraseMemoriesGroup",
                    .left = 246, .top = 159, .width = 84, .height = 20, .text = "Antenna 1", .events = {"Action"}});
    rows.push_back({.name = "EraseAntenna2Button", .kind = "PushButton", .parent = "EraseMemoriesGroup",
                    .left = 246, .top = 210, .width = 84, .height = 20, .text = "Antenna 2", .events = {"Action"}});
    // Escape presses Close, as in the other tool windows. During an erase
    // the button is off and the close box waits: the erase is written whole
    // and its answer read before the window goes.
    rows.push_back({.name = "CloseButton", .kind = "PushButton", .left = 290, .top = 360, .width = 80, .height = 20,
                    .text = "Close", .props = {{"Cancel", true}}, .events = {"Action"}});
    return rows;
}

// Writes the erase and waits up to 300 ticks for its answer, the link
// marked as in use meanwhile. The erase itself may answer or not; the
// version query behind it is answered once the erase was taken. Its reply,
// read by the one rule, is the answer: noise, or the erase's own reply, is
// none. A link that closes under the wait ends it at once.
devlink::Waited EraseTaken(const QString& command)
{
    return devlink::Ask(devlink::AmpBytes(command).value_or(QByteArray()), {.firstMs = 10, .passMs = 10, .ticks = 300}, "^rv;");
}

} // namespace

QString MemoryEraseCommand(bool allBands, int band, int antenna)
{
    const QString field = allBands ? QStringLiteral("AB") : QStringLiteral("%1").arg(band, 2, 10, QLatin1Char('0'));
    return QStringLiteral("^em") + field + QString::number(antenna) + QStringLiteral(";^rv;");
}

MemoryErase::MemoryErase(QWidget* mainWindow)
    : ToolWindow(QSize(kWidth, kHeight), QStringLiteral("Antenna Tuner Memory Erase"), mainWindow)
{
    BuildControls(table());
}

QGroupBox* MemoryErase::BandMemoryEraseGroup() const
{
    return Control<QGroupBox>("BandMemoryEraseGroup");
}

platform::RadioButton* MemoryErase::MemoriesBandButton(int index) const
{
    return Builder().Get<platform::RadioButton>(QStringLiteral("MemoriesBandButton"), index);
}

QGroupBox* MemoryErase::EraseMemoriesGroup() const
{
    return Control<QGroupBox>("EraseMemoriesGroup");
}

QPushButton* MemoryErase::EraseAntenna1Button() const
{
    return Control<QPushButton>("EraseAntenna1Button");
}

QPushButton* MemoryErase::EraseAntenna2Button() const
{
    return Control<QPushButton>("EraseAntenna2Button");
}

QLabel* MemoryErase::Label1() const
{
    return Control<QLabel>("Label1");
}

QPushButton* MemoryErase::CloseButton() const
{
    return Control<QPushButton>("CloseButton");
}

void MemoryErase::Open()
{
    ToolWindow::Open();
    Event_Open();
}

void MemoryErase::Event_Open()
{
    PlaceOverMainWindow();
}

void MemoryErase::MemoriesBandButton_Action(platform::RadioButton* button)
{
    currentMemoriesBand = platform::IndexOf(button);
}

void MemoryErase::EraseAntenna1Button_Action(QPushButton*)
{
    Erase(1);
}

void MemoryErase::EraseAntenna2Button_Action(QPushButton*)
{
    Erase(2);
}

void MemoryErase::CloseButton_Action(QPushButton*)
{
    close();
}

void MemoryErase::Erase(int antenna)
{
    if (Busy())
        return;
    platform::RadioButton* all = MemoriesBandButton(kAllBandsIndex);
    const QString command = MemoryEraseCommand(all && all->Value(), int(currentMemoriesBand), antenna);
    const Hold hold(*this);
    // The message comes once the exchange is over: under it the link is
    // free for whatever finds it lost or back.
    devlink::Telling told;
    if (EraseTaken(command).answer.reply.isEmpty())
        told.Tell(QStringLiteral("Memory Erase Failed.."), ClosedLinkAdvice());
    told.TellNow(this);
}

} // namespace SaveRestoreConfig
