/*
 * Builds the frameless main window around a CProductEditor whose surface is the canvas. The
 * sheets, thumbnail strip, zoom slider, status line, export flow, drop target, popups and command
 * table are wired around that editor. Editor signals flow back into the strip, caption and buttons
 * through FollowDocument, while input arrives as commands, keys and canvas notifications.
 * Construction order matters: the surface needs the canvas, the editor needs surface and prompts,
 * and the popups need the command table that canvas and product commands then register into.
 * m_importing blocks commands, undo, selection, drops and closing during an import.
 */
#include "MainDlg.h"

#include "ActivationKeeper.h"
#include "CanvasCommands.h"
#include "CanvasPopups.h"
#include "CanvasSurface.h"
#include "ExportFlow.h"
#include "MainCommands.h"
#include "MainFrame.h"
#include "MainLayout.h"
#include "MainWndLog.h"
#include "PhotoDropTarget.h"
#include "PhotoFileDialog.h"
#include "PhotoImport.h"
#include "PrimaryScreen.h"
#include "ProductCommands.h"
#include "Skin.h"
#include "StatusLine.h"
#include "UbImgButton.h"
#include "VmEditCtrl.h"
#include "VmSheetDlg.h"
#include "VmThumbnailCtrl.h"
#include "WindowPrompts.h"
#include "ZoomSliderCtrl.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>

using namespace MainLayout;

namespace {
const char *const kNotAddedMessage = "다음 파일은 사진으로 읽을 수 없어 추가하지 않았습니다:";
} // namespace

CMainDlg::CMainDlg(MainSession session, MainWindowSeams seams, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_session(std::move(session))
    , m_seams(std::move(seams))
{
    setObjectName(QStringLiteral("MainDlg"));
    setWindowTitle(QStringLiteral("VmEditor"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true); // the grip's cursor shows on hover
    setMinimumSize(MinimumSize);
    if (!CSkin::Picture(kIconPicture).isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(CSkin::Picture(kIconPicture))));

    if (m_seams.loadCalibration)
        m_calibration = m_seams.loadCalibration();
    new CActivationKeeper(this);

    // Frame buttons go through RunCommand, so they share the command table's busy and sheet
    // checks.
    m_frame = new CMainFrame(*this, [this](int id) { RunCommand(id); });
    m_zoomSlider = new CZoomSliderCtrl(this);
    m_zoomSlider->SetControlId(ZoomSliderId);
    m_zoomSlider->setGeometry(ZoomSliderRect);
    m_zoomSlider->SetTrackBitmaps(kZoomTrackLeft, kZoomTrackMiddle, kZoomTrackRight);
    m_zoomSlider->SetThumbBitmap(kZoomThumb);
    m_zoomSlider->SetRange(-99, 99);
    m_zoomSlider->SetPos(0);
    // Queued, so the canvas is zoomed after the slider has finished its own notification. Only the
    // percentage rectangle is repainted.
    connect(
        m_zoomSlider, &CUbSliderCtrl::Notification, this,
        [this] {
            // Without an image the slider moves but the canvas is left alone.
            if (m_canvas->HasImage())
                m_canvas->SetZoom(m_zoomSlider->GetZoom());
            update(PercentRect);
        },
        Qt::QueuedConnection);

    CreateCanvas();

    m_prompts = std::make_unique<CWindowPrompts>(this);
    // The surface holds the canvas by reference, so the canvas must already exist; the editor in
    // turn takes the surface and the prompts.
    m_surface = std::make_unique<CCanvasSurface>(*m_canvas);
    m_editor = std::make_unique<CProductEditor>(m_session.tempFolder, m_session.downFolder,
                                                *m_surface, *m_prompts);

    CSheetHost::Context sheets;
    sheets.window = this;
    sheets.editor = m_editor.get();
    sheets.lengthHistory = &m_lengthHistory;
    sheets.seams = &m_seams;
    sheets.calibration = [this] {
        return m_calibration;
    };
    sheets.setCalibration = [this](const ScreenCalibration &made) {
        SetCalibration(made);
    };
    // m_productCommands is read only when a sheet calls this, by which time the constructor has
    // created it further down.
    sheets.editDetails = [this] {
        m_productCommands->EditDetails();
    };
    m_sheets = std::make_unique<CSheetHost>(std::move(sheets));
    // A covering sheet hides the canvas, strip, slider and work buttons, and uncovering shows them
    // again.
    connect(m_sheets.get(), &CSheetHost::coveringChanged, this,
            [this](bool covered) { SetWorkControlsVisible(!covered); });

    m_strip = new CVmThumbnailCtrl(this);
    m_strip->move(StripPosition);
    m_strip->resize(m_strip->sizeHint());
    m_strip->SetBadge(CSkin::Png(kMeasuredBadge));
    // Returning false refuses the selection, either during an import or when the editor declines
    // to switch.
    m_strip->SetSelectionHandler(
        [this](int index) { return !m_importing && m_editor->SelectPhoto(index); });
    connect(m_strip, &CVmThumbnailCtrl::scrollStateChanged, this, &CMainDlg::UpdateArrows);

    // The handlers touch the strip and the editor, so both must be in place first.
    FollowDocument();

    m_statusLine = new CStatusLine(this);
    m_export = std::make_unique<CExportFlow>(this, *m_editor, *m_prompts,
                                             [this](const QString &text) { ShowStatus(text); });
    // Drops are accepted only with no sheet open and no import running; the files then take the
    // same path as chosen ones.
    new CPhotoDropTarget(
        *this, [this] { return !Sheet() && !m_importing; },
        [this](const QStringList &files) { AddPhotoFiles(files); });

    // The table must exist before the popups, which receive it, and before canvas and product
    // commands register into it.
    CreateCommands();
    CCanvasPopups::Parts popups;
    popups.window = this;
    popups.canvas = m_canvas;
    popups.editor = m_editor.get();
    popups.commands = m_commands;
    popups.editCommentText = m_seams.editCommentText;
    popups.undo = [this] {
        Undo();
    };
    popups.redo = [this] {
        Redo();
    };
    popups.newComment = [this](QPoint at) {
        m_canvasCommands->NewComment(at);
    };
    m_popups = std::make_unique<CCanvasPopups>(std::move(popups));
    CCanvasCommands::Parts canvasCommands;
    canvasCommands.window = this;
    canvasCommands.canvas = m_canvas;
    canvasCommands.editor = m_editor.get();
    canvasCommands.popups = m_popups.get();
    canvasCommands.prompts = m_prompts.get();
    canvasCommands.calibration = [this] {
        return m_calibration;
    };
    m_canvasCommands = std::make_unique<CCanvasCommands>(std::move(canvasCommands));
    m_canvasCommands->Register(*m_commands);
    CProductCommands::Parts productCommands;
    productCommands.window = this;
    productCommands.canvas = m_canvas;
    productCommands.editor = m_editor.get();
    productCommands.prompts = m_prompts.get();
    productCommands.session = &m_session;
    productCommands.seams = &m_seams;
    productCommands.calibration = [this] {
        return m_calibration;
    };
    productCommands.status = [this](const QString &text) {
        ShowStatus(text);
    };
    productCommands.closeSheet = [this] {
        CloseSheet();
    };
    productCommands.addPhotos = [this] {
        AddPhotos();
    };
    m_productCommands = std::make_unique<CProductCommands>(std::move(productCommands));
    m_productCommands->Register(*m_commands);
    // Resizing to the opening size and laying out at once gives every child its geometry before
    // the first show.
    resize(OpeningSize);
    LayoutChildren();
    // Select is the starting tool, and the view and crop buttons are then latched to match the
    // canvas.
    m_canvas->SetTool(CVmEditCtrl::ToolSelect);
    UpdateArrows();
    UpdateViewButtons();
}

CMainDlg::~CMainDlg() = default;

void CMainDlg::CreateCanvas()
{
    m_canvas = new CVmEditCtrl(this);
    m_canvas->SetPanCursor(CSkin::Cursor(kPanCursor));
    m_canvas->SetSelectCursor(CSkin::Cursor(kSelectCursor));
    // An uncalibrated record is not passed to the canvas here; SetCalibration passes whatever it
    // is given.
    if (IsCalibrated(m_calibration))
        m_canvas->SetScreenCalibration(m_calibration.PixelPerMilliX, m_calibration.PixelPerMilliY);
    m_canvas->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_canvas, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_popups->ShowMenu(m_canvas->mapToGlobal(at)); });
    // A crop is handled after the canvas's own event is done, as a posted message; edits reach
    // the document at once so the modified flag is never behind the product.
    connect(
        m_canvas, &CVmEditCtrl::cropFinished, this, [this] { OnCropFinished(); },
        Qt::QueuedConnection);
    // The crop's rectangle comes just before its edit: the undo step needs both at once.
    connect(m_canvas, &CVmEditCtrl::cropFinished, this, [this](bool applied, QRect cropRect) {
        // A cancelled crop (applied false) notes nothing, so no rectangle reaches the undo step.
        if (applied)
            m_editor->NoteCrop(cropRect);
    });
    connect(m_canvas, &CVmEditCtrl::viewChanged, this, &CMainDlg::OnViewChanged);
    connect(m_canvas, &CVmEditCtrl::contentEdited, this,
            [this](CanvasEdit kind) { m_editor->RecordEdit(kind); });
    connect(
        m_canvas, &CVmEditCtrl::CommentActivated, this,
        [this](CDrComment *comment) { m_popups->EditComment(comment); }, Qt::QueuedConnection);
}

void CMainDlg::FollowDocument()
{
    CProductEditor *editor = m_editor.get();
    // The strip mirrors the product by index: the new thumbnail goes in at the same position and
    // gets the badge when the photo is measured.
    connect(editor, &CProductEditor::photoInserted, this, [this](int index) {
        const CImgFile *photo = m_editor->Product().PhotoAt(index);
        m_strip->InsertItem(index, photo->thumbnail);
        m_strip->SetMarked(index, CProduct::IsMeasured(*photo));
        UpdateArrows();
        update();
    });
    connect(editor, &CProductEditor::photoRemoved, this, [this](int index) {
        m_strip->RemoveItem(index);
        UpdateArrows();
        update();
    });
    connect(editor, &CProductEditor::photosReordered, this, [this](const std::vector<int> &order) {
        m_strip->Reorder(order);
        // After a reorder the strip's selection is cleared to -1.
        m_strip->SetSelection(-1);
    });
    // A wholesale replacement rebuilds every strip item rather than patching indices.
    connect(editor, &CProductEditor::photosReplaced, this, &CMainDlg::RebuildStrip);
    connect(editor, &CProductEditor::photoMarkChanged, this, [this](int index, bool measured) {
        m_strip->SetMarked(index, measured);
        m_strip->update();
    });
    connect(editor, &CProductEditor::photoPixelsChanged, this, [this](int index) {
        // Only the thumbnail image is swapped; the measured mark stays as it was.
        m_strip->ReplaceImage(index, m_editor->Product().PhotoAt(index)->thumbnail);
    });
    connect(editor, &CProductEditor::currentPhotoChanged, this, &CMainDlg::OnCurrentPhotoChanged);
    connect(
        editor, &CProductEditor::photoStateRestored, this,
        [this](int brightness, int contrast) { m_popups->ShowColourValues(brightness, contrast); });
    connect(editor, &CProductEditor::headerChanged, this, [this] {
        setWindowTitle(CaptionText());
        update();
    });
}

void CMainDlg::OnCurrentPhotoChanged(int index)
{
    // The canvas starts every photo unadjusted.
    m_popups->ResetColour();
    m_strip->SetSelection(index);
    // With no photo (-1) the slider is left where it is, and a drag in progress also keeps its
    // position.
    if (index >= 0 && !m_zoomSlider->IsDragging())
        m_zoomSlider->SetZoom(m_canvas->GetZoom());
    UpdateArrows();
    UpdateViewButtons();
    update();
}

void CMainDlg::RebuildStrip()
{
    // Rebuilt from scratch in product order, so strip indices match product indices afterwards.
    m_strip->RemoveAll();
    const CProduct &product = m_editor->Product();
    for (int i = 0; i < product.Count(); ++i) {
        const CImgFile *photo = product.PhotoAt(i);
        m_strip->InsertItem(i, photo->thumbnail);
        m_strip->SetMarked(i, CProduct::IsMeasured(*photo));
    }
    UpdateArrows();
    update();
}

void CMainDlg::CreateCommands()
{
    CMainCommands::Window window;
    window.widget = this;
    // Only an import counts as busy, and every command waits until it ends.
    window.busy = [this] {
        return m_importing;
    };
    window.sheetOpen = [this] {
        return Sheet() != nullptr;
    };
    window.closeSheet = [this] {
        CloseSheet();
    };
    // Runs after each command that actually ran, so view buttons latch to the canvas's new state
    // and the frame repaints.
    window.ran = [this] {
        UpdateViewButtons();
        update();
    };
    m_commands = new CMainCommands(std::move(window), this);
    using Scope = CMainCommands::Scope;
    const auto add = [this](int id, Scope scope, std::function<void()> run,
                            const QList<QKeySequence> &keys = {}) {
        return m_commands->Add(id, scope, std::move(run), keys);
    };
    const auto key = [](QKeyCombination combination) {
        return QKeySequence(combination);
    };

    add(CmdMinimise, Scope::Window, [this] { showMinimized(); });
    // A maximised window goes back to normal; any other state maximises.
    add(CmdMaximise, Scope::Window, [this] { isMaximized() ? showNormal() : showMaximized(); });
    add(CmdClose, Scope::Window, [this] { close(); });
    add(CmdSettings, Scope::Window, [this] {
        ScreenCalibration calibration = m_calibration;
        if (CSheetHost::RunCalibration(this, m_seams, calibration))
            SetCalibration(calibration);
    });

    add(CmdUndo, Scope::Window, [this] { Undo(); }, {key(Qt::CTRL | Qt::Key_Z)});
    add(CmdRedo, Scope::Window, [this] { Redo(); },
        {key(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), key(Qt::CTRL | Qt::Key_Y)});
    // Work-area scope keeps export from running under a sheet. Unlike the other actions added
    // here, this one is given a visible text.
    add(CmdExport, Scope::WorkArea, [this] { m_export->AskAndExport(); },
        {key(Qt::CTRL | Qt::Key_E)})
        ->setText(QString::fromUtf8("내보내기..."));

    // The photographs.
    add(CmdAddPhotos, Scope::WorkArea, [this] { AddPhotos(); });
    add(CmdDeletePhoto, Scope::WorkArea, [this] { m_editor->DeletePhoto(); });
    // Scrolling changes what the strip can still reach, so the arrows are updated right after.
    const auto scroll = [this](bool forward) {
        m_strip->Scroll(forward);
        UpdateArrows();
    };
    add(CmdStripBack, Scope::WorkArea, [scroll] { scroll(false); });
    add(CmdStripForward, Scope::WorkArea, [scroll] { scroll(true); });

    // The sheets toggle themselves.
    add(CmdMeasure, Scope::Window, [this] {
        // The current photograph's edits are written back before the measure sheet is toggled.
        // With no current photo or a failed write-back, the sheet state is left as it is.
        if (m_editor->CurrentPhoto() >= 0
            && m_editor->WriteBack(CProductEditor::WriteBackMode::ForMeasure))
            ToggleSheet(CSheetHost::Kind::Measure);
    });
    // Window scope lets these commands close their own sheet again. Image order and print only
    // toggle when the product has photographs.
    add(CmdImageOrder, Scope::Window, [this] {
        if (m_editor->Product().Count() > 0)
            ToggleSheet(CSheetHost::Kind::ImageOrder);
    });
    add(CmdCalibrationSheet, Scope::Window, [this] { ToggleSheet(CSheetHost::Kind::Calibration); });
    add(CmdPrint, Scope::Window, [this] {
        if (m_editor->Product().Count() > 0)
            ToggleSheet(CSheetHost::Kind::Print);
    });
}

// ---- layout and painting ----

void CMainDlg::LayoutChildren()
{
    const QSize client = size();
    m_frame->PlaceTopRow();
    // The canvas and the status line share the work area rectangle; the sheets get their own area.
    m_canvas->setGeometry(WorkArea(client));
    if (m_statusLine)
        m_statusLine->Place(WorkArea(client));
    m_sheets->Place(SheetArea(client));
    // The slider follows the canvas's zoom after the new geometry, unless the user is dragging it
    // or there is no image.
    if (!m_zoomSlider->IsDragging() && m_canvas->HasImage())
        m_zoomSlider->SetZoom(m_canvas->GetZoom());
    update();
}

void CMainDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    LayoutChildren();
}

void CMainDlg::setVisible(bool visible)
{
    // m_placed makes the frame position the window only on the first show; later shows keep where
    // the window was.
    if (visible && !m_placed) {
        m_placed = true;
        m_frame->PlaceOnScreen();
    }
    QDialog::setVisible(visible);
}

void CMainDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // On another monitor the device pixel ratio may differ: real size is laid out anew.
    if (QWindow *window = windowHandle(); window && !m_followsScreen) {
        m_followsScreen = true;
        connect(window, &QWindow::screenChanged, this, [this] {
            // The same calibration values are passed again so the canvas works out real size for
            // the new screen.
            m_canvas->SetScreenCalibration(m_calibration.PixelPerMilliX,
                                           m_calibration.PixelPerMilliY);
        });
    }
}

void CMainDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The frame paints the title, counter and percentage; the third argument is true only with no
    // sheet open.
    m_frame->Paint(painter, windowTitle(), !Sheet(), CounterText(), PercentText());
}

CUbImgButton *CMainDlg::Button(int id) const
{
    return m_frame->Button(id);
}

QString CMainDlg::CaptionText() const
{
    const QString title = m_editor->Product().header.title.trimmed();
    // A title of "  Vase " gives "Vase - VmEditor", while a blank title leaves just "VmEditor".
    return title.isEmpty() ? QStringLiteral("VmEditor") : title + QStringLiteral(" - VmEditor");
}

QString CMainDlg::CounterText() const
{
    return MainLayout::CounterText(m_editor->CurrentPhoto(), m_editor->Product().Count());
}

QString CMainDlg::PercentText() const
{
    // Real size and actual pixels are named, never a percentage that could mean either.
    if (m_canvas->HasImage() && m_canvas->GetViewMode() == CVmEditCtrl::ViewRealSize)
        return MainLayout::RealSizeText(m_canvas->GetRealSizeMultiple());
    if (m_canvas->IsActualPixels())
        return QStringLiteral("1:1");
    // The canvas's own zoom: it goes far beyond the slider's range.
    return MainLayout::PercentText(m_canvas->HasImage() ? m_canvas->GetZoom() : 1.0);
}

void CMainDlg::SetWorkControlsVisible(bool visible)
{
    m_canvas->setVisible(visible);
    m_strip->setVisible(visible);
    m_zoomSlider->setVisible(visible);
    m_frame->SetWorkButtonsVisible(visible);
    update();
}

void CMainDlg::UpdateArrows()
{
    // Arrows are enabled from the strip's own scroll state; this runs after inserts, removals,
    // rebuilds and scrolls.
    m_frame->Button(CmdStripBack)->setEnabled(m_strip->CanScrollBack());
    m_frame->Button(CmdStripForward)->setEnabled(m_strip->CanScrollForward());
}

void CMainDlg::UpdateViewButtons()
{
    // Each button is latched exactly when the canvas's view mode or tool matches it.
    m_frame->Button(CmdRealSize)->SetLatched(m_canvas->GetViewMode() == CVmEditCtrl::ViewRealSize);
    m_frame->Button(CmdFitButton)->SetLatched(m_canvas->GetViewMode() == CVmEditCtrl::ViewFit);
    m_frame->Button(CmdCrop)->SetLatched(m_canvas->GetTool() == CVmEditCtrl::ToolCrop);
}

// ---- commands ----

void CMainDlg::RunCommand(int id)
{
    m_commands->Run(id);
}

bool CMainDlg::NewProduct()
{
    return m_productCommands->NewProduct();
}

bool CMainDlg::Undo()
{
    // The colour popup's Cancel takes back its own steps: the history stays as it found it.
    if (m_importing || Sheet() || m_popups->ColourShown())
        return false;
    // The result says whether the editor took a step; buttons and frame are refreshed either way.
    const bool done = m_editor->Undo();
    UpdateViewButtons();
    update();
    return done;
}

bool CMainDlg::Redo()
{
    if (m_importing || Sheet() || m_popups->ColourShown())
        return false;
    const bool done = m_editor->Redo();
    UpdateViewButtons();
    update();
    return done;
}

void CMainDlg::AddPhotos()
{
    // A photograph always belongs to a product: start one, then ask for the files.
    if (!m_editor->HasProduct() && !NewProduct())
        return;
    // When the seams supply choosePhotoFiles it replaces the standard photo file dialog.
    const QStringList files = m_seams.choosePhotoFiles ? m_seams.choosePhotoFiles(this)
                                                       : CPhotoFileDialog::Choose(this);
    if (!files.isEmpty())
        AddPhotoFiles(files);
}

int CMainDlg::AddPhotoFiles(const QStringList &paths)
{
    // An empty list, or a call during an import, returns 0 at once.
    if (paths.isEmpty() || m_importing)
        return 0;
    if (!m_editor->HasProduct() && !NewProduct())
        return 0;
    // The flag and the wait cursor bracket only the import itself; both are undone before the
    // editor adds the photographs.
    CPhotoImport::Result imported = [&] {
        m_importing = true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        auto result = CPhotoImport::Run(paths, m_session.tempFolder, this);
        QGuiApplication::restoreOverrideCursor();
        m_importing = false;
        return result;
    }();
    // The list starts with the files the import could not read and is passed to AddPhotos, so
    // whatever it holds afterwards is reported.
    QStringList failed = imported.failed;
    const int added = m_editor->AddPhotos(std::move(imported.photos), &failed);
    if (!failed.isEmpty()) {
        QStringList names;
        for (const QString &path : failed)
            names.append(QDir::toNativeSeparators(path));
        qCWarning(lcMainWnd) << "not added:" << names;
        m_prompts->Tell(QString::fromUtf8(kNotAddedMessage) + QLatin1Char('\n')
                        + names.join(QLatin1Char('\n')));
    }
    // This is the editor's count of photographs added, not the number of paths given.
    return added;
}

// ---- the canvas's notifications ----

void CMainDlg::OnCropFinished()
{
    // The measuring line moved and the thumbnail followed with the crop's edit.
    if (m_canvas->HasImage())
        m_canvas->SetTool(CVmEditCtrl::ToolSelect);
    // The switch back to select happens only with an image, while the crop button's latch is
    // refreshed either way.
    UpdateViewButtons();
}

void CMainDlg::OnViewChanged()
{
    // A drag in progress keeps its position, and only the percentage rectangle is repainted.
    if (!m_zoomSlider->IsDragging())
        m_zoomSlider->SetZoom(m_canvas->GetZoom());
    UpdateViewButtons();
    update(PercentRect);
}

// ---- sheets ----

bool CMainDlg::ToggleSheet(CSheetHost::Kind kind)
{
    // The sheet is placed in the area computed from the window's current size.
    return m_sheets->Toggle(kind, SheetArea(size()));
}

void CMainDlg::CloseSheet()
{
    m_sheets->Close();
}

void CMainDlg::SetCalibration(const ScreenCalibration &calibration)
{
    m_calibration = calibration;
    // A calibration is made on the monitor this window is on.
    if (const QScreen *screen = this->screen(); screen && IsCalibrated(calibration)) {
        m_calibration.ScreenName = screen->name();
        m_calibration.ScreenPixels = ScreenDevicePixels(screen);
    }
    if (m_seams.saveCalibration)
        m_seams.saveCalibration(m_calibration);
    // The canvas gets the values as passed. A real-size view then switches to fit when there is no
    // calibration to size it.
    m_canvas->SetScreenCalibration(calibration.PixelPerMilliX, calibration.PixelPerMilliY);
    if (!IsCalibrated(calibration) && m_canvas->GetViewMode() == CVmEditCtrl::ViewRealSize)
        m_canvas->ShowFit();
    UpdateViewButtons();
}

// ---- window ----

void CMainDlg::ShowStatus(const QString &text)
{
    // The status line can change what the work area holds, so the children are laid out again.
    m_statusLine->Show(text);
    LayoutChildren();
}

QString CMainDlg::StatusText() const
{
    return m_statusLine->Shown();
}

void CMainDlg::closeEvent(QCloseEvent *event)
{
    // Closing is the one way out that would lose a modified product without a word.
    if (m_importing || !m_productCommands->ConfirmDiscard()) {
        // Ignoring the event keeps the window open, either during an import or when the user
        // declines to discard changes.
        event->ignore();
        return;
    }
    event->accept();
    done(1);
}

void CMainDlg::done(int result)
{
    // m_cleanedUp makes the cleanup run once, since done is reached from closeEvent as well as
    // directly.
    if (!m_cleanedUp) {
        m_cleanedUp = true;
        CloseSheet();
        m_popups->HideColour();
        // Undo ends with the window: the versions it kept and every photograph go too.
        m_editor->Close();
    }
    QDialog::done(result);
}

void CMainDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // swallowed: Escape never closes the editor
        return;
    }
    // Under a sheet or during an import, the keys below are left to QDialog.
    if (Sheet() || m_importing) {
        QDialog::keyPressEvent(event);
        return;
    }
    const int current = m_editor->CurrentPhoto();
    switch (event->key()) {
    case Qt::Key_Delete:
        m_canvas->DeleteSelection();
        event->accept();
        return;
    case Qt::Key_PageUp:
        // PageUp with the first photo current, or none, does nothing.
        if (current > 0)
            m_editor->SelectPhoto(current - 1);
        event->accept();
        return;
    case Qt::Key_PageDown:
        // With no current photo (-1) and three photos, -1 + 1 = 0 is below 3, so PageDown selects
        // the first.
        if (current + 1 < m_editor->Product().Count())
            m_editor->SelectPhoto(current + 1);
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
