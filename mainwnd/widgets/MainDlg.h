#pragma once

#include "CanvasPopups.h"
#include "ExportDlg.h"
#include "FramelessMover.h"
#include "MainSession.h"
#include "MeasureSizeArray.h"
#include "ProductEditor.h"
#include "ScreenCalibration.h"
#include "SheetHost.h"

#include <QDialog>
#include <QHash>
#include <QTimer>

#include <memory>
#include <optional>

class CCanvasPopups;
class CCanvasSurface;
class CMainCommands;
class CDrComment;
class CDrObject;
class CEffectDlg;
class CProductFlows;
class CUbImgButton;
class CVmEditCtrl;
class CVmThumbnailCtrl;
class CWindowPrompts;
class CZoomSliderCtrl;
class QLabel;

// The editor window: a frameless skinned window that assembles the canvas, the thumbnail strip,
// the zoom slider, the command buttons, the sheets over the work area and the popups around a
// CProductEditor, the open product. Commands come from the buttons, the keys and the canvas
// menu; every change of the product is the document's, and the window follows the document's
// signals (photographs inserted, removed, reordered; the current photograph; the modified flag).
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
    static constexpr int StatusLineMs = 6000; // how long a line of news stays
    static const char *const NewQuestion; // "discard modified data?"
    static const char *const SetCardSizeMessage;
    static const char *const EnterRealSizeMessage;
    // The calibration was made on another monitor (real size is shown all the same).
    static const char *const OtherMonitorMessage;
    static const char *const PhotoFilter;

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
    // The item information dialog on the header (also the measuring sheet's button, which keeps
    // its sheet open).
    void EditDetails();
    // Takes back the last edit or makes the last undone one again (Ctrl+Z, Ctrl+Shift+Z or
    // Ctrl+Y, the canvas menu); not while a sheet, the colour popup or an import is open.
    bool Undo();
    bool Redo();

    // ---- Export ----
    // Asks what to export (Ctrl+E, the canvas menu) and writes it; the last choice is offered
    // again.
    void ExportPhotos();
    // Writes the chosen photographs at their real size under a progress dialog, then says how it
    // went (a line for success, a message naming what failed or had no scale).
    CPhotoExport::Result ExportPhotos(const ExportChoice &choice);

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
    CUbImgButton *Button(int id) const { return m_buttons.value(id); }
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
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void CreateCanvas();
    void CreateButtons();
    void CreateCommands();
    void FollowDocument();
    void LayoutChildren();
    void PlaceOnScreen();
    void SetWorkControlsVisible(bool visible);
    void UpdateArrows();
    void UpdateViewButtons();
    void RebuildStrip();
    void OnCurrentPhotoChanged(int index);
    bool ConfirmDiscard();
    // Real size, or a multiple of it (0.5, 2).
    void ShowRealSize(double multiple = 1.0);
    // Save (and Preview of an unsaved product): the canvas goes back into its photograph, then
    // the package goes to the service; true when it arrived.
    bool SaveProduct();
    void OpenProduct();
    CProductFlows Flows();
    bool CalibrationFitsScreen() const;
    void ToggleCrop();
    // At a point of the canvas (the canvas menu), or at the view's centre (the button).
    void NewComment(std::optional<QPoint> at = {});
    void Logout();
    void OnCropFinished();
    void OnViewChanged();
    static QStringList ImageFilesIn(const QList<QUrl> &urls);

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
    CVmThumbnailCtrl *m_strip = nullptr;
    CZoomSliderCtrl *m_zoomSlider = nullptr;
    QLabel *m_statusLine = nullptr;
    QTimer m_statusTimer;
    QHash<int, CUbImgButton *> m_buttons;
    ExportChoice m_exportChoice; // the last export asked for in this run
    // While photographs are being added the window takes no other command.
    bool m_importing = false;
    CFramelessMover m_mover {*this};
    bool m_cleanedUp = false;
    bool m_followsScreen = false;
    bool m_placed = false; // before the first show
};
