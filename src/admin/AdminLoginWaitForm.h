// "Too many incorrect login attempts": ten seconds of waiting, without a way out.
#pragma once

#include <QDialog>
#include <QTimer>

class TAdminLoginWaitFm : public QDialog {
    Q_OBJECT
public:
    explicit TAdminLoginWaitFm(QWidget *parent = nullptr);
    void reject() override {}
    QTimer *timer() { return &m_timer; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QTimer m_timer;
};
