#pragma once
// "Set VLA2200 Date and Time": the amplifier's clock and the computer's,
// one above the other, refreshed about twice a second, and "Ok" or "Apply"
// to set the amplifier's clock to the computer's time as last shown, in
// UTC or in local time.
//
// A timer ticks 50 ms after opening and every 500 ms after that; each tick
// starts a clock read on the window's cooperative thread when none is
// running and shows the latest reading ("-- ::" after a read that got no
// reply). The set command is written without waiting for a reply:
//
//     ^cc18-05-17T13:45:09;

#include "config/ToolWindow.h"
#include "dialogs/MenuBarItems.h"
#include "link/GetTimeThread.h"
#include "platform/Controls.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace clockwin {

// "YY-MM-DD hh:mm:ss" of a date and time: every field two digits, the year
// its last two.
QString ComputerTimeText(const QDateTime& t);
// "^ccYY-MM-DDThh:mm:ss;" for the fields of a full year, month, day, hour,
// minute and second.
QString ClockSetCommand(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second);

class SetTime : public SaveRestoreConfig::ToolWindow, public dialogs::MenuBarItems {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 265;
    static constexpr int kFirstTickMs = 50;
    static constexpr int kTickMs = 500;

    static SetTime& Instance(QWidget* mainWindow) { return SaveRestoreConfig::ToolInstance<SetTime>::Get(mainWindow); }
    static SetTime* Current() { return SaveRestoreConfig::ToolInstance<SetTime>::Current(); }

    explicit SetTime(QWidget* mainWindow);

    QTimer* Timer1() const { return m_timer; }
    QPushButton* CancelButton() const;
    QPushButton* ApplyButton() const;
    QPushButton* HelpButton() const;
    QWidget* Rectangle1() const;
    QLabel* Label1() const;
    QWidget* Canvas1() const;
    QLabel* VLATime() const;
    QLabel* PCTime() const;
    QLabel* StaticText4() const;
    QLabel* StaticText3() const;
    platform::RadioButton* LocalButton() const;
    platform::RadioButton* UTCButton() const;
    QPushButton* OKButton() const;
    GetTimeThread* GetTimeThread1() const { return m_thread; }

    void Open() override;

    // Sends the set command of the time fields. Only Ok and Apply call it.
    void SetVLATime();
    // The computer time now, in UTC or local time as chosen, as text; the
    // fields below keep it for SetVLATime.
    QString timeString();

    // The computer time last shown.
    qint64 mDay = 0;
    qint64 mHr = 0;
    qint64 mMin = 0;
    qint64 mMo = 0;
    qint64 mSec = 0;
    qint64 mYr = 0;
    bool m_UTC = false;
    bool TimerActive = false;

public slots:
    void Timer1_Action();
    void CancelButton_Action(QPushButton* button);
    void ApplyButton_Action(QPushButton* button);
    void HelpButton_Action(QPushButton* button);
    void LocalButton_Action(platform::RadioButton* button);
    void UTCButton_Action(platform::RadioButton* button);
    void OKButton_Action(QPushButton* button);
    void Event_Open();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Lets events run in 10 ms steps until `idle` holds, at most 101
    // times; false when it never did or the window went meanwhile.
    template <class Idle>
    bool WaitUntil(Idle idle);

    // Ok's test for the window's own activity to end; after a failed test
    // it comes again 10 ms later, at most kWaits times.
    void OkTest();

    // The line under the clocks, by the link's state: a read that got
    // nothing back concludes, when a reading of its own is about to go
    // out (`reading`), that the amplifier is lost; lost, the line says why;
    // found again, the usual line is back.
    void TellSilence(bool reading);

    QTimer* m_timer;
    GetTimeThread* m_thread;
    int m_okWaits = 0;
    bool m_silenceTold = false;
};

} // namespace clockwin
