#pragma once

#include "MainSession.h"

#include <functional>

class CMainCommands;
class CProductEditor;
class CProductFlows;
class CPrompts;
class CVmEditCtrl;
class QDialog;
class QString;

// The commands on the whole product: New, Open, Save, the item information, Preview, Share and
// Logout. What would replace or drop a modified product asks first; Save writes the canvas back
// into its photograph before the package goes to the service.
class CProductCommands
{
public:
    static const char *const DiscardQuestion; // "discard modified data?"

    struct Parts
    {
        QDialog *window = nullptr; // the dialogs' parent; Logout ends it
        CVmEditCtrl *canvas = nullptr;
        CProductEditor *editor = nullptr;
        CPrompts *prompts = nullptr;
        const MainSession *session = nullptr;
        const MainWindowSeams *seams = nullptr;
        std::function<ScreenCalibration()> calibration;
        std::function<void(const QString &text)> status;
        std::function<void()> closeSheet;
        // A new product is its photographs: they are asked for at once.
        std::function<void()> addPhotos;
    };

    explicit CProductCommands(Parts parts);

    void Register(CMainCommands &commands);
    // True when there are no unsaved changes or the user lets them go.
    bool ConfirmDiscard();
    // Asks about unsaved changes, asks for the header, empties everything. False when the user
    // stopped it.
    bool NewProduct();
    // The item information dialog on the header (also the measuring sheet's button).
    void EditDetails();
    // True when the product arrived at the service.
    bool SaveProduct();

private:
    void OpenProduct();
    void Logout();
    CProductFlows Flows();

    Parts m_parts;
};
