/*
 * Dialog for creating or editing one department. Execute calls FormShow with a department id or
 * -1, runs the dialog, and returns m_id, which OkButtonClick replaces with the saved id. FormShow
 * fills the fields from the department row or blanks them, and shows either the
 * existing-administrator combo or the new-administrator fields, depending on the id. The logo is
 * kept in m_logo as an image without transparency, shown scaled by ShowLogo and written as BMP
 * bytes on OK. OkButtonClick gathers every input, lets DepartmentStore validate and save, and
 * accepts only when validation passes.
 */
#include "DepartmentDetailForm.h"

#include "AdminLogin.h"
#include "DepartmentStore.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "base/Util.h"
#include "base/VolumetraError.h"
#include "db/RecordSet.h"
#include "db/Sql.h"
#include "db/dpDataModule.h"
#include "widgets/ComboParts.h"
#include "widgets/DialogParts.h"
#include "widgets/PasswordEdit.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

TDepartmentDetailFm::TDepartmentDetailFm(Tdp &dp, const AdminLogin &login, std::function<int()> currentDepartment,
                                         QWidget *parent)
    : QDialog(parent), m_dp(dp), m_login(login), m_currentDepartment(std::move(currentDepartment)) {
    setObjectName(QStringLiteral("departmentDetailForm"));
    setWindowTitle(QStringLiteral("Department"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Department"), this, 1.3);
    auto *form = new QFormLayout;
    // Creates a line edit with object name, length limit and minimum width and adds it under the
    // label to the given form layout; used for the main form, the new-administrator form and the
    // comment row alike.
    auto text = [this](QFormLayout *f, const char *label, const char *name, int length) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setMaxLength(length);
        edit->setMinimumWidth(280);
        f->addRow(QString::fromUtf8(label), edit);
        return edit;
    };
    m_nameEdit = text(form, "Department name:", "nameEdit", 255);
    m_addressEdit = text(form, "Address:", "addressEdit", 255);
    m_postalCodeEdit = text(form, "Postal code:", "postalCodeEdit", 255);
    m_cityEdit = text(form, "City / Place:", "cityEdit", 255);
    m_activeCheckBox = new QCheckBox(QStringLiteral("Active"), this);
    m_activeCheckBox->setObjectName(QStringLiteral("activeCheckBox"));
    form->addRow(QStringLiteral("Status:"), m_activeCheckBox);
    auto *logoRow = new QHBoxLayout;
    m_logoLabel = new QLabel(this);
    m_logoLabel->setObjectName(QStringLiteral("logoLabel"));
    m_logoLabel->setFixedSize(100, 100);
    m_logoLabel->setFrameShape(QFrame::Box);
    logoRow->addWidget(m_logoLabel);
    auto *load = new QPushButton(QStringLiteral("Load logo..."), this);
    load->setObjectName(QStringLiteral("loadLogoButton"));
    load->setToolTip(QStringLiteral("maximal Size 2 cm x 2 cm"));
    load->setAutoDefault(false);
    connect(load, &QPushButton::clicked, this, &TDepartmentDetailFm::LoadLogoButtonClick);
    logoRow->addWidget(load);
    logoRow->addStretch();
    form->addRow(QStringLiteral("Logo:"), logoRow);

    // Two alternative administrator panels: m_existingAdmin holds the choice among the
    // department's operators, and m_newAdmin holds the initials, name and password of a new
    // administrator. FormShow makes exactly one of them visible.
    m_existingAdmin = new QWidget(this);
    auto *existing = new QFormLayout(m_existingAdmin);
    existing->setContentsMargins(0, 0, 0, 0);
    m_administratorCombo = new QComboBox(m_existingAdmin);
    m_administratorCombo->setObjectName(QStringLiteral("administratorCombo"));
    // Under the heading "Department administrator:" of both ways to name one.
    existing->addRow(QStringLiteral("Operator:"), m_administratorCombo);
    m_newAdmin = new QWidget(this);
    auto *fresh = new QFormLayout(m_newAdmin);
    fresh->setContentsMargins(0, 0, 0, 0);
    // The limit of 5 matches the 1 to 5 character rule that DepartmentStore::Validate applies to
    // the trimmed initials.
    m_adminInitialsEdit = text(fresh, "Initials:", "adminInitialsEdit", 5);
    m_adminNameEdit = text(fresh, "Name:", "adminNameEdit", 255);
    m_adminPasswordEdit = NewPasswordEdit(QStringLiteral("adminPasswordEdit"), m_newAdmin);
    fresh->addRow(QStringLiteral("Password:"), m_adminPasswordEdit);
    m_adminRepeatEdit = NewPasswordEdit(QStringLiteral("adminRepeatEdit"), m_newAdmin);
    fresh->addRow(QStringLiteral("Repeat password:"), m_adminRepeatEdit);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Department administrator:"), this));
    layout->addWidget(m_existingAdmin);
    layout->addWidget(m_newAdmin);
    auto *bottom = new QFormLayout;
    m_commentEdit = text(bottom, "Audit trail comment:", "commentEdit", 255);
    layout->addLayout(bottom);
    DialogParts::AddButtons(layout, this, QStringLiteral("OK"), "okButton", &TDepartmentDetailFm::OkButtonClick);
}

int TDepartmentDetailFm::Execute(int id) {
    FormShow(id);
    // The result of exec is not used: a cancelled dialog returns the id passed in (so -1 for a
    // cancelled new department), an accepted one the id returned by Save.
    exec();
    return m_id;
}

void TDepartmentDetailFm::FormShow(int id) {
    m_id = id;
    const QSqlDatabase db = m_dp.connection();
    // Logo, combo and administrator fields left from a previous show are cleared first.
    m_logo = QImage();
    m_administratorCombo->clear();
    for (QLineEdit *e : {m_adminInitialsEdit, m_adminNameEdit, m_adminPasswordEdit, m_adminRepeatEdit, m_commentEdit})
        e->clear();
    if (id < 0) {
        m_nameEdit->clear();
        m_addressEdit->clear();
        m_postalCodeEdit->clear();
        m_cityEdit->clear();
        m_activeCheckBox->setChecked(true);
    } else {
        const RecordSet row = RecordSet::Load(db, QStringLiteral("SELECT * FROM department WHERE id = ?"), {id});
        // A department deleted in the meantime ends in a thrown VolumetraError rather than an
        // empty form.
        if (row.isEmpty())
            throw VolumetraError(QStringLiteral("The department with the database ID %1 no longer exists.").arg(id));
        m_nameEdit->setText(row.value(0, "Deparment").toString());
        m_addressEdit->setText(row.value(0, "Adresse").toString());
        m_postalCodeEdit->setText(row.value(0, "Plz").toString());
        m_cityEdit->setText(row.value(0, "Ort").toString());
        m_activeCheckBox->setChecked(row.value(0, "Active").toInt() != 0);
        // fromData gives a null image when the column is empty or holds no readable picture, and
        // ShowLogo then clears the label.
        m_logo = QImage::fromData(row.value(0, "logo").toByteArray());
        // Only operators of this department are offered, with the stored fk_admin as the
        // preselected one.
        ComboParts::Fill(
            m_administratorCombo,
            Lookup::Load(db, QStringLiteral("SELECT id, Name FROM operator WHERE fk_department = ? ORDER BY Name"),
                         {id}),
            row.value(0, "fk_admin").toInt());
    }
    m_existingAdmin->setVisible(id >= 0);
    m_newAdmin->setVisible(id < 0);
    ShowLogo();
    m_nameEdit->setFocus();
}

bool TDepartmentDetailFm::LoadLogo(const QString &fileName) {
    QImage image(fileName);
    if (image.isNull())
        return false;
    // The stored logo has no transparency: what is transparent lies on white paper, as printed.
    QImage flat(image.size(), QImage::Format_RGB888);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    m_logo = flat;
    ShowLogo();
    return true;
}

void TDepartmentDetailFm::LoadLogoButtonClick() {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Load logo"), QString(),
                                                      QStringLiteral("Pictures (*.bmp *.png *.jpg *.jpeg *.gif)"));
    // An empty file name means the file dialog was cancelled, which leaves the current logo
    // unchanged.
    if (!file.isEmpty() && !LoadLogo(file))
        Services::messages().ShowMessage(QStringLiteral("This file is not a picture: ") + file);
}

void TDepartmentDetailFm::ShowLogo() {
    if (m_logo.isNull())
        m_logoLabel->clear();
    else
        m_logoLabel->setPixmap(QPixmap::fromImage(Util::ScaleLogoToBox(m_logo)));
}

void TDepartmentDetailFm::OkButtonClick() {
    DepartmentStore::Input in;
    in.name = m_nameEdit->text();
    in.address = m_addressEdit->text();
    in.postalCode = m_postalCodeEdit->text();
    in.city = m_cityEdit->text();
    in.active = m_activeCheckBox->isChecked();
    // Both administrator panels are read whichever is visible; Validate and Save use the combo for
    // an existing department and the new-administrator fields for a new one.
    in.administrator = ComboParts::SelectedId(m_administratorCombo);
    in.adminInitials = m_adminInitialsEdit->text();
    in.adminName = m_adminNameEdit->text();
    in.adminPassword = m_adminPasswordEdit->text();
    in.adminRepetition = m_adminRepeatEdit->text();
    // A null logo leaves logoBmp empty, which Save writes as a null column value.
    if (!m_logo.isNull()) {
        // The logo is stored in the BMP file format.
        QBuffer buffer(&in.logoBmp);
        buffer.open(QIODevice::WriteOnly);
        m_logo.save(&buffer, "BMP");
    }
    const QSqlDatabase db = m_dp.connection();
    if (const auto refusal = DepartmentStore::Validate(db, m_id, in, m_commentEdit->text(),
                                                       m_dp.CurrentPreferences().minPasswordLength)) {
        // On refusal the message is shown and the dialog stays open with every input kept.
        DialogParts::ShowRefusal(*refusal, m_commentEdit);
        return;
    }
    // m_currentDepartment is called only here, at save time, so it gives the department current at
    // that moment; Save files a new administrator under it first.
    m_id = DepartmentStore::Save(db, m_id, in, m_commentEdit->text(), m_login.session(), m_currentDepartment());
    accept();
}
