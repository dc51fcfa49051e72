#pragma once

#include <QStringList>

class QWidget;

// Asks for the photographs to add: the file dialog with the picture filter and multiple
// selection, opened in the folder photographs came from last time, else the user's pictures,
// else home. The folder chosen from is kept for the next time.
class CPhotoFileDialog
{
public:
    static const char *const Filter;

    // The files in the order the user chose them; empty on cancel.
    static QStringList Choose(QWidget *parent);
};
