// Running a check: every weighing of every test volume and channel in order, each stored with its
// environment and volume before the next is accepted; each channel evaluated when complete; at
// the end the check passes or fails and the pipette gets its next due date. A check can be
// interrupted at the start of a channel, continued later, or cancelled.
#pragma once

#include "CheckSession.h"
#include "db/RecordSet.h"

#include <QColor>
#include <QDateTime>
#include <QSqlDatabase>
#include <QStringList>

class CheckRun {
public:
    CheckRun(QSqlDatabase db, const CheckSession &session);

    // Reads the method and SOP, finds where the check stands and prepares the next channel.
    void Start();

    // The save step for a weighing text, typed or received. Messages go through the message
    // service; true when the weighing was stored.
    bool SaveMeasurement(const QString &fieldText);
    // "Continue this check later": true when the window may close.
    bool ContinueLater();
    // "Cancel this check": true when the window may close.
    bool CancelCheck(const QString &comment);
    // "Ok, show check report": stores the comment.
    void Finish(const QString &comment);

    // The method.
    int N = 0, V = 0, K = 1;
    double volume[4] = {0, 0, 0, 0};
    double accuracyLimit[4] = {0, 0, 0, 0};
    double precisionLimit[4] = {0, 0, 0, 0};
    int decisionRule = 0; // DecisionRule::Rule
    // The balance of the check, for the uncertainty budget [mg].
    double readability = 0, calibrationUncertainty = 0, evaporation = 0;
    QString sopText;
    int checkNumber = 0;
    QDateTime checkStart;

    // The position: test volume v, channel k, weighing m, counted from 0.
    int v = 0, k = 0, m = 0;
    bool finished = false;
    int currentResultId = -1;
    bool hasProgress() const { return v > 0 || k > 0 || m > 0; }

    QString Instructions(bool automatic) const;
    struct Result {
        QString text;
        QColor colour;
    };
    Result ResultText() const;
    bool CanFinish() const { return finished; }
    bool CanContinueLater() const { return !finished && m == 0; }
    bool CanCancel() const { return !finished; }

    // The two grids: channel results (the current row shown as in progress) and weighings.
    RecordSet ChannelResultRows() const;
    RecordSet RawDataRows() const;

private:
    void CreateChannelResultEntry();
    void EvaluateChannelResult(QStringList &notices);
    void EvaluatePipetteCheck(QStringList &notices);

    QSqlDatabase m_db;
    const CheckSession &m_session;
    int m_pipetteId = -1;
};
