#include "faultlog/FaultTableWindow.h"

#include "link/DataIO.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "link/SaveRestoreConfig.h"
#include "link/Telling.h"
#include "platform/Keyboard.h"
#include "platform/Prompts.h"
#include "platform/ScreenReader.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QMenu>
#include <QPointer>
#include <QTextCursor>

namespace faultlog {
namespace {

using platform::ControlRow;

std::vector<ControlRow> table()
{
    return {
        {.name = "PushButton1", .kind = "PushButton", .left = 523, .top = 354, .width = 97, .height = 20,
         .locks = "R B", .text = "Close", .props = {{"Cancel", true}}, .events = {"Action"}},
        {.name = "ProgressWheel1", .kind = "BusyWheel", .left = 304, .top = 347, .width = 32, .height = 32,
         .locks = "L T"},
        {.name = "TextArea1", .kind = "TextArea", .left = 20, .top = 14, .width = 600, .height = 329,
         .locks = "L T R B", .textSize = 13,
         .props = {{"TextFont", QStringLiteral("Courier New")}, {"ReadOnly", true}, {"Multiline", true},
                   {"Styled", true}, {"ScrollbarVertical", true}, {"ScrollbarHorizontal", true},
                   {"Border", true}, {"HideSelection", true}, {"TextColor", QColor(Qt::black)},
                   {"BackColor", QColor(Qt::white)}, {"TabStop", false}},
         .events = {"MouseDown", "KeyDown"}},
    };
}

} // namespace

FaultTableWindow::FaultTableWindow(QWidget* mainWindow)
    : ToolWindow(QSize(kWidth, kHeight), QStringLiteral("Fault Table (Newest Entry at Top)"), mainWindow)
    , m_timer(new QTimer(this))
{
    // Movable and resizable, with a close box and a minimise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &FaultTableWindow::Timer1_Action);
    BuildControls(table());
    platform::NameControls(Builder(), {{"TextArea1", "", "Fault Table"}});
    if (platform::TextArea* area = TextArea1()) {
        // The window's own menu stands in for the area's standard one.
        area->setContextMenuPolicy(Qt::PreventContextMenu);
    }

    QPointer<FaultTableWindow> self(this);
    m_reader = std::make_shared<FaultLogReader>(FaultLogReader::Hooks{
        .addLine = [self](quint16 slot, const aFaultEntry& entry) {
            if (self)
                self->AddLine(slot, entry);
        },
        .closeRequested = [self] { return !self || self->m_CloseRequest; },
    });
}

QPushButton* FaultTableWindow::PushButton1() const
{
    return Control<QPushButton>("PushButton1");
}

QWidget* FaultTableWindow::ProgressWheel1() const
{
    return Control<QWidget>("ProgressWheel1");
}

platform::TextArea* FaultTableWindow::TextArea1() const
{
    return Control<platform::TextArea>("TextArea1");
}

void FaultTableWindow::Open()
{
    ToolWindow::Open();
    Event_Open();
}

void FaultTableWindow::Event_Open()
{
    PlaceOverMainWindow();
    m_reader->faultEntry = aFaultEntry{};
    // Once, 100 ms from now: by then the opener shows the window.
    m_timer->setSingleShot(true);
    m_timer->start();
}

void FaultTableWindow::Timer1_Action()
{
    const QPointer<FaultTableWindow> self(this);
    const std::shared_ptr<FaultLogReader> reader = m_reader;
    m_loadingFaultEntries = true;
    const FaultLogReader::End end = [&reader] {
        // The walk is one exchange: no question of the look-out's, and no
        // port opened again, between two of its reads.
        const devlink::ExchangeScope exchange;
        return reader->Begin();
    }();
    if (!self)
        return;
    // Whatever ended the read, nothing is being read any more: a wheel
    // still turning under "Fault Table Index Read Failed..." would say
    // otherwise.
    if (QWidget* wheel = ProgressWheel1())
        wheel->hide();
    // The message comes before a close asked for meanwhile; the window
    // stays open under it.
    if (const QString message = FaultLogReader::Message(end); !message.isEmpty()) {
        // A read that got nothing back: the whole window learns the loss now,
        // while this one is still open, and the message says why, as of now:
        // it may stand long after the link came back by itself.
        devlink::Telling told;
        told.Tell(message, SaveRestoreConfig::ConcludedLossAdvice());
        if (!self)
            return;
        told.TellNow(this);
    }
    if (!self)
        return;
    m_loadingFaultEntries = false;
    if (m_CloseRequest)
        close();
}

void FaultTableWindow::PushButton1_Action(QPushButton*)
{
    if (m_loadingFaultEntries) {
        m_CloseRequest = true;
        return;
    }
    close();
}

void FaultTableWindow::closeEvent(QCloseEvent* event)
{
    // The close box while the reader runs: the same as Close.
    if (m_loadingFaultEntries) {
        m_CloseRequest = true;
        event->ignore();
        return;
    }
    ToolWindow::closeEvent(event);
    if (event->isAccepted())
        m_timer->stop();
}

void FaultTableWindow::AddLine(quint16 slot, const aFaultEntry& entry)
{
    platform::TextArea* area = TextArea1();
    if (!area)
        return;
    // A cursor of its own: the user's selection stays where it is.
    QTextCursor end(area->document());
    end.movePosition(QTextCursor::End);
    end.insertText(FaultLine(slot, entry) + QLatin1Char('\n'));
}

bool FaultTableWindow::TextArea1_MouseDown(platform::TextArea* area, int x, int y)
{
    if (!platform::ContextualClick())
        return false;
    QMenu menu;
    QAction* copy = menu.addAction(QStringLiteral("Copy"));
    QAction* selectAll = menu.addAction(QStringLiteral("Select All"));
    copy->setEnabled(area->textCursor().hasSelection());
    const QPointer<platform::TextArea> guard(area);
    QAction* chosen = platform::prompts().PopUpMenu(menu, area->mapToGlobal(QPoint(x, y)));
    if (!guard || !chosen)
        return true;
    if (chosen == copy)
        area->copy();
    else if (chosen == selectAll)
        area->selectAll();
    return true;
}

bool FaultTableWindow::TextArea1_KeyDown(platform::TextArea* area, const QString& key)
{
    if (platform::CommandKeyDown()) {
        const QString letter = key.toLower();
        if (letter == QLatin1String("a"))
            area->selectAll();
        else if (letter == QLatin1String("c"))
            area->copy();
    }
    // The area's own handling follows; read-only, it changes nothing.
    return false;
}

} // namespace faultlog
