/*
 * Builds an edit dialog from a master-data definition, with a check box for the active flag, a
 * line edit for every other field, and an audit comment field when the definition is audited.
 * Execute loads the record through FormShow, runs the dialog modally and returns m_id.
 * OkButtonClick gathers the inputs with Values, has MasterDataStore validate and save them, and
 * keeps the window open on a refusal or a failed save. m_loaded keeps what FormShow read, so Save
 * can write only the fields the user changed. FormShow must run before the dialog is shown so that
 * m_id and m_loaded belong to the same record.
 */
#include "MasterDataDetailForm.h"

#include "AdminLogin.h"
#include "ControlEditable.h"
#include "MasterDataStore.h"
#include "base/MessageService.h"
#include "base/NumberText.h"
#include "base/Services.h"
#include "db/dpDataModule.h"
#include "widgets/DialogParts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

TMasterDataDetailFm::TMasterDataDetailFm(Tdp &dp, const AdminLogin &login, MasterDataDefinition definition,
                                         QWidget *parent)
    : QDialog(parent), m_dp(dp), m_login(login), m_def(std::move(definition)) {
    // The object name comes from the table; for example, table "pipette" gives
    // "pipetteDetailForm".
    setObjectName(m_def.table + QStringLiteral("DetailForm"));
    setWindowTitle(m_def.detailTitle);
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, m_def.detailTitle, this, 1.3);
    auto *form = new QFormLayout;
    for (const MasterDataField &field : m_def.fields) {
        QWidget *input = nullptr;
        if (field.kind == MasterDataField::Kind::ActiveFlag) {
            input = new QCheckBox(QStringLiteral("Active"), this);
        } else {
            auto *edit = new QLineEdit(this);
            edit->setMaxLength(field.maxLength);
            edit->setMinimumWidth(300);
            input = edit;
        }
        input->setObjectName(field.objectName);
        // Fields that are locked while the record is in use get a trailing " *" on their label.
        form->addRow(field.label + (field.fixedWhenInUse ? QStringLiteral(" *") : QString()), input);
        // FormShow and Values find each input by its column, so a column listed twice keeps only
        // its last widget in this hash.
        m_inputs.insert(field.column, input);
    }
    if (m_def.audited()) {
        m_commentEdit = new QLineEdit(this);
        m_commentEdit->setObjectName(QStringLiteral("commentEdit"));
        m_commentEdit->setMaxLength(255);
        form->addRow(QStringLiteral("Audit trail comment:"), m_commentEdit);
    }
    layout->addLayout(form);
    if (!m_def.fixedNote.isEmpty()) {
        auto *note = new QLabel(m_def.fixedNote, this);
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    DialogParts::AddButtons(layout, this, QStringLiteral("OK"), "okButton", &TMasterDataDetailFm::OkButtonClick);
}

int TMasterDataDetailFm::Execute(int id) {
    FormShow(id);
    exec();
    return m_id;
}

void TMasterDataDetailFm::FormShow(int id) {
    m_id = id;
    const QSqlDatabase db = m_dp.connection();
    const QVariantMap values = MasterDataStore::Load(db, m_def, id);
    m_loaded = values;
    // The in-use test runs only when the definition supplies one; without it no field is ever
    // locked.
    const bool inUse = m_def.inUse && m_def.inUse(db, id);
    QWidget *first = nullptr;
    for (const MasterDataField &field : m_def.fields) {
        QWidget *input = m_inputs.value(field.column);
        if (auto *box = qobject_cast<QCheckBox *>(input))
            box->setChecked(values.value(field.column).toBool());
        else if (auto *edit = qobject_cast<QLineEdit *>(input)) {
            // Numbers with the user's decimal mark and no grouping, as they are read back.
            const QVariant value = values.value(field.column);
            // Doubles are formatted by NumberText::Editable. Other values go through toString, so
            // the empty string that Load gives a new record shows as a blank field.
            edit->setText(value.metaType().id() == QMetaType::Double ? NumberText::Editable(value.toDouble())
                                                                      : value.toString());
        }
        // A field is editable unless it is fixedWhenInUse and the record is in use.
        SetControlEditable(!(field.fixedWhenInUse && inUse), input);
        if (!first)
            first = input;
    }
    // The list form reuses one detail dialog, so an earlier comment would otherwise still be there
    // when the dialog opens again.
    if (m_commentEdit)
        m_commentEdit->clear();
    // A locked first field gets no focus, because focusing a disabled widget would have no effect.
    if (first && first->isEnabled()) {
        first->setFocus();
        if (auto *edit = qobject_cast<QLineEdit *>(first))
            edit->selectAll();
    }
}

QVariantMap TMasterDataDetailFm::Values() const {
    QVariantMap values;
    // Text is returned exactly as typed. Conversion to column types happens in
    // MasterDataStore::Save.
    for (auto it = m_inputs.constBegin(); it != m_inputs.constEnd(); ++it) {
        if (auto *box = qobject_cast<QCheckBox *>(it.value()))
            values.insert(it.key(), box->isChecked());
        else if (auto *edit = qobject_cast<QLineEdit *>(it.value()))
            values.insert(it.key(), edit->text());
    }
    return values;
}

void TMasterDataDetailFm::OkButtonClick() {
    const QSqlDatabase db = m_dp.connection();
    const QVariantMap values = Values();
    const QString comment = m_commentEdit ? m_commentEdit->text() : QString();
    // A refusal shows its message and returns early, so the dialog stays open with the user's
    // input intact.
    if (const auto refusal = MasterDataStore::Validate(db, m_def, m_id, values, comment)) {
        DialogParts::ShowRefusal(*refusal, m_commentEdit);
        return;
    }
    const int saved = MasterDataStore::Save(db, m_def, m_id, values, comment, m_login.session(), {}, m_loaded);
    // A negative result means another workstation changed the record. Reloading refreshes both the
    // inputs and m_loaded, so the next OK is compared against the current stored row.
    if (saved < 0) {
        FormShow(m_id);
        return;
    }
    // For a new record this is the inserted id, which Execute then returns to the caller.
    m_id = saved;
    accept();
}
