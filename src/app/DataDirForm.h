// The data-directory window: asked when the configured data directory holds no usable database.
#pragma once

#include <QDialog>
#include <optional>

class QLineEdit;

class TDataDirFm : public QDialog {
    Q_OBJECT
public:
    explicit TDataDirFm(QWidget *parent = nullptr);

    // Shows the window modally with the directory; the confirmed text, or nothing when cancelled.
    std::optional<QString> Execute(const QString &dataDir);
    QLineEdit *dataDirEdit() const { return m_dataDirEdit; }

private:
    void BrowseButtonClick();
    void OkButtonClick();

    QLineEdit *m_dataDirEdit;
};
