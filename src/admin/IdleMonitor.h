// How long the user has not touched keyboard or mouse: on an X11 desktop the whole desktop's
// idle time from its screen-saver extension; elsewhere the time since the last input to this
// program.
#pragma once

#include <QElapsedTimer>
#include <QObject>

class IdleMonitor : public QObject {
    Q_OBJECT
public:
    explicit IdleMonitor(QObject *parent = nullptr);
    virtual qint64 IdleMilliseconds() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QElapsedTimer m_sinceInput;
};
