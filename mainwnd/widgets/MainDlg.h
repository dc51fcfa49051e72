#pragma once

#include "CanvasPopups.h"
#include "MainSession.h"
#include "MeasureSizeArray.h"
#include "ProductEditor.h"
#include "ScreenCalibration.h"
#include "SheetHost.h"

#include <QDialog>

#include <memory>

class CCanvasCommands;
class CCanvasPopups;
class CCanvasSurface;
class CMainCommands;
class CDrComment;
class CDrObject;
class CEffectDlg;
class CExportFlow;
class CMainFrame;
class CProductCommands;
class CStatusLine;
class CUbImgButton;
class CVmEditCtrl;
class CVmThumbnailCtrl;
class CWindowPrompts;
class CZoomSliderCtrl;

// The editor window: a frameless skinned window that assembles the canvas, the thumbnail strip,
// the zoom slider, its frame (CMainFrame: buttons, caption, moving), the sheets over the work
// area (CSheetHost) and the popups (CCanvasPopups) around a CProductEditor, the open product,
// and connects them. The commands are CMainCommands' actions, registered by the parts that run
// them (CProductCommands, CCanvasCommands, CExportFlow, the window's own); every change of the
// product is the document's, and the window follows the document's signals (photographs
// inserted, removed, reordered; the current photograph; the modified flag).
//
// The canvas's selection and crop signals and the zoom slider's notifications are connected
// queued, as posted messages would be; the canvas's edits reach the document at once, so the
// modified flag is never behind the product.
class CMainDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int ZoomSliderId = 2003;
    // The skin's pictures the window uses: its icon, the zoom slider's track and thumb, the
    // strip's "measured" badge and the canvas's pan and select cursors.
    static constexpr int kIconPicture = 292;
    static constexpr int kZoomTrackLeft = 261;
    static constexpr int kZoomTrackMiddle = 262;
    static constexpr int kZoomTrackRight = 263;
    static constexpr int kZoomThumb = 264;
    static constexpr int kMeasuredBadge = 243;
    static constexpr int kPanCursor = 249;
    static constexpr int kSelectCursor = 251;

    explicit CMainDlg(MainSession session, MainWindowSeams seams = {}, QWidget *parent = nullptr);
    ~CMainDlg() override;

    // Runs a command by its id (buttons, keyboard, tests).
    void RunCommand(int id);

    CProductEditor &Editor() { return *m_editor; }
    const CProductEditor &Editor() const { return *m_editor; }

    // ---- Commands that ask the user before the document acts ----
    // Asks for files and adds them; with no product, starts one first.
    void AddPhotos();
    // Copies the files in (under a progress dialog) and adds them in the given order; returns
    // how many were added. Files that cannot be read are named together in one message.
    int AddPhotoFiles(const QStringList &paths);
    // Starts a new product: asks about unsaved changes, asks for the header, empties everything.
    // False when the user stopped it.
    bool NewProduct();
    // Takes back the last edit or makes the last undone one again (Ctrl+Z, Ctrl+Shift+Z or
    // Ctrl+Y, the canvas menu); not while a sheet, the colour popup or an import is open.
    bool Undo();
    bool Redo();

    // Exporting the photographs at their real size (Ctrl+E, the canvas menu).
    CExportFlow &Export() { return *m_export; }

    // ---- Sheets ----
    bool ToggleSheet(CSheetHost::Kind kind);
    void CloseSheet();
    CVmSheetDlg *Sheet() const { return m_sheets->Sheet(); }
    CSheetHost::Kind CurrentSheetKind() const { return m_sheets->Current(); }

    // ---- State ----
    const MainSession &Session() const { return m_session; }
    ScreenCalibration Calibration() const { return m_calibration; }
    // Stores and applies a new screen calibration (the settings command and the card sheet),
    // noting the monitor the window is on as the one it was made on.
    void SetCalibration(const ScreenCalibration &calibration);
    CMeasureSizeArray &LengthHistory() { return m_lengthHistory; }

    CVmEditCtrl *Canvas() const { return m_canvas; }
    CVmThumbnailCtrl *Strip() const { return m_strip; }
    CZoomSliderCtrl *ZoomSlider() const { return m_zoomSlider; }
    CEffectDlg *ColourPopup() const { return m_popups->ColourPopup(); }
    CUbImgButton *Button(int id) const;
    // The texts drawn in the frame (for tests): the photo counter and the zoom percentage.
    QString CounterText() const;
    // The window's caption: the product's title with the program's name.
    QString CaptionText() const;
    QString PercentText() const;
    // A line of news over the work area that needs no answer ("저장했습니다."); it goes by
    // itself. StatusText is what it shows now (empty when hidden).
    void ShowStatus(const QString &text);
    QString StatusText() const;

public slots:
    void setVisible(bool visible) override;
    void done(int result) override;
    void reject() override { } // Escape never closes the editor

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void CreateCanvas();
    void CreateCommands();
    void FollowDocument();
    void LayoutChildren();
    void SetWorkControlsVisible(bool visible);
    void UpdateArrows();
    void UpdateViewButtons();
    void RebuildStrip();
    void OnCurrentPhotoChanged(int index);
    void OnCropFinished();
    void OnViewChanged();

    MainSession m_session;
    MainWindowSeams m_seams;
    ScreenCalibration m_calibration;
    CMeasureSizeArray m_lengthHistory;
    CVmEditCtrl *m_canvas = nullptr;
    std::unique_ptr<CCanvasSurface> m_surface;
    std::unique_ptr<CWindowPrompts> m_prompts;
    // Declared after what it uses: it goes first.
    std::unique_ptr<CProductEditor> m_editor;
    std::unique_ptr<CSheetHost> m_sheets;
    CMainCommands *m_commands = nullptr;
    std::unique_ptr<CCanvasPopups> m_popups;
    std::unique_ptr<CCanvasCommands> m_canvasCommands;
    std::unique_ptr<CProductCommands> m_productCommands;
    std::unique_ptr<CExportFlow> m_export;
    CMainFrame *m_frame = nullptr;
    CVmThumbnailCtrl *m_strip = nullptr;
    CZoomSliderCtrl *m_zoomSlider = nullptr;
    CStatusLine *m_statusLine = nullptr;
    // While photographs are being added the window takes no other command.
    bool m_importing = false;
    bool m_cleanedUp = false;
    bool m_followsScreen = false;
    bool m_placed = false; // before the first show
};
