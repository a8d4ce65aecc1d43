#pragma once
// "Now", injectable: file names, time stamps and the clock window read the
// time through here so that tests can fix it.

#include <QDateTime>
#include <memory>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime NowLocal() const = 0;
    virtual QDateTime NowUtc() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime NowLocal() const override { return QDateTime::currentDateTime(); }
    QDateTime NowUtc() const override { return QDateTime::currentDateTimeUtc(); }
};

// A clock standing at a given instant until moved.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime utc) : m_utc(utc.toUTC()) {}
    void Set(const QDateTime& t) { m_utc = t.toUTC(); }
    void Advance(qint64 seconds) { m_utc = m_utc.addSecs(seconds); }
    QDateTime NowLocal() const override { return m_utc.toLocalTime(); }
    QDateTime NowUtc() const override { return m_utc; }

private:
    QDateTime m_utc;
};

const Clock& CurrentClock();
std::unique_ptr<Clock> SetClock(std::unique_ptr<Clock> replacement);

} // namespace platform
