#pragma once

#include "EditHistory.h"
#include "ExportDlg.h"
#include "MainSession.h"
#include "MeasureSizeArray.h"
#include "PhotoEditState.h"
#include "Product.h"
#include "ScreenCalibration.h"
#include "VmSheetDlg.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class CDrComment;
class CProductFlows;
class CDrObject;
class CEffectDlg;
class CPropCommentDlg;
class CProperityDlg;
class CUbImgButton;
class CVmEditCtrl;
class CVmThumbnailCtrl;
class CZoomSliderCtrl;
class QLabel;

// The editor window: the one open product, the editing canvas, the thumbnail strip, the zoom
// slider and the command buttons of a frameless skinned window. Every change of the product goes
// through the operations under "Edits" (photographs added, deleted, reordered; canvas edits;
// measurements; the header). Each of them records one step in the undo history, and the
// modified flag follows the history: it is clear exactly at the position last saved or opened.
//
// Children talk to the window through typed signals: the canvas's selection and crop signals and
// the zoom slider's notifications are connected queued, as posted messages would be; sheets and
// popups end through SheetResult with the codes below.
class CMainDlg : public QDialog
{
    Q_OBJECT
public:
    // What a sheet is: the template number it is known by.
    enum SheetKind {
        SheetNone = 0,
        SheetMeasure = 103,
        SheetCalibration = 167,
        SheetImageOrder = 168,
        SheetPrint = 262,
    };
    // Result codes sheets and popups hand to SheetResult.
    enum ResultCode {
        ResultMeasureClosed = 1,
        ResultCalibrationClosed = 2,
        ResultImageOrderClosed = 3,
        ResultCloseSheet = 4,
        ResultHidePropertyPanel = 5,
        ResultHideColour = 6,
        ResultCloseComment = 7,
    };
    // How much of the canvas goes back into the current photograph.
    enum WriteBackMode {
        WriteBackForSave, // annotations, changed pixels, a new time stamp
        WriteBackForSwitch, // annotations and changed pixels
        WriteBackForMeasure, // only when something changed, then the canvas counts as saved
    };

    static constexpr int ZoomSliderId = 2003;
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

    // ---- Edits: the one place the product changes ----
    // Asks for files (command 1015) and adds them; with no product, starts one first.
    void AddPhotos();
    // Adds the files in the given order; returns how many were added. Files that cannot be read
    // are named together in one message.
    int AddPhotoFiles(const QStringList &paths);
    // Deletes the current photograph with its working copy and annotations.
    bool DeletePhoto();
    // Makes photo `index` current: writes the canvas back into the previous one and loads this
    // one. False when it cannot be shown (the previous photo stays current).
    bool SelectPhoto(int index);
    // Writes the canvas into the current photo; false when a changed picture could not be saved.
    bool WriteBack(WriteBackMode mode);
    // order[n] is the old index of the photo that goes to position n; false (nothing changed)
    // unless it names every photo exactly once.
    bool ApplyOrder(const std::vector<int> &order);
    // A measuring line and the length typed for it, in the current photo.
    bool ApplyMeasurement(QPointF start, QPointF end, double typedLength, int unit);
    // The text of a comment of the current photo.
    bool SetCommentText(CDrComment *comment, const QString &text);
    // Replaces the product's header (item information).
    void SetHeader(const CItemInfo &header);
    // The item information dialog on the header (command 1012, and the measuring sheet's
    // button, which keeps its sheet open).
    void EditDetails();
    // Starts a new product: asks about unsaved changes, asks for the header, empties everything.
    // False when the user stopped it.
    bool NewProduct();
    // Takes back the last edit or makes the last undone one again (Ctrl+Z, Ctrl+Shift+Z or
    // Ctrl+Y, the canvas menu); the photograph an edit belongs to becomes current. False when
    // there was nothing to do or it could not be done.
    bool Undo();
    bool Redo();
    CEditHistory &History() { return m_history; }
    // Brightness and contrast of the current photo: final values, or a quick preview while a
    // slider is dragged.
    void SetColour(int brightness, int contrast);
    void PreviewColour(int brightness, int contrast);

    // ---- Export ----
    // Asks what to export (Ctrl+E, the canvas menu) and writes it; the last choice is offered
    // again.
    void ExportPhotos();
    // Writes the chosen photographs at their real size under a progress dialog, then says how it
    // went (a line for success, a message naming what failed or had no scale).
    CPhotoExport::Result ExportPhotos(const ExportChoice &choice);

    // ---- Sheets ----
    // A sheet or popup ended (code from ResultCode, value non-zero for OK).
    void SheetResult(int code, int value);
    bool ToggleSheet(SheetKind kind);
    void CloseSheet();
    CVmSheetDlg *Sheet() const { return m_sheet; }
    SheetKind CurrentSheetKind() const { return m_sheetKind; }

    // ---- State ----
    CProduct &Product() { return m_product; }
    const MainSession &Session() const { return m_session; }
    const MainWindowSeams &Seams() const { return m_seams; }
    ScreenCalibration Calibration() const { return m_calibration; }
    // Stores and applies a new screen calibration (the settings command and the card sheet),
    // noting the monitor the window is on as the one it was made on.
    void SetCalibration(const ScreenCalibration &calibration);
    CMeasureSizeArray &LengthHistory() { return m_lengthHistory; }
    int CurrentPhoto() const { return m_product.currentPhoto; }
    bool IsModified() const { return m_product.modified; }

    CVmEditCtrl *Canvas() const { return m_canvas; }
    CVmThumbnailCtrl *Strip() const { return m_strip; }
    CZoomSliderCtrl *ZoomSlider() const { return m_zoomSlider; }
    CEffectDlg *ColourPopup() const { return m_colourPopup; }
    CUbImgButton *Button(int id) const { return m_buttons.value(id); }
    // The texts drawn in the frame (for tests): the photo counter and the zoom percentage.
    QString CounterText() const;
    QString PercentText() const;
    // A line of news over the work area that needs no answer ("저장했습니다."); it goes by
    // itself. StatusText is what it shows now (empty when hidden).
    void ShowStatus(const QString &text);
    QString StatusText() const;

signals:
    void modifiedChanged(bool modified);
    void currentPhotoChanged(int index);
    // The canvas's selection as the property panels should show it (null for none).
    void selectionShown(CDrObject *object);
    // A popup of a later feature should close (ResultHidePropertyPanel, ResultCloseComment).
    void popupCloseRequested(int code);

public slots:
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
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void CreateButtons();
    void CreateShortcuts();
    void LayoutChildren();
    void SetWorkControlsVisible(bool visible);
    void UpdateArrows();
    // Photographs just added whose files state a scanner's resolution: offered, after one
    // question, as their scale (one undoable measurement each).
    void OfferScannedDensities(const std::vector<CImgFile *> &photos);
    void UpdateViewButtons();
    void SetModified(bool modified);
    // Every edit of the product passes here: it counts the edit and records it as a step.
    void NoteEdit(std::unique_ptr<CEditStep> step);
    // An edit of the current photograph (annotations, text, style, crop, colour, measurement):
    // one step from the state before it to the state now.
    void RecordPhotoEdit(const QString &text, int kind = 0);
    PhotoEditState CurrentPhotoState() const;
    bool RestorePhotoState(CImgFile *photo, const PhotoEditState &state);
    // The photo-list edits as undo and redo carry them out.
    bool PutPhotoBack(int index, CImgFile *photo);
    CImgFile *TakePhotoOut(int index);
    bool ReorderPhotos(const std::vector<int> &order);
    // The working copy at `path` is about to be overwritten: a version undo steps still need
    // is moved aside first. False when it is needed and could not be kept.
    bool KeepVersionOf(const QString &path);
    std::shared_ptr<CPixelOrigin> OriginOf(const QString &path);
    QString HistoryFolder() const;
    void DropHistoryLater();
    void OnHistoryChanged();
    bool StepHistory(bool forward);
    void ForgetHistory();
    void RebuildFromProduct();
    bool IsBusy() const { return m_importing; }
    void ClearProduct();
    bool ConfirmDiscard();
    // Real size, or a multiple of it (0.5, 2).
    void ShowRealSize(double multiple = 1.0);
    // Save (command 1004, and Preview of an unsaved product): the canvas goes back into its
    // photograph, then the package goes to the service; true when it arrived.
    bool SaveProduct();
    CProductFlows Flows();
    bool CalibrationFitsScreen() const;
    void ToggleColourPopup();
    void ToggleCrop();
    void NewComment();
    void EditComment(CDrComment *comment);
    void ShowCommentPanel(CDrComment *comment);
    void ShowProperties();
    void ShowCanvasMenu(const QPoint &globalPos);
    void Logout();
    void OnCanvasEdited(int kind);
    void OnCropFinished(bool applied, const QRect &cropRect);
    void OnSelectionChanged();
    void OnZoomSlider(int code);
    void OnViewChanged();
    void OnColourCancelled(int brightness, int contrast);
    bool AskYesNo(const QString &question);
    void ShowMessage(const QString &text);
    bool LoadPhotoIntoCanvas(int index, bool keepRealSize);
    static QStringList ImageFilesIn(const QList<QUrl> &urls);

    MainSession m_session;
    MainWindowSeams m_seams;
    CProduct m_product;
    ScreenCalibration m_calibration;
    CMeasureSizeArray m_lengthHistory;
    CVmEditCtrl *m_canvas = nullptr;
    CVmThumbnailCtrl *m_strip = nullptr;
    CZoomSliderCtrl *m_zoomSlider = nullptr;
    QLabel *m_statusLine = nullptr;
    QTimer m_statusTimer;
    QHash<int, CUbImgButton *> m_buttons;
    QPointer<CVmSheetDlg> m_sheet;
    SheetKind m_sheetKind = SheetNone;
    CEffectDlg *m_colourPopup = nullptr;
    CProperityDlg *m_properties = nullptr;
    CPropCommentDlg *m_commentPanel = nullptr;
    ExportChoice m_exportChoice; // the last export asked for in this run
    // The colour popup's Cancel forgets the colour steps made since it opened.
    int m_photoWhenColourOpened = -1;
    int m_historyWhenColourOpened = 0;
    quint64 m_edits = 0;
    // Undo: the steps, the current photograph's state after the last step (the "before" of the
    // next one), its pixel origin and crops, and the origin of each working copy's present file.
    CEditHistory m_history;
    PhotoEditState m_photoState;
    std::shared_ptr<CPixelOrigin> m_origin;
    QList<QRect> m_crops;
    QHash<QString, std::shared_ptr<CPixelOrigin>> m_fileOrigins;
    bool m_replaying = false;
    std::optional<QRect> m_pendingCrop; // from cropFinished, taken by the crop's edit
    // While photographs are being added the window takes no other command.
    bool m_importing = false;
    // A frameless window moves and resizes itself where the window system cannot.
    enum class Drag { None, Move, Resize };
    Drag m_drag = Drag::None;
    QPoint m_dragOrigin;
    QRect m_dragStartGeometry;
    bool m_cleanedUp = false;
    bool m_followsScreen = false;
};
