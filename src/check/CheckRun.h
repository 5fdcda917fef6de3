// Running a check: every weighing of every test volume and channel in order, each stored with its
// environment and volume before the next is accepted; each channel evaluated when complete; at
// the end the check passes or fails and the pipette gets its next due date. A check can be
// interrupted at the start of a channel, continued later, or cancelled.
#pragma once

#include "CheckSession.h"
#include "MeasurementUncertainty.h"
#include "db/RecordSet.h"

#include <QColor>
#include <QDateTime>
#include <QSqlDatabase>
#include <QStringList>
#include <functional>
#include <optional>

class CheckRun {
public:
    CheckRun(QSqlDatabase db, const CheckSession &session);

    // Reads the method and SOP, finds where the check stands and prepares the next channel.
    void Start();

    // The save step for a weighing text, typed or received. Messages go through the message
    // service; true when the weighing was stored. showSaved runs once the weighing is stored and
    // the position has moved, before the notices that follow it ("Next channel", evaluation
    // messages), so the operator sees the saved weighing when they appear.
    // A weighing far outside the test volume is stored only when the operator confirms it.
    // arrivedAt: when the balance sent it (stored as the weighing's time); now when invalid.
    bool SaveMeasurement(const QString &fieldText, const std::function<void()> &showSaved = {},
                         const QDateTime &arrivedAt = QDateTime());
    // The longest weighing text a weighing keeps.
    static constexpr int kMaxRawLength = 255;
    // With a balance connected the window shows "Next channel" and "Next test volume" itself
    // (prompt, until the next weighing is stored) instead of a message box.
    bool promptInWindow = false;
    QString prompt;
    // "Continue this check later": true when the window may close.
    bool ContinueLater();
    // "Cancel this check": true when the window may close.
    bool CancelCheck(const QString &comment);
    // "Ok, show check report": stores the comment.
    void Finish(const QString &comment);

    // Keeps this workstation's claim on the check alive; false (with the message shown) when
    // another workstation has taken the check over meanwhile.
    bool RenewClaim();
    // Gives the check free for other workstations (the window closed).
    void ReleaseClaim();
    // The claim was lost: nothing more is written, the window can only be closed.
    bool claimLost = false;

    // The method.
    int N = 0, V = 0, K = 1;
    double volume[4] = {0, 0, 0, 0};
    double accuracyLimit[4] = {0, 0, 0, 0};
    double precisionLimit[4] = {0, 0, 0, 0};
    int decisionRule = 0; // DecisionRule::Rule
    // The balance of the check, for the uncertainty budget [mg], and the half-widths of its
    // environment readings [degC, hPa, %RH].
    double readability = 0, calibrationUncertainty = 0, evaporation = 0;
    double temperatureHalfWidth = 0, pressureHalfWidth = 0, humidityHalfWidth = 0;
    QString sopText;
    int checkNumber = 0;
    QDateTime checkStart;

    // The position: test volume v, channel k, weighing m, counted from 0.
    int v = 0, k = 0, m = 0;
    bool finished = false;
    int currentResultId = -1;
    // The channel result and the raw_data row of the last stored weighing.
    int savedResultId = -1;
    int savedRawId = -1;
    bool hasProgress() const { return v > 0 || k > 0 || m > 0; }

    // The figures of a channel result's weighings that its uncertainty budget takes: the volumes
    // and the means of mass, factor and environment. The balance's inputs are left at zero.
    static UncertaintyInputs WeighingInputs(const QSqlDatabase &db, int resultId);

    QString Instructions(bool automatic) const;
    struct Result {
        QString text;
        QColor colour;
        // Where an uncertainty takes more than a third of the permissible systematic error: which
        // test volume, and how much it takes. Empty otherwise.
        QString note = {};
    };
    Result ResultText() const;
    bool CanFinish() const { return finished; }
    bool CanContinueLater() const { return !finished && (m == 0 || claimLost); }
    bool CanCancel() const { return !finished && !claimLost; }

    // The two grids: channel results (the current row shown as in progress) and weighings. With
    // an id, only the channel results from that one on, and the weighings after that one: what a
    // stored weighing changed, at a cost that does not grow with the check.
    RecordSet ChannelResultRows(int fromResultId = 0) const;
    RecordSet RawDataRows(int afterRawId = 0) const;

private:
    // Whether a parsed weighing may be stored: refused when absurd, asked when outside 50 % to
    // 150 % of the test volume.
    bool Plausible(const QString &text, double mass) const;
    void CreateChannelResultEntry();
    void EvaluateChannelResult(QStringList &notices);
    void EvaluatePipetteCheck(QStringList &notices);
    // Inside a write transaction: true while the claim holds (its lease renewed); otherwise
    // marks it lost.
    bool ClaimHolds();
    // Tells the operator who has the check now; never while a transaction is open, so no
    // message box holds the database's write lock.
    void ShowClaimLost() const;
    Result ReadResult() const;
    // Where the check stands: the position and what the window shows of it.
    struct Position {
        int v, k, m, currentResultId;
        bool finished;
    };
    Position position() const { return {v, k, m, currentResultId, finished}; }
    void moveTo(const Position &p);
    // After the connection was lost at a weighing's commit: whether the weighing is stored (read
    // back on a connection made again); nothing when the server cannot be reached yet.
    std::optional<bool> WeighingStored(int rawId, int resultId, int measurement);
    // A weighing whose commit lost its reply while the server could not be reached again: where
    // the check stands if it was stored. Nothing more is saved until that is known.
    struct Unconfirmed {
        int rawId, resultId, measurement;
        Position after;
    };
    std::optional<Unconfirmed> m_unconfirmed;
    bool ResolveUnconfirmed(const std::function<void()> &showSaved);

    QSqlDatabase m_db;
    const CheckSession &m_session;
    int m_pipetteId = -1;
    // The last result text, with the position it was read at.
    struct CachedResult {
        int resultId;
        bool finished;
        Result result;
    };
    mutable std::optional<CachedResult> m_result;
};
