#include "MainDlg.h"

#include "CanvasPopups.h"
#include "CanvasSurface.h"
#include "DrComment.h"
#include "MainCommands.h"
#include "MainLayout.h"
#include "MainWndLog.h"
#include "PhotoImport.h"
#include "PrimaryScreen.h"
#include "ProductFlows.h"
#include "Skin.h"
#include "SkinArt.h"
#include "UbImgButton.h"
#include "VmEditCtrl.h"
#include "VmReg.h"
#include "VmSheetDlg.h"
#include "VmThumbnailCtrl.h"
#include "WindowPrompts.h"
#include "WorkerProgress.h"
#include "ZoomSliderCtrl.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cmath>

using namespace MainLayout;

const char *const CMainDlg::NewQuestion
    = "데이터가 수정되었습니다.\n수정된 데이터를 버리시겠습니까?";
const char *const CMainDlg::SetCardSizeMessage = "카드크기 설정하세요.";
const char *const CMainDlg::EnterRealSizeMessage = "실측정보를 입력하세요.";
const char *const CMainDlg::OtherMonitorMessage
    = "카드크기는 다른 모니터에서 설정되었습니다. 이 모니터에서 실물 크기가 맞지 않으면 카드크기를 "
      "다시 설정하세요.";
const char *const CMainDlg::PhotoFilter
    = "Image files(*.jpg,*.png,*.bmp) (*.jpg *.png *.bmp *.jpeg *.JPG *.PNG *.BMP *.JPEG)";

namespace {

const char *const kNotAddedMessage = "다음 파일은 사진으로 읽을 수 없어 추가하지 않았습니다:";
const char *const kExportedText = "사진 %1장을 내보냈습니다.";
const char *const kExportFailedMessage = "다음 사진은 내보내지 못했습니다:";
const char *const kExportUnmeasuredMessage
    = "다음 사진은 실측 정보가 없어 실제 크기 없이 내보냈습니다:";
const char *const kExportingText = "사진을 내보내고 있습니다.";

bool IsImageFileName(const QString &name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")
        || suffix == QLatin1String("png") || suffix == QLatin1String("bmp");
}

} // namespace

CMainDlg::CMainDlg(MainSession session, MainWindowSeams seams, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_session(std::move(session))
    , m_seams(std::move(seams))
{
    setObjectName(QStringLiteral("MainDlg"));
    setWindowTitle(QStringLiteral("VmEditor"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    setMouseTracking(true); // the grip's cursor shows on hover
    setMinimumSize(MinimumSize);
    if (!CSkin::Picture(kIconPicture).isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(CSkin::Picture(kIconPicture))));

    if (m_seams.loadCalibration)
        m_calibration = m_seams.loadCalibration();

    CreateButtons();

    m_zoomSlider = new CZoomSliderCtrl(this);
    m_zoomSlider->SetControlId(ZoomSliderId);
    m_zoomSlider->setGeometry(ZoomSliderRect);
    m_zoomSlider->SetTrackBitmaps(kZoomTrackLeft, kZoomTrackMiddle, kZoomTrackRight);
    m_zoomSlider->SetThumbBitmap(kZoomThumb);
    m_zoomSlider->SetRange(-99, 99);
    m_zoomSlider->SetPos(0);
    connect(
        m_zoomSlider, &CUbSliderCtrl::Notification, this,
        [this] {
            if (m_canvas->HasImage())
                m_canvas->SetZoom(m_zoomSlider->GetZoom());
            update(PercentRect);
        },
        Qt::QueuedConnection);

    CreateCanvas();

    m_prompts = std::make_unique<CWindowPrompts>(this);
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
    sheets.editDetails = [this] {
        EditDetails();
    };
    m_sheets = std::make_unique<CSheetHost>(std::move(sheets));
    connect(m_sheets.get(), &CSheetHost::coveringChanged, this,
            [this](bool covered) { SetWorkControlsVisible(!covered); });

    m_strip = new CVmThumbnailCtrl(this);
    m_strip->move(StripPosition);
    m_strip->resize(m_strip->sizeHint());
    m_strip->SetBadge(CSkin::Png(kMeasuredBadge));
    m_strip->SetSelectionHandler(
        [this](int index) { return !m_importing && m_editor->SelectPhoto(index); });
    connect(m_strip, &CVmThumbnailCtrl::scrollStateChanged, this, &CMainDlg::UpdateArrows);

    FollowDocument();

    // What has succeeded is said in a line over the work area that goes by itself.
    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    m_statusLine->setStyleSheet(QStringLiteral(
        "QLabel { color: white; background: rgba(32, 34, 40, 200); border-radius: 4px;"
        " padding: 6px 12px; }"));
    m_statusLine->hide();
    m_statusTimer.setSingleShot(true);
    m_statusTimer.setInterval(StatusLineMs);
    connect(&m_statusTimer, &QTimer::timeout, m_statusLine, &QWidget::hide);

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
        NewComment(at);
    };
    m_popups = std::make_unique<CCanvasPopups>(std::move(popups));
    resize(OpeningSize);
    LayoutChildren();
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
        m_strip->SetSelection(-1);
    });
    connect(editor, &CProductEditor::photosReplaced, this, &CMainDlg::RebuildStrip);
    connect(editor, &CProductEditor::photoMarkChanged, this, [this](int index, bool measured) {
        m_strip->SetMarked(index, measured);
        m_strip->update();
    });
    connect(editor, &CProductEditor::photoPixelsChanged, this, [this](int index) {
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
    if (index >= 0 && !m_zoomSlider->IsDragging())
        m_zoomSlider->SetZoom(m_canvas->GetZoom());
    UpdateArrows();
    UpdateViewButtons();
    update();
}

void CMainDlg::RebuildStrip()
{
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

void CMainDlg::CreateButtons()
{
    const auto add = [this](int id, int bitmap, int x, int y) {
        auto *button = new CUbImgButton(this);
        button->SetControlId(id);
        button->SetBitmap(bitmap, x, y);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QAbstractButton::clicked, this, [this, id] { RunCommand(id); });
        m_buttons.insert(id, button);
        return button;
    };
    for (const FixedButton &b : FixedButtons)
        add(b.id, b.bitmap, b.x, b.y)->setVisible(!b.hidden);
    for (const TopRowButton &b : WindowButtons)
        add(b.id, b.bitmap, 0, TopRowY);
    for (const TopRowButton &b : TextButtons)
        add(b.id, b.bitmap, 0, TopRowY);
    m_buttons.value(CmdNew)->setToolTip(QString::fromUtf8("새로운 파일을 생성합니다."));
}
void CMainDlg::CreateCommands()
{
    CMainCommands::Window window;
    window.widget = this;
    window.busy = [this] {
        return m_importing;
    };
    window.sheetOpen = [this] {
        return Sheet() != nullptr;
    };
    window.closeSheet = [this] {
        CloseSheet();
    };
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
    add(CmdMaximise, Scope::Window, [this] { isMaximized() ? showNormal() : showMaximized(); });
    add(CmdClose, Scope::Window, [this] { close(); });
    add(CmdLogout, Scope::Product, [this] { Logout(); });
    add(CmdSettings, Scope::Window, [this] {
        ScreenCalibration calibration = m_calibration;
        if (CSheetHost::RunCalibration(this, m_seams, calibration))
            SetCalibration(calibration);
    });

    // The product.
    add(CmdNew, Scope::Product,
        [this] {
            // A new product is its photographs: they are asked for at once.
            if (NewProduct())
                AddPhotos();
        },
        {QKeySequence::New});
    add(CmdOpen, Scope::Product, [this] { OpenProduct(); }, {QKeySequence::Open});
    add(CmdSave, Scope::Product, [this] { SaveProduct(); }, {QKeySequence::Save});
    add(CmdDetails, Scope::Product, [this] { EditDetails(); });
    add(CmdPreview, Scope::Window, [this] {
        if (m_editor->HasProduct())
            Flows().Preview(m_editor->Product(), [this] { return SaveProduct(); });
    });
    add(CmdShare, Scope::Window, [this] {
        CProduct &product = m_editor->Product();
        if (!product.header.itemId.isEmpty() && !product.publication.key1.isEmpty()
            && m_seams.share)
            m_seams.share(this, product);
    });
    add(CmdUndo, Scope::Window, [this] { Undo(); }, {key(Qt::CTRL | Qt::Key_Z)});
    add(CmdRedo, Scope::Window, [this] { Redo(); },
        {key(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), key(Qt::CTRL | Qt::Key_Y)});
    add(CmdExport, Scope::WorkArea, [this] { ExportPhotos(); }, {key(Qt::CTRL | Qt::Key_E)})
        ->setText(QString::fromUtf8("내보내기..."));

    // The photographs.
    add(CmdAddPhotos, Scope::WorkArea, [this] { AddPhotos(); });
    add(CmdDeletePhoto, Scope::WorkArea, [this] { m_editor->DeletePhoto(); });
    const auto scroll = [this](bool forward) {
        m_strip->Scroll(forward);
        UpdateArrows();
    };
    add(CmdStripBack, Scope::WorkArea, [scroll] { scroll(false); });
    add(CmdStripForward, Scope::WorkArea, [scroll] { scroll(true); });

    // The sheets toggle themselves.
    add(CmdMeasure, Scope::Window, [this] {
        if (m_editor->CurrentPhoto() >= 0
            && m_editor->WriteBack(CProductEditor::WriteBackMode::ForMeasure))
            ToggleSheet(CSheetHost::Kind::Measure);
    });
    add(CmdImageOrder, Scope::Window, [this] {
        if (m_editor->Product().Count() > 0)
            ToggleSheet(CSheetHost::Kind::ImageOrder);
    });
    add(CmdCalibrationSheet, Scope::Window, [this] { ToggleSheet(CSheetHost::Kind::Calibration); });
    add(CmdPrint, Scope::Window, [this] {
        if (m_editor->Product().Count() > 0)
            ToggleSheet(CSheetHost::Kind::Print);
    });

    // The view. Each zoom that could be called "100 %" has a key of its own: real size and its
    // multiples, and one image pixel on one screen pixel.
    add(CmdZoomIn, Scope::WorkArea, [this] { m_canvas->ZoomIn(); },
        {key(Qt::CTRL | Qt::Key_Plus), key(Qt::CTRL | Qt::Key_Equal)});
    add(CmdZoomOut, Scope::WorkArea, [this] { m_canvas->ZoomOut(); },
        {key(Qt::CTRL | Qt::Key_Minus)});
    add(CmdFit, Scope::WorkArea, [this] { m_canvas->ShowFit(); });
    add(CmdFitButton, Scope::WorkArea, [this] { m_canvas->ShowFit(); }, {key(Qt::CTRL | Qt::Key_0)})
        ->setText(QString::fromUtf8("화면에 맞춤"));
    add(CmdRealSize, Scope::WorkArea, [this] { ShowRealSize(1.0); }, {key(Qt::CTRL | Qt::Key_1)})
        ->setText(QString::fromUtf8("실물 크기"));
    add(CmdRealSizeHalf, Scope::WorkArea, [this] { ShowRealSize(0.5); },
        {key(Qt::CTRL | Qt::Key_5)})
        ->setText(QString::fromUtf8("실물 크기 ×½"));
    add(CmdRealSizeDouble, Scope::WorkArea, [this] { ShowRealSize(2.0); },
        {key(Qt::CTRL | Qt::Key_2)})
        ->setText(QString::fromUtf8("실물 크기 ×2"));
    add(CmdActualPixels, Scope::WorkArea,
        [this] {
            if (m_canvas->HasImage())
                m_canvas->ShowActualPixels();
        },
        {key(Qt::CTRL | Qt::ALT | Qt::Key_1)})
        ->setText(QString::fromUtf8("픽셀 1:1"));

    // The canvas's tools.
    add(CmdCrop, Scope::WorkArea, [this] { ToggleCrop(); });
    add(CmdColour, Scope::WorkArea, [this] { m_popups->ToggleColour(); });
    add(CmdText, Scope::WorkArea, [this] { NewComment(); });
    const auto tool = [this](CVmEditCtrl::ToolValue value) {
        if (m_canvas->HasImage())
            m_canvas->SetTool(value);
    };
    add(CmdSelectTool, Scope::WorkArea, [tool] { tool(CVmEditCtrl::ToolSelect); });
    add(CmdPanTool, Scope::WorkArea, [tool] { tool(CVmEditCtrl::ToolPan); });
}

// ---- layout and painting ----

void CMainDlg::LayoutChildren()
{
    const QSize client = size();
    QList<QSize> sizes;
    QList<int> ids;
    for (const TopRowButton &b : WindowButtons)
        ids.append(b.id);
    for (const TopRowButton &b : TextButtons)
        ids.append(b.id);
    for (int id : ids)
        sizes.append(m_buttons.value(id)->size());
    const QList<QRect> places = TopRowPlaces(client.width(), sizes);
    for (qsizetype i = 0; i < ids.size(); ++i)
        m_buttons.value(ids.at(i))->setGeometry(places.at(i));
    m_canvas->setGeometry(WorkArea(client));
    if (m_statusLine) {
        const QRect area = WorkArea(client);
        m_statusLine->move(area.left() + 12, area.bottom() - m_statusLine->height() - 12);
    }
    m_sheets->Place(SheetArea(client));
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
    if (visible && !m_placed) {
        m_placed = true;
        PlaceOnScreen();
    }
    QDialog::setVisible(visible);
}

void CMainDlg::PlaceOnScreen()
{
    // The window takes its place before the window system maps it: left to the window manager,
    // the place it chose and the one Qt records could differ (a dialog centres itself on show
    // but leaves the window "not moved"), and every popup then opened off by the difference.
    // It stays within the screen's available area (a small screen or a scaled desktop may have
    // less than the opening size).
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect frame(QPoint(), size().boundedTo(available.size()).expandedTo(minimumSize()));
    frame.moveCenter(available.center());
    frame.moveTop(std::max(frame.top(), available.top()));
    frame.moveLeft(std::max(frame.left(), available.left()));
    setGeometry(frame);
}

void CMainDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // On another monitor the device pixel ratio may differ: real size is laid out anew.
    if (QWindow *window = windowHandle(); window && !m_followsScreen) {
        m_followsScreen = true;
        connect(window, &QWindow::screenChanged, this, [this] {
            m_canvas->SetScreenCalibration(m_calibration.PixelPerMilliX,
                                           m_calibration.PixelPerMilliY);
        });
    }
}

void CMainDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(244, 244, 246));
    CSkinArt::DrawFrame(painter, rect(), CSkin::MainFramePieces());
    // The product's title in the caption, left of the caption's buttons.
    const int buttonsLeft = m_buttons.value(CmdLogout) ? m_buttons.value(CmdLogout)->x() : width();
    const QRect caption(12, 0, std::max(0, buttonsLeft - 24), CaptionHeight - 6);
    painter.setPen(QColor(0xE8, 0xE9, 0xEE));
    painter.drawText(
        caption, Qt::AlignLeft | Qt::AlignVCenter,
        painter.fontMetrics().elidedText(windowTitle(), Qt::ElideRight, caption.width()));
    if (!Sheet()) {
        QFont counterFont(QString::fromUtf8("굴림"));
        counterFont.setPointSize(10);
        counterFont.setWeight(QFont::Normal);
        painter.setFont(counterFont);
        painter.setPen(Qt::black);
        painter.drawText(CounterRect, Qt::AlignCenter, CounterText());
        painter.setPen(QColor(0x76, 0x78, 0x84));
        painter.drawText(PercentRect, Qt::AlignRight | Qt::AlignVCenter, PercentText());
    }
}

QString CMainDlg::CaptionText() const
{
    const QString title = m_editor->Product().header.title.trimmed();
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
    for (const FixedButton &b : FixedButtons) {
        if (!b.hidden)
            m_buttons.value(b.id)->setVisible(visible);
    }
    update();
}

void CMainDlg::UpdateArrows()
{
    m_buttons.value(CmdStripBack)->setEnabled(m_strip->CanScrollBack());
    m_buttons.value(CmdStripForward)->setEnabled(m_strip->CanScrollForward());
}

void CMainDlg::UpdateViewButtons()
{
    m_buttons.value(CmdRealSize)->SetLatched(m_canvas->GetViewMode() == CVmEditCtrl::ViewRealSize);
    m_buttons.value(CmdFitButton)->SetLatched(m_canvas->GetViewMode() == CVmEditCtrl::ViewFit);
    m_buttons.value(CmdCrop)->SetLatched(m_canvas->GetTool() == CVmEditCtrl::ToolCrop);
}

// ---- commands ----

void CMainDlg::RunCommand(int id)
{
    m_commands->Run(id);
}

void CMainDlg::OpenProduct()
{
    // Opening replaces the product: unsaved changes are asked about first.
    if (ConfirmDiscard() && Flows().Open(m_editor->Product()))
        m_editor->ProductReplaced();
}

bool CMainDlg::SaveProduct()
{
    if (!m_editor->HasProduct())
        return false;
    if (m_editor->CurrentPhoto() >= 0
        && !m_editor->WriteBack(CProductEditor::WriteBackMode::ForSave))
        return false;
    CProduct &product = m_editor->Product();
    const bool saved = m_seams.saveProduct ? m_seams.saveProduct(this, product)
                                           : Flows().Save(product, m_calibration);
    // The flows say how a save through them went; another save is simply done.
    if (saved && m_seams.saveProduct)
        ShowStatus(QString::fromUtf8(CProductFlows::SavedText));
    if (saved)
        m_editor->MarkSaved();
    return saved;
}

CProductFlows CMainDlg::Flows()
{
    CProductFlows::Ui ui;
    ui.message = [this](const QString &text) {
        m_prompts->Tell(text);
    };
    ui.ask = [this](const QString &question) {
        return m_prompts->Ask(question);
    };
    ui.status = [this](const QString &text) {
        ShowStatus(text);
    };
    return CProductFlows(this, m_session, m_seams, std::move(ui));
}

void CMainDlg::ShowRealSize(double multiple)
{
    if (!IsCalibrated(m_calibration)) {
        m_prompts->Tell(QString::fromUtf8(SetCardSizeMessage));
        return;
    }
    const int index = m_editor->CurrentPhoto();
    if (index < 0 || !m_canvas->HasImage())
        return;
    const double scale = m_editor->Product().PhotoAt(index)->ImagePixelPerMilli;
    // A scale read from a damaged file may be anything; only a usable one shows real size.
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        m_prompts->Tell(QString::fromUtf8(EnterRealSizeMessage));
        return;
    }
    // Another monitor has another density: say so, but show what the calibration gives.
    if (!CalibrationFitsScreen())
        m_prompts->Tell(QString::fromUtf8(OtherMonitorMessage));
    m_canvas->ShowRealSize(scale, multiple);
}

bool CMainDlg::CalibrationFitsScreen() const
{
    const QScreen *screen = this->screen();
    return !screen || BelongsToScreen(m_calibration, screen->name(), ScreenDevicePixels(screen));
}

void CMainDlg::ToggleCrop()
{
    if (!m_canvas->HasImage())
        return;
    if (m_canvas->GetTool() == CVmEditCtrl::ToolCrop)
        m_canvas->CropCancel();
    else
        m_canvas->SetTool(CVmEditCtrl::ToolCrop);
}

void CMainDlg::NewComment(std::optional<QPoint> at)
{
    if (!m_canvas->HasImage())
        return;
    m_canvas->SetTool(CVmEditCtrl::ToolSelect);
    const CDrObject *selected = m_canvas->GetSelection();
    // A fresh empty comment is already waiting for its text.
    if (selected && selected->Kind() == DrawKind::Comment
        && static_cast<const CDrComment *>(selected)->Text().isEmpty())
        return;
    if (m_canvas->AddComment(at))
        m_popups->EditComment(static_cast<CDrComment *>(m_canvas->GetSelection()));
}

void CMainDlg::EditDetails()
{
    if (!m_editor->HasProduct() || !m_seams.editItemInfo)
        return;
    CItemInfo header(m_editor->Product().header);
    if (m_seams.editItemInfo(this, header))
        m_editor->SetHeader(header);
}

void CMainDlg::Logout()
{
    if (!ConfirmDiscard())
        return;
    if (m_seams.logout && m_seams.logout(this) && isVisible())
        done(1);
}

bool CMainDlg::ConfirmDiscard()
{
    m_canvas->EndEdit(); // text typed into an open text box is a change too
    return !m_editor->IsModified() || m_prompts->Ask(QString::fromUtf8(NewQuestion));
}

bool CMainDlg::NewProduct()
{
    if (!ConfirmDiscard())
        return false;
    CItemInfo header;
    if (m_seams.editItemInfo && !m_seams.editItemInfo(this, header))
        return false;
    CloseSheet();
    m_editor->StartProduct(header);
    return true;
}

bool CMainDlg::Undo()
{
    // The colour popup's Cancel takes back its own steps: the history stays as it found it.
    if (m_importing || Sheet() || m_popups->ColourShown())
        return false;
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
    QStringList files;
    if (m_seams.choosePhotoFiles) {
        files = m_seams.choosePhotoFiles(this);
    } else {
        // The folder photographs came from last time, else the user's pictures.
        CVmReg settings;
        const bool stored = settings.Open();
        QString folder = stored
            ? settings.ReadString(QString::fromLatin1(CVmReg::kPhotoFolder)).value_or(QString())
            : QString();
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // A Pictures folder that was never made would be taken for a file name.
        if (!QFileInfo(folder).isDir())
            folder = QDir::homePath();
        files = QFileDialog::getOpenFileNames(this, QString(), folder,
                                              QString::fromUtf8(PhotoFilter));
        if (stored && !files.isEmpty())
            settings.WriteString(QString::fromLatin1(CVmReg::kPhotoFolder),
                                 QFileInfo(files.first()).absolutePath());
    }
    if (!files.isEmpty())
        AddPhotoFiles(files);
}

int CMainDlg::AddPhotoFiles(const QStringList &paths)
{
    if (paths.isEmpty() || m_importing)
        return 0;
    if (!m_editor->HasProduct() && !NewProduct())
        return 0;
    CPhotoImport::Result imported = [&] {
        m_importing = true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        auto result = CPhotoImport::Run(paths, m_session.tempFolder, this);
        QGuiApplication::restoreOverrideCursor();
        m_importing = false;
        return result;
    }();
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
    return added;
}

void CMainDlg::ExportPhotos()
{
    if (m_editor->Product().Count() == 0 || m_editor->CurrentPhoto() < 0)
        return;
    ExportChoice choice = m_exportChoice;
    if (choice.options.folder.isEmpty())
        choice.options.folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    CExportDlg dialog(choice, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_exportChoice = dialog.Choice();
    ExportPhotos(m_exportChoice);
}

CPhotoExport::Result CMainDlg::ExportPhotos(const ExportChoice &choice)
{
    CPhotoExport::Result result;
    // The pixels go out as they are on screen: the current photograph's edits first.
    if (m_editor->CurrentPhoto() < 0
        || !m_editor->WriteBack(CProductEditor::WriteBackMode::ForSwitch))
        return result;
    const CProduct &product = m_editor->Product();
    std::vector<CPhotoExport::Source> sources;
    for (int i = 0; i < product.Count(); ++i) {
        if (!choice.allPhotos && i != product.currentPhoto)
            continue;
        const CImgFile *photo = product.PhotoAt(i);
        const double scale = photo->ImagePixelPerMilli;
        const bool measured = CProduct::IsMeasured(*photo) && std::isfinite(scale) && scale > 0;
        sources.push_back({photo->workingPath, photo->fileName, i + 1,
                           measured ? ImageDensity::Uniform(scale) : ImageDensity()});
    }
    const std::function<CPhotoExport::Result(const std::function<bool(int, int)> &)> work
        = [&sources, &choice](const std::function<bool(int, int)> &report) {
              return CPhotoExport::Run(sources, choice.options, report);
          };
    result
        = CWorkerProgress::Run(this, QString::fromUtf8(kExportingText), int(sources.size()), work);
    if (!result.written.isEmpty())
        ShowStatus(QString::fromUtf8(kExportedText).arg(result.written.size()));
    QStringList problems;
    if (!result.failed.isEmpty())
        problems << QString::fromUtf8(kExportFailedMessage) + QLatin1Char('\n')
                + result.failed.join(QLatin1Char('\n'));
    if (!result.unmeasured.isEmpty())
        problems << QString::fromUtf8(kExportUnmeasuredMessage) + QLatin1Char('\n')
                + result.unmeasured.join(QLatin1Char('\n'));
    if (!problems.isEmpty())
        m_prompts->Tell(problems.join(QStringLiteral("\n\n")));
    return result;
}

// ---- the canvas's notifications ----

void CMainDlg::OnCropFinished()
{
    // The measuring line moved and the thumbnail followed with the crop's edit.
    if (m_canvas->HasImage())
        m_canvas->SetTool(CVmEditCtrl::ToolSelect);
    UpdateViewButtons();
}

void CMainDlg::OnViewChanged()
{
    if (!m_zoomSlider->IsDragging())
        m_zoomSlider->SetZoom(m_canvas->GetZoom());
    UpdateViewButtons();
    update(PercentRect);
}

// ---- sheets ----

bool CMainDlg::ToggleSheet(CSheetHost::Kind kind)
{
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
    m_canvas->SetScreenCalibration(calibration.PixelPerMilliX, calibration.PixelPerMilliY);
    if (!IsCalibrated(calibration) && m_canvas->GetViewMode() == CVmEditCtrl::ViewRealSize)
        m_canvas->ShowFit();
    UpdateViewButtons();
}

// ---- window ----

void CMainDlg::ShowStatus(const QString &text)
{
    qCInfo(lcMainWnd) << text;
    m_statusLine->setText(text);
    m_statusLine->adjustSize();
    LayoutChildren();
    m_statusLine->show();
    m_statusLine->raise();
    m_statusTimer.start();
}

QString CMainDlg::StatusText() const
{
    return m_statusLine->isVisibleTo(this) ? m_statusLine->text() : QString();
}

void CMainDlg::closeEvent(QCloseEvent *event)
{
    // Closing is the one way out that would lose a modified product without a word.
    if (m_importing || !ConfirmDiscard()) {
        event->ignore();
        return;
    }
    event->accept();
    done(1);
}

void CMainDlg::done(int result)
{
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
        if (current > 0)
            m_editor->SelectPhoto(current - 1);
        event->accept();
        return;
    case Qt::Key_PageDown:
        if (current + 1 < m_editor->Product().Count())
            m_editor->SelectPhoto(current + 1);
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CMainDlg::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (GripRect(size()).contains(at) && !isMaximized())
        m_mover.Press(event, CFramelessMover::Gesture::Resize);
    else if (IsCaptionPoint(at))
        m_mover.Press(event, CFramelessMover::Gesture::Move);
}

void CMainDlg::mouseDoubleClickEvent(QMouseEvent *event)
{
    // As on a framed window: a double click on the caption maximises and restores.
    if (event->button() == Qt::LeftButton && IsCaptionPoint(event->position().toPoint())) {
        RunCommand(CmdMaximise);
        event->accept();
        return;
    }
    QDialog::mouseDoubleClickEvent(event);
}

void CMainDlg::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(GripRect(size()).contains(event->position().toPoint()) ? Qt::SizeFDiagCursor
                                                                     : Qt::ArrowCursor);
    m_mover.Move(event);
}

void CMainDlg::mouseReleaseEvent(QMouseEvent *event)
{
    m_mover.Release(event);
}

QStringList CMainDlg::ImageFilesIn(const QList<QUrl> &urls)
{
    QStringList files;
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && IsImageFileName(url.toLocalFile()))
            files.append(url.toLocalFile());
    }
    return files;
}

void CMainDlg::dragEnterEvent(QDragEnterEvent *event)
{
    if (!Sheet() && !m_importing && event->mimeData()->hasUrls()
        && !ImageFilesIn(event->mimeData()->urls()).isEmpty())
        event->acceptProposedAction();
}

void CMainDlg::dropEvent(QDropEvent *event)
{
    const QStringList files = ImageFilesIn(event->mimeData()->urls());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    // Added after the drop returns, so the program the files came from is not kept waiting.
    QMetaObject::invokeMethod(
        this, [this, files] { AddPhotoFiles(files); }, Qt::QueuedConnection);
}
