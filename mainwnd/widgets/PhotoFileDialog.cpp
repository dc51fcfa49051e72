/*
 * Asks for photographs with the multi-select file dialog and remembers the folder of the first
 * chosen file in the settings.
 */
#include "PhotoFileDialog.h"

#include "VmReg.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

const char *const CPhotoFileDialog::Filter
    = "Image files(*.jpg,*.png,*.bmp) (*.jpg *.png *.bmp *.jpeg *.JPG *.PNG *.BMP *.JPEG)";

QStringList CPhotoFileDialog::Choose(QWidget *parent)
{
    CVmReg settings;
    // If the settings cannot be opened the dialog starts from the fallback folders and nothing is
    // written back.
    const bool stored = settings.Open();
    QString folder = stored
        ? settings.ReadString(QString::fromLatin1(CVmReg::kPhotoFolder)).value_or(QString())
        : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // A Pictures folder that was never made would be taken for a file name.
    if (!QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QStringList files
        = QFileDialog::getOpenFileNames(parent, QString(), folder, QString::fromUtf8(Filter));
    // A cancelled dialog leaves the stored folder unchanged.
    if (stored && !files.isEmpty())
        settings.WriteString(QString::fromLatin1(CVmReg::kPhotoFolder),
                             QFileInfo(files.first()).absolutePath());
    return files;
}
