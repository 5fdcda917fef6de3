// The program's one source of "now" and "today". Everything that stamps or compares dates asks it,
// the SQL functions included, so tests can fix the date.
#pragma once

#include <QDateTime>
#include <atomic>

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }

    // On a server database every workstation takes its times from the server's clock: how far that
    // is ahead of this computer's (ms, negative when behind), measured at connect and now and then.
    // A clock that follows the computer's applies it; a fixed clock (tests) keeps its time.
    void setServerOffset(qint64 ms) const { m_serverOffset = ms; }
    qint64 serverOffset() const { return m_serverOffset; }
    // The time before the server's offset is applied.
    virtual QDateTime localNow() const { return now(); }

protected:
    mutable std::atomic<qint64> m_serverOffset{0};
};

class SystemClock : public Clock {
public:
    // skewMs: how far this computer's clock is off (tests of a workstation whose clock runs fast).
    explicit SystemClock(qint64 skewMs = 0) : m_skew(skewMs) {}
    QDateTime now() const override { return localNow().addMSecs(m_serverOffset); }
    QDateTime localNow() const override { return QDateTime::currentDateTime().addMSecs(m_skew); }

private:
    qint64 m_skew;
};

// A clock that stands still at a given local time until told otherwise.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime at) : m_at(std::move(at)) {}
    QDateTime now() const override { return m_at; }
    void set(QDateTime at) { m_at = std::move(at); }

private:
    QDateTime m_at;
};
