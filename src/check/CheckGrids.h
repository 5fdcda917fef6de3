// The two grids of the check window: the channel results and the weighings. Loaded whole when the
// window opens; after each weighing only what it changed is taken in and measured, so a weighing
// costs the same at the end of a large check as at its start.
#pragma once

#include <QObject>

class CheckRun;
class QTableView;
class QWidget;
class RecordSetModel;

class CheckGrids : public QObject {
    Q_OBJECT
public:
    explicit CheckGrids(QWidget *parent);

    QTableView *resultGrid() const { return m_resultGrid; }
    QTableView *rawGrid() const { return m_rawGrid; }
    RecordSetModel *resultModel() const { return m_resultModel; }
    RecordSetModel *rawModel() const { return m_rawModel; }

    // Everything the check has stored; columns sized to it.
    void Load(const CheckRun &run);
    // What the last stored weighing changed: its row, its channel's row and a new channel's row.
    void ShowSaved(const CheckRun &run);

private:
    void SelectLast();

    RecordSetModel *m_resultModel;
    RecordSetModel *m_rawModel;
    QTableView *m_resultGrid;
    QTableView *m_rawGrid;
    int m_lastRawId = 0;
};
