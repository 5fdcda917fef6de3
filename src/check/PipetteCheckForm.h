// "Pipette check": leads the operator through every weighing, from the balance or typed, shows
// the position, the channel results, the weighings and the result, and ends the check, interrupts
// it or cancels it.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

class CheckGrids;
class CheckRun;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class RecordSetModel;
class TComPort;
class Tdp;
class TPipetteCheckLoginFm;

class TPipetteCheckFm : public QDialog {
    Q_OBJECT
public:
    explicit TPipetteCheckFm(Tdp &dp, QWidget *parent = nullptr);
    ~TPipetteCheckFm() override;

    // Runs the check the set-up window prepared; returns when the window closed.
    void Execute(TPipetteCheckLoginFm &setupForm);
    // Prepares the window; false when it closed at once (the balance could not be opened).
    bool FormShow(TPipetteCheckLoginFm &setupForm);

    // After "Ok, show check report": the reports of the pipette (set by whoever shows reports).
    std::function<void(int pipetteId, int checkId)> ShowCheckReport;

    void SaveValueButtonClick();
    void FinishButtonClick();
    void ContinueLaterButtonClick();
    void CancelCheckButtonClick();
    void environmentTimerTimer();
    // Renews this workstation's claim on the check while the window is open.
    void claimTimerTimer();

    CheckRun *run() const { return m_run.get(); }
    TComPort *ComPort1() const { return m_port; }
    QLineEdit *measurementEdit() const { return m_measurementEdit; }
    QLineEdit *commentEdit() const { return m_commentEdit; }
    QPushButton *saveValueButton() const { return m_saveButton; }
    QPushButton *finishButton() const { return m_finishButton; }
    QPushButton *continueLaterButton() const { return m_continueButton; }
    QPushButton *cancelCheckButton() const { return m_cancelButton; }
    QLabel *resultLabel() const { return m_resultLabel; }
    QLabel *uncertaintyNoteLabel() const { return m_uncertaintyNoteLabel; }
    QLabel *instructionsLabel() const { return m_instructionsLabel; }
    QTableView *channelResultGrid() const;
    QTableView *rawGrid() const;
    RecordSetModel *channelResultModel() const;
    RecordSetModel *rawModel() const;
    // The progress cells: test volume, channel, measurement.
    QLabel *progressCell(int row, int index) const;

    // Closes the balance port as the window is done, before whatever follows opens (the report).
    void done(int result) override;

protected:
    void reject() override; // Escape asks "Continue later or cancel?"
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildWindow();
    // Escape or the close button: asks whether to continue later or cancel (continue later by
    // default) and does it; true when the window may simply close.
    bool AskHowToLeave();
    void ComPort1ReceiveCallBack(const QString &data);
    void SaveMeasurement(const QDateTime &arrivedAt = QDateTime());
    // After a stored weighing: the position, the field, the grids and the result, in this order,
    // before any notice the weighing brings.
    void AfterSave();
    void UpdateEntry();
    void UpdateCurrentMeasurementIndication();
    void UpdateResultSection();
    void FormClose();
    void StopBalance();

    Tdp &m_dp;
    TPipetteCheckLoginFm *m_setupForm = nullptr;
    std::unique_ptr<CheckRun> m_run;
    TComPort *m_port;
    QTimer m_environmentTimer;
    QTimer m_claimTimer;
    bool m_claimFailureShown = false;
    bool m_automatic = false;

    QLabel *m_volumeLabel, *m_inventoryLabel, *m_nameLabel, *m_manufacturerLabel, *m_methodLabel;
    QLabel *m_temperatureLabel, *m_pressureLabel, *m_humidityLabel, *m_factorLabel, *m_sensorLabel;
    QLabel *m_lampLabel, *m_statusLabel, *m_numberLabel, *m_startLabel, *m_sopLabel, *m_modeLabel, *m_unitLabel;
    QVector<QLabel *> m_cells[3];
    QLineEdit *m_measurementEdit, *m_commentEdit;
    QPushButton *m_saveButton, *m_finishButton, *m_continueButton, *m_cancelButton;
    QLabel *m_instructionsLabel, *m_resultLabel, *m_uncertaintyNoteLabel;
    CheckGrids *m_grids;
};
