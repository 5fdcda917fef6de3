// "Administration": the hub of the master-data screens, which logs the administrator out after
// the configured time without input.
#pragma once

#include <QDialog>
#include <QHash>
#include <QTimer>
#include <functional>

class IdleMonitor;
class QLabel;
class QPushButton;
class Tdp;

class TAdministrationFm : public QDialog {
    Q_OBJECT
public:
    TAdministrationFm(Tdp &dp, IdleMonitor &idle, QWidget *mainWindow, QWidget *parent = nullptr);

    void Execute(const QString &departmentName);
    void ShowDepartment(const QString &departmentName);
    // What a button opens; a button without its screen stays disabled.
    void setScreen(const char *buttonName, std::function<void()> open);
    QPushButton *button(const char *name) const;
    QTimer *logoutTimer() { return &m_logoutTimer; }
    void logoutTimerTimer();

protected:
    bool event(QEvent *event) override;
    void done(int result) override;

private:
    Tdp &m_dp;
    IdleMonitor &m_idle;
    QWidget *m_mainWindow;
    QLabel *m_departmentLabel;
    QTimer m_logoutTimer;
    QHash<QString, std::function<void()>> m_screens;
};
