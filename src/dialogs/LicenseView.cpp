/*
 * Shows an RTF or plain text document from the help folder in a read-only window. Open runs the
 * base class's opening and then Event_Open, which does the whole job in one pass: it shows the
 * window with its busy wheel, reads the file named by Globals::fileToDisplay in
 * Globals::appHelpFolder, and fills the text area. Both globals must therefore be set before Open
 * is called. On a failure the user gets a message and the window closes, so it may already be
 * closed when Open returns.
 */
#include "dialogs/LicenseView.h"

#include "link/Globals.h"
#include "platform/Prompts.h"
#include "platform/RtfReader.h"
#include "platform/ScreenReader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>

namespace dialogs {
namespace {

using platform::ControlRow;

const std::vector<ControlRow>& table()
{
    // The wheel sits over the middle of the text area: 13 + 739 / 2 and 366 + 32 / 2 both give 382
    // across, 14 + 438 / 2 and 217 + 32 / 2 both give 233 down.
    static const std::vector<ControlRow> rows = {
        {.name = "TextArea1", .kind = "TextArea", .left = 13, .top = 14, .width = 739, .height = 438,
         .props = {{"ReadOnly", true}, {"Styled", true}, {"Multiline", true}, {"ScrollbarVertical", true},
                   {"ScrollbarHorizontal", false}, {"Border", true}, {"TextColor", QColor(Qt::black)},
                   {"BackColor", QColor(Qt::white)}}},
        {.name = "ProgressWheel1", .kind = "BusyWheel", .left = 366, .top = 217, .width = 32, .height = 32},
        {.name = "PushButton1", .kind = "PushButton", .left = 654, .top = 466, .width = 80, .height = 20,
         .text = "Close", .props = {{"Cancel", true}}, .events = {"Action"}},
    };
    return rows;
}

} // namespace

LicenseView::LicenseView()
    : DialogWindow(QSize(765, 503), Frame::Document, QString())
{
    BuildControls(table());
    platform::NameControls(Builder(), {{"TextArea1", "", "License Agreement"}});
    CentreOver(QApplication::activeWindow());
}

void LicenseView::Open()
{
    DialogWindow::Open();
    Event_Open();
}

platform::TextArea* LicenseView::TextArea1() const
{
    return Control<platform::TextArea>("TextArea1");
}

platform::BusyWheel* LicenseView::ProgressWheel1() const
{
    return Control<platform::BusyWheel>("ProgressWheel1");
}

QPushButton* LicenseView::PushButton1() const
{
    return Control<QPushButton>("PushButton1");
}

void LicenseView::PushButton1_Action(QPushButton*)
{
    close();
}

void LicenseView::Event_Open()
{
    ProgressWheel1()->show();
    Show();
    // Draw the window and its wheel before the document is read; user
    // input waits, so nothing can close the viewer meanwhile.
    QPointer<LicenseView> self(this);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Timers, posted events and the like still run above and may end or delete this window; the
    // QPointer is then null, and no member may be touched.
    if (!self || Ended())
        return;

    const QString name = Globals::fileToDisplay;
    if (name.compare(QLatin1String("License.rtf"), Qt::CaseInsensitive) == 0)
        setWindowTitle(QStringLiteral("VLA2200 License Agreement"));
    // An empty folder would make QDir mean the current directory, and an empty name would give the
    // folder itself, so either one counts as not found.
    const QString path = Globals::appHelpFolder.isEmpty() || name.isEmpty()
                             ? QString()
                             : QDir(Globals::appHelpFolder).absoluteFilePath(name);

    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        platform::prompts().Message(QStringLiteral("ERROR: File not found! (%1)").arg(name), {}, this);
        close();
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::prompts().Message(QStringLiteral("ERROR: File could not be read! (%1)").arg(name), {}, this);
        close();
        return;
    }
    // Read as bytes: the RTF says itself how its characters are encoded.
    const QByteArray data = file.readAll();
    file.close();
    if (!platform::ReadRtf(data, *TextArea1()->document()))
        TextArea1()->setPlainText(QString::fromUtf8(data)); // not RTF: show it as it is

    TextArea1()->moveCursor(QTextCursor::Start);
    // repaint draws at once instead of queueing, so the text is on screen before the wheel goes.
    TextArea1()->viewport()->repaint();
    ProgressWheel1()->hide();
}

} // namespace dialogs
