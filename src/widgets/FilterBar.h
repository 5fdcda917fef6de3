// The filter of a list: the label (light red while a filter is in force), the text field and
// "Clear filter", which empties the field and puts the focus back into it.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class FilterBar : public QWidget {
    Q_OBJECT
public:
    FilterBar(const QString &label, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }

signals:
    // The trimmed text at every change; empty removes the filter.
    void filterChanged(const QString &text);

private:
    QLabel *m_label;
    QLineEdit *m_edit;
    QPushButton *m_clear;
};
