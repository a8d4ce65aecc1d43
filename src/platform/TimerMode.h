#pragma once
// Timer modes as the windows' code speaks of them: 0 off, 1 fires once,
// 2 fires repeatedly. The period is the timer's interval.

#include <QTimer>

namespace platform {

inline void SetTimerMode(QTimer& timer, int mode)
{
    if (mode == 0) {
        timer.stop();
        return;
    }
    timer.setSingleShot(mode == 1);
    timer.start();
}

inline int TimerMode(const QTimer& timer)
{
    if (!timer.isActive())
        return 0;
    return timer.isSingleShot() ? 1 : 2;
}

} // namespace platform
