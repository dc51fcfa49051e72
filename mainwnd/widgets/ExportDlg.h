#pragma once

#include "PhotoExport.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// What the user chose to export: the current or every photograph, the format, the scale bar
// and the folder.
struct ExportChoice
{
    bool allPhotos = false;
    CPhotoExport::Options options;
};

// "내보내기": asks which photographs go, as what, with or without a scale bar, and where to. OK
// stays disabled until the folder exists.
class CExportDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CExportDlg(const ExportChoice &initial, QWidget *parent = nullptr);

    ExportChoice Choice() const;

    QButtonGroup *PhotosGroup() const { return m_photos; }
    QButtonGroup *FormatGroup() const { return m_format; }
    QCheckBox *ScaleBarBox() const { return m_scaleBar; }
    QComboBox *ScaleBarUnit() const { return m_barUnit; }
    QLineEdit *FolderEdit() const { return m_folder; }
    QPushButton *OkButton() const { return m_ok; }

private:
    void ChooseFolder();
    void UpdateOk();

    QButtonGroup *m_photos = nullptr; // id 0 current, 1 all
    QButtonGroup *m_format = nullptr; // id: CPhotoExport::Format
    QCheckBox *m_scaleBar = nullptr;
    QComboBox *m_barUnit = nullptr; // data: CPhotoExport::ScaleBar
    QLineEdit *m_folder = nullptr;
    QPushButton *m_ok = nullptr;
};
