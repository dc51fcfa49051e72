#pragma once

#include "ExportDlg.h"
#include "PhotoExport.h"

#include <functional>

class CProductEditor;
class CPrompts;
class QString;
class QWidget;

// Exporting the product's photographs at their real size: asks what to export (the last choice
// of this run is offered again), writes it under a progress dialog and says how it went.
class CExportFlow
{
public:
    CExportFlow(QWidget *window, CProductEditor &editor, CPrompts &prompts,
                std::function<void(const QString &)> status);

    // Asks, then writes (Ctrl+E, the canvas menu).
    void AskAndExport();
    // Writes the chosen photographs: a line for success, a message naming what failed or had no
    // scale.
    CPhotoExport::Result Export(const ExportChoice &choice);

private:
    QWidget *m_window;
    CProductEditor &m_editor;
    CPrompts &m_prompts;
    std::function<void(const QString &)> m_status;
    ExportChoice m_lastChoice;
};
