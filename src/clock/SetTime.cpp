#include "clock/SetTime.h"

#include "help/CorvaneEngine.h"
#include "help/Pictures.h"
#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "platform/Clock.h"
#include "platform/DesktopFit.h"
#include "platform/Events.h"
#include "platform/Readable.h"

#include <QCloseEvent>
#include <QDir>
#include <QPointer>
#include <utility>

namespace clockwin {
namespace {

using platform::ControlRow;
using platform::Rgb;

constexpr int kWaits = 101; // waits of 10 ms for the window's own activity to end
constexpr const char* kClickText = "Click OK or Apply to Set VLA2200 Date and Time";
constexpr int kClickTextHeight = 20;

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

std::vector<ControlRow> table()
{
    const auto label = [](const char* name, int left, int top, int width, const char* text, unsigned colour) {
        return ControlRow{.name = name, .kind = "Label", .left = left, .top = top, .width = width, .height = 20,
                          .text = text, .textSize = 12,
                          .props = {{"TextColor", Rgb(colour)}, {"Selectable", false}}};
    };
    const auto button = [](const char* name, int left, const char* caption, bool enabled) {
        ControlRow row{.name = name, .kind = "PushButton", .left = left, .top = 235, .width = 60, .height = 20,
                       .locks = "L T", .text = caption, .events = {"Action"}};
        if (!enabled)
            row.props.push_back({"Enabled", false});
        return row;
    };
    std::vector<ControlRow> rows;
    rows.push_back(button("CancelButton", 182, "Cancel", true));
    rows.back().props.push_back({"Cancel", true});
    rows.push_back(button("ApplyButton", 254, "Apply", false));
    rows.push_back(button("HelpButton", 326, "Help", true));
    // The white panel behind the clocks; created before them, so they
    // stand on it.
    rows.push_back({.name = "Rectangle1", .kind = "Rectangle", .left = 16, .top = 20, .width = 370, .height = 209,
                    .props = {{"FillColor", Rgb(0xFFFFFF)}, {"TopLeftColor", Rgb(0x000000)},
                              {"BottomRightColor", Rgb(0x000000)}, {"BorderWidth", 1}}});
    rows.push_back(label("Label1", 37, 192, 326, kClickText, 0x000000));
    rows.back().locks = "L T";
    rows.push_back({.name = "Canvas1", .kind = "Canvas", .left = 326, .top = 29, .width = 51, .height = 52});
    rows.push_back(label("VLATime", 227, 123, 140, "MM/DD/YY HH:MM:SS", 0xFF0000));
    rows.push_back(label("PCTime", 227, 93, 140, "", 0x008000));
    rows.push_back(label("StaticText4", 37, 123, 171, "VLA2200 Date and Time:", 0x000000));
    rows.push_back(label("StaticText3", 37, 93, 116, "PC Date and Time:", 0x000000));
    rows.push_back({.name = "LocalButton", .kind = "RadioButton", .left = 133, .top = 37, .width = 80, .height = 20,
                    .text = "Local", .textSize = 12, .events = {"Action"}});
    rows.push_back({.name = "UTCButton", .kind = "RadioButton", .left = 37, .top = 37, .width = 61, .height = 20,
                    .text = "UTC", .textSize = 12, .props = {{"Value", true}}, .events = {"Action"}});
    rows.push_back(button("OKButton", 110, "Ok", false));
    return rows;
}

} // namespace

QString ComputerTimeText(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    return twoDigits(d.year() % 100) + QLatin1Char('-') + twoDigits(d.month()) + QLatin1Char('-') +
           twoDigits(d.day()) + QLatin1Char(' ') + twoDigits(h.hour()) + QLatin1Char(':') + twoDigits(h.minute()) +
           QLatin1Char(':') + twoDigits(h.second());
}

QString ClockSetCommand(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second)
{
    return QStringLiteral("^cc") + QString::number(year).right(2) + QLatin1Char('-') + twoDigits(month) +
           QLatin1Char('-') + twoDigits(day) + QLatin1Char('T') + twoDigits(hour) + QLatin1Char(':') +
           twoDigits(minute) + QLatin1Char(':') + twoDigits(second) + QLatin1Char(';');
}

SetTime::SetTime(QWidget* mainWindow)
    : ToolWindow(QSize(kWidth, kHeight), QStringLiteral("Set VLA2200 Date and Time"), mainWindow)
    , m_timer(new QTimer(this))
    , m_thread(new GetTimeThread(this))
{
    // A document window: a close box, nothing to minimise or zoom.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(kFirstTickMs);
    connect(m_timer, &QTimer::timeout, this, &SetTime::Timer1_Action);
    m_thread->setObjectName(QStringLiteral("GetTimeThread1"));
    BuildControls(table());
    // The white panel is the palette's Base (white on a light desktop),
    // so that it and the choices standing on it, whose discs the style
    // fills from the same Base, are drawn from one source on every
    // palette: the choice not made an empty disc. Its texts are picked
    // against it, again whenever the desktop changes.
    if (auto* panel = qobject_cast<platform::RectangleShape*>(Rectangle1())) {
        panel->fillRole = QPalette::Base;
        for (QWidget* text : std::initializer_list<QWidget*>{Label1(), VLATime(), PCTime(), StaticText4(),
                                                             StaticText3(), LocalButton(), UTCButton()})
            platform::StandOnPanel(text, panel);
    }
    dialogs::SetBackdrop(Canvas1(), ::clock48());
}

QPushButton* SetTime::CancelButton() const
{
    return Control<QPushButton>("CancelButton");
}

QPushButton* SetTime::ApplyButton() const
{
    return Control<QPushButton>("ApplyButton");
}

QPushButton* SetTime::HelpButton() const
{
    return Control<QPushButton>("HelpButton");
}

QWidget* SetTime::Rectangle1() const
{
    return Control<QWidget>("Rectangle1");
}

QLabel* SetTime::Label1() const
{
    return Control<QLabel>("Label1");
}

QWidget* SetTime::Canvas1() const
{
    return Control<QWidget>("Canvas1");
}

QLabel* SetTime::VLATime() const
{
    return Control<QLabel>("VLATime");
}

QLabel* SetTime::PCTime() const
{
    return Control<QLabel>("PCTime");
}

QLabel* SetTime::StaticText4() const
{
    return Control<QLabel>("StaticText4");
}

QLabel* SetTime::StaticText3() const
{
    return Control<QLabel>("StaticText3");
}

platform::RadioButton* SetTime::LocalButton() const
{
    return Control<platform::RadioButton>("LocalButton");
}

platform::RadioButton* SetTime::UTCButton() const
{
    return Control<platform::RadioButton>("UTCButton");
}

QPushButton* SetTime::OKButton() const
{
    return Control<QPushButton>("OKButton");
}

void SetTime::Open()
{
    ToolWindow::Open();
    Event_Open();
}

void SetTime::Event_Open()
{
    PlaceOverMainWindow();
    m_UTC = true;
    Globals::m_VLATime.clear();
    m_timer->setSingleShot(false);
    m_timer->start();
    PCTime()->setText(timeString());
}

void SetTime::Timer1_Action()
{
    TimerActive = true;
    if (m_timer->interval() == kFirstTickMs)
        m_timer->setInterval(kTickMs);
    // Not while anything else waits for the amplifier's answer (the
    // amplifier being identified again), nor while the look-out asks for
    // the lost amplifier at every speed: the reading would cut into their
    // questions. A reading of a lost amplifier that hears nothing has the
    // look-out ask at every other speed at once (GetTimeThread).
    // The line follows the link on every tick, read or not: a round of the
    // look-out may keep the reading waiting for as long as the port is away.
    if (!m_thread->IsRunning() && !devlink::ExchangeScope::Active() && !devlink::host().ToolSweepUnderWay()) {
        const bool lostBefore = Globals::IsUnknown();
        TellSilence(true);
        // Concluded lost just now: the look-out asks at every speed at
        // once, and a reading would only hold it up. The next tick reads.
        if (lostBefore || !Globals::IsUnknown())
            m_thread->Run();
    } else {
        TellSilence(false);
    }
    // A reading has come, answered or not: the clock may be set.
    if (!OKButton()->isEnabled() && !Globals::m_VLATime.isEmpty()) {
        OKButton()->setEnabled(true);
        ApplyButton()->setEnabled(true);
    }
    VLATime()->setText(Globals::m_VLATime);
    PCTime()->setText(timeString());
    TimerActive = false;
}

void SetTime::TellSilence(bool reading)
{
    // The line follows the link. A reading that got nothing back makes the
    // whole window learn the loss now, while this one is open; lost, by
    // whichever road, the line says why no time comes (and why may change
    // meanwhile: the port that could not be opened is open again); found
    // again, by whichever road, the usual line is back.
    // Only before a reading of its own does its last one conclude anything:
    // otherwise another exchange or the look-out has the link.
    const bool lost = Globals::IsUnknown() || (reading && m_thread->Unanswered() && devlink::ConcludeIfSilent());
    QLabel* label = Label1();
    if (!lost) {
        if (std::exchange(m_silenceTold, false)) {
            label->resize(label->width(), platform::ToDesktop(kClickTextHeight));
            label->setText(QLatin1String(kClickText));
        }
        return;
    }
    if (!std::exchange(m_silenceTold, true)) {
        label->setWordWrap(true);
        // Two lines, above the buttons.
        label->resize(label->width(), platform::ToDesktop(2 * kClickTextHeight));
    }
    if (const QString why = devlink::LinkLossAdvice(); label->text() != why)
        label->setText(why);
}

QString SetTime::timeString()
{
    const platform::Clock& clock = platform::CurrentClock();
    const QDateTime now = m_UTC ? clock.NowUtc() : clock.NowLocal();
    const QDate d = now.date();
    const QTime t = now.time();
    mHr = t.hour();
    mMin = t.minute();
    mSec = t.second();
    mMo = d.month();
    mDay = d.day();
    mYr = d.year();
    return ComputerTimeText(now);
}

void SetTime::SetVLATime()
{
    devlink::Transport().Write(ClockSetCommand(mYr, mMo, mDay, mHr, mMin, mSec));
}

template <class Idle>
bool SetTime::WaitUntil(Idle idle)
{
    const QPointer<SetTime> self(this);
    for (int wait = 0; wait < kWaits; ++wait) {
        if (idle())
            return true;
        platform::DoEvents(10);
        if (!self || Ended())
            return false;
    }
    return idle();
}

void SetTime::OKButton_Action(QPushButton*)
{
    OKButton()->setEnabled(false);
    m_timer->stop();
    // The read under way ends first, so that its reply cannot be taken for
    // anything else. The press may arrive inside that read's own wait for
    // its reply: a wait here would sit on top of it, and the read could
    // never end beneath it. So the test is made from the event loop, once
    // now and then after each wait of 10 ms.
    m_okWaits = 0;
    OkTest();
}

void SetTime::OkTest()
{
    if (!TimerActive && !m_thread->IsRunning()) {
        SetVLATime();
        close();
        return;
    }
    ++m_okWaits;
    QTimer::singleShot(10, this, [this] {
        if (Ended())
            return;
        // After the last wait the window closes untested, the clock unset.
        if (m_okWaits >= kWaits)
            close();
        else
            OkTest();
    });
}

void SetTime::ApplyButton_Action(QPushButton*)
{
    ApplyButton()->setEnabled(false);
    m_timer->stop();
    const QPointer<SetTime> self(this);
    if (WaitUntil([this] { return !TimerActive; }))
        SetVLATime();
    if (!self || Ended())
        return;
    m_timer->start();
    ApplyButton()->setEnabled(true);
}

void SetTime::CancelButton_Action(QPushButton*)
{
    m_timer->stop();
    close();
}

void SetTime::HelpButton_Action(QPushButton*)
{
    if (CorvaneEngine* engine = CorvaneGlobals::Corvane.get())
        engine->Run(QDir(engine->HelpFolder).filePath(QStringLiteral("Configuration.htm")));
}

void SetTime::LocalButton_Action(platform::RadioButton*)
{
    m_UTC = false;
    PCTime()->setText(timeString());
}

void SetTime::UTCButton_Action(platform::RadioButton*)
{
    m_UTC = true;
    PCTime()->setText(timeString());
}

void SetTime::closeEvent(QCloseEvent* event)
{
    ToolWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    // No tick and no read after the window has gone: a read under way is
    // abandoned.
    m_timer->stop();
    m_thread->Kill();
}

} // namespace clockwin
