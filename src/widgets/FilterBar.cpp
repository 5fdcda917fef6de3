#include "FilterBar.h"

#include "base/Util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

FilterBar::FilterBar(const QString &label, QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(label, this);
    m_label->setObjectName(QStringLiteral("filterLabel"));
    m_label->setAutoFillBackground(true);
    row->addWidget(m_label);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("filterEdit"));
    m_edit->setMinimumWidth(160);
    m_label->setBuddy(m_edit);
    row->addWidget(m_edit, 1);
    // The platform's Find key goes to the filter of the window's list.
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        m_edit->setFocus(Qt::ShortcutFocusReason);
        m_edit->selectAll();
    });
    m_clear = new QPushButton(QStringLiteral("C&lear filter"), this);
    m_clear->setObjectName(QStringLiteral("clearFilterButton"));
    m_clear->setAutoDefault(false);
    m_clear->setEnabled(false);
    row->addWidget(m_clear);
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        const QString text = Util::Trim(m_edit->text());
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::Window, text.isEmpty() ? QColor(Qt::white) : QColor(255, 223, 221));
        m_label->setPalette(palette);
        m_clear->setEnabled(!text.isEmpty());
        emit filterChanged(text);
    });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_edit->clear();
        m_edit->setFocus();
    });
}
