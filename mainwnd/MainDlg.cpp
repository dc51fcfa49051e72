/*
 * Runs the editor's main window: it builds the buttons, canvas, thumbnail strip, zoom slider and
 * status line, sends every button, shortcut and menu entry through RunCommand or its guards, and
 * keeps the open product in m_product in step with the canvas and the strip. Each edit of the
 * product goes through NoteEdit as a CEditStep into m_history, and the history's changed signal
 * alone sets the modified flag, so undoing back to the saved position clears it. Photo-state steps
 * replay through RestorePhotoState with m_replaying set, so any edit a replay reports is counted
 * but never pushed again. The current photo's canvas edits reach its working file only through
 * WriteBack, which runs before any switch, save, export, measure or removal; the file version it
 * replaces is stashed for undo by KeepVersionOf. Sheets replace the work area one at a time, and
 * callbacks in m_seams, where set, take the place of the built-in dialogs and flows.
 */
#include "MainDlg.h"

#include "DensityMetadata.h"
#include "DrComment.h"
#include "EffectDlg.h"
#include "ImageFiles.h"
#include "MainLayout.h"
#include "MainSheets.h"
#include "Measurement.h"
#include "PhotoImport.h"
#include "PrimaryScreen.h"
#include "ProductFlows.h"
#include "PropCommentDlg.h"
#include "ProperityDlg.h"
#include "Skin.h"
#include "SkinArt.h"
#include "UbImgButton.h"
#include "VmEditCtrl.h"
#include "VmSheetDlg.h"
#include "VmThumbnailCtrl.h"
#include "WorkerProgress.h"
#include "WorkingFolders.h"
#include "ZoomSliderCtrl.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>

// QtWarningMsg is the default threshold: the debug and info messages of this category are off
// unless Qt's logging rules enable them.
Q_LOGGING_CATEGORY(lcMainWnd, "vm.mainwnd", QtWarningMsg)

using namespace MainLayout;

// Kept as UTF-8 byte strings and turned into text with QString::fromUtf8 at each use.
const char *const CMainDlg::NewQuestion
    = "데이터가 수정되었습니다.\n수정된 데이터를 버리시겠습니까?";
const char *const CMainDlg::SetCardSizeMessage = "카드크기 설정하세요.";
const char *const CMainDlg::EnterRealSizeMessage = "실측정보를 입력하세요.";
const char *const CMainDlg::OtherMonitorMessage
    = "카드크기는 다른 모니터에서 설정되었습니다. 이 모니터에서 실물 크기가 맞지 않으면 카드크기를 "
      "다시 설정하세요.";
// The text before the parentheses is the label the file dialog shows; the patterns inside the
// parentheses are what it matches, with upper- and lower-case suffixes listed separately.
const char *const CMainDlg::PhotoFilter
    = "Image files(*.jpg,*.png,*.bmp) (*.jpg *.png *.bmp *.jpeg *.JPG *.PNG *.BMP *.JPEG)";

namespace {

// This file's own messages; the %1 placeholders below are filled in with QString::arg.
const char *const kLoadFailedMessage = "사진을 불러오지 못했습니다.";
const char *const kSaveFailedMessage = "편집한 사진을 저장하지 못했습니다.";
const char *const kNotAddedMessage = "다음 파일은 사진으로 읽을 수 없어 추가하지 않았습니다:";
const char *const kUndoFailedMessage = "편집을 되돌리지 못했습니다.";
// %1 receives one line per scanned photo, as built in OfferScannedDensities.
const char *const kScanQuestion
    = "스캐너에서 만든 사진은 파일에 적힌 해상도로 실제 크기를 알 수 있습니다.\n%1\n\n"
      "이 해상도를 실측 정보로 쓰시겠습니까?";
// %1 receives the number of files the export wrote.
const char *const kExportedText = "사진 %1장을 내보냈습니다.";
const char *const kExportFailedMessage = "다음 사진은 내보내지 못했습니다:";
// Followed by one native path per line, as ExportPhotos joins them.
const char *const kExportUnmeasuredMessage
    = "다음 사진은 실측 정보가 없어 실제 크기 없이 내보냈습니다:";
// The title of the export's progress, passed to CWorkerProgress::Run.
const char *const kExportingText = "사진을 내보내고 있습니다.";

// The names of the steps, as the canvas menu shows them.
const char *const kStepAddPhotos = "사진 추가";
const char *const kStepDeletePhoto = "사진 삭제";
const char *const kStepOrder = "사진 순서 변경";
const char *const kStepHeader = "상품 정보 변경";
const char *const kStepMeasure = "실측 입력";
const char *const kStepCrop = "자르기";
// Also the name CanvasStepText falls back to for any canvas kind it does not list.
const char *const kStepColour = "밝기/대비";
// The name of a restyle made through the properties panel.
const char *const kStepStyle = "속성 변경";

// Maps a canvas edit kind to the step's menu name; every kind not listed, the colour edit among
// them, falls through to the colour name.
QString CanvasStepText(int kind)
{
    switch (kind) {
    case CVmEditCtrl::EditAnnotationAdded:
        return QString::fromUtf8("그리기");
    case CVmEditCtrl::EditAnnotationChanged:
        return QString::fromUtf8("이동/크기 변경");
    case CVmEditCtrl::EditAnnotationRemoved:
        return QString::fromUtf8("삭제");
    case CVmEditCtrl::EditText:
        return QString::fromUtf8("글자 입력");
    case CVmEditCtrl::EditCrop:
        return QString::fromUtf8(kStepCrop);
    default:
        return QString::fromUtf8(kStepColour);
    }
}

// Photographs an undo step has taken out of the product (a deleted one, or added ones taken
// back). Owned here while they are out: they and their working copies go with the last step
// that could put them back.
class DetachedPhotos
{
public:
    // Takes the raw pointers without owning them yet: ownership begins with Detach, and while
    // detached is false the destructor leaves the photos alone because the product lists them.
    explicit DetachedPhotos(std::vector<CImgFile *> photos)
        : photos(std::move(photos))
    { }
    // Runs when the last step sharing this holder is destroyed, by Clear, ForgetHistory or the
    // budget dropping the oldest step.
    ~DetachedPhotos()
    {
        // Still in the product: nothing here is deleted and no file is removed.
        if (!detached)
            return;
        // held is filled by Detach in the same order as photos, so index i pairs a photo with its
        // own record.
        for (size_t i = 0; i < photos.size(); ++i) {
            // Only the file it held: an opened product may since have put another one there.
            const QFileInfo file(photos[i]->workingPath);
            // Removed only when the file's size and modification time still match what Detach
            // recorded; a file of another size or time at the same path stays.
            if (i < held.size() && file.exists() && file.size() == held[i].first
                && file.lastModified() == held[i].second)
                QFile::remove(photos[i]->workingPath);
            // Deleted whether or not its file was removed: while detached, the product no longer
            // lists it and this holder is the only place it is kept.
            delete photos[i];
        }
    }
    // Shared through shared_ptr by the undo and redo lambdas of one step instead of copied: a
    // second holder would delete the same photos again.
    DetachedPhotos(const DetachedPhotos &) = delete;
    DetachedPhotos &operator=(const DetachedPhotos &) = delete;

    // Only while they are out: in the product, their files are the product's.
    qint64 Bytes() const
    {
        // Zero while the photos are in the product, so their files are never charged to the
        // history's budget while the product owns them.
        if (!detached)
            return 0;
        qint64 bytes = 0;
        // Per photo: the working file's size on disk, the thumbnail's sizeInBytes, and 1024 per
        // annotation as a flat estimate. Example: a 2 000 000-byte file, a 100×100 thumbnail at 4
        // bytes a pixel (40 000) and 3 annotations give 2 043 072.
        for (const CImgFile *photo : photos)
            bytes += QFileInfo(photo->workingPath).size() + photo->thumbnail.sizeInBytes()
                + photo->annotations.Count() * 1024;
        return bytes;
    }

    // Out of the product from now on; notes which files are theirs.
    void Detach()
    {
        // From now on the destructor owns the photos and may remove their files.
        detached = true;
        // Cleared first: a redo detaches again, and the files may have changed while the photos
        // were back in the product.
        held.clear();
        // Records each file's size and time at the moment it leaves, so the destructor can later
        // tell that file from a replacement written at the same path.
        for (const CImgFile *photo : photos) {
            const QFileInfo file(photo->workingPath);
            held.emplace_back(file.size(), file.lastModified());
        }
    }

    // Raw pointers in the order they were added; owned here only while detached.
    std::vector<CImgFile *> photos;
    // Size and modification time per photo, in the same order, as Detach recorded them.
    std::vector<std::pair<qint64, QDateTime>> held;
    // Set by Detach and cleared by the lambdas that put the photos back into the product.
    bool detached = false;
};

// Judges by suffix alone, case-insensitively, with the same four extensions PhotoFilter offers;
// the file's content is not looked at here.
bool IsImageFileName(const QString &name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")
        || suffix == QLatin1String("png") || suffix == QLatin1String("bmp");
}

} // namespace

// Builds the window in order: calibration, emptying the working folders, buttons, zoom slider,
// canvas, strip, history link, status line, shortcuts, then the first layout, which needs all of
// those children to exist.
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
    if (!CSkin::Picture(292).isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(CSkin::Picture(292))));

    // Without a loader m_calibration keeps its default value.
    if (m_seams.loadCalibration)
        m_calibration = m_seams.loadCalibration();
    // Whatever an earlier run left in the working folders belongs to no product now.
    CWorkingFolders::EmptyWorkingFolders(m_session.tempFolder, m_session.downFolder);

    CreateButtons();

    // The slider spans -99 to 99 and starts at 0; SetZoom and GetZoom convert between that and the
    // canvas's zoom.
    m_zoomSlider = new CZoomSliderCtrl(this);
    m_zoomSlider->SetControlId(ZoomSliderId);
    m_zoomSlider->setGeometry(ZoomSliderRect);
    m_zoomSlider->SetTrackBitmaps(261, 262, 263);
    m_zoomSlider->SetThumbBitmap(264);
    m_zoomSlider->SetRange(-99, 99);
    m_zoomSlider->SetPos(0);
    // Queued: the zoom is applied after the slider has finished handling its own event, and only
    // the notification's code reaches OnZoomSlider.
    connect(
        m_zoomSlider, &CUbSliderCtrl::Notification, this,
        [this](int code, int) { OnZoomSlider(code); }, Qt::QueuedConnection);

    m_canvas = new CVmEditCtrl(this);
    m_canvas->SetPanCursor(CSkin::Cursor(249));
    m_canvas->SetSelectCursor(CSkin::Cursor(251));
    // The canvas gets a calibration only when one is set; ShowRealSize checks the same before
    // asking the canvas for real size.
    if (IsCalibrated(m_calibration))
        m_canvas->SetScreenCalibration(m_calibration.PixelPerMilliX, m_calibration.PixelPerMilliY);
    m_canvas->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in canvas coordinates and is mapped to global ones for QMenu::exec.
    connect(m_canvas, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ShowCanvasMenu(m_canvas->mapToGlobal(at)); });
    // Selection and crop are handled after the canvas's own event is done, as posted messages;
    // edits are counted at once so the modified flag is never behind the product.
    connect(m_canvas, &CVmEditCtrl::selectionChanged, this, &CMainDlg::OnSelectionChanged,
            Qt::QueuedConnection);
    // Also connected directly below: the queued handler updates the strip, the direct one keeps
    // the rectangle.
    connect(m_canvas, &CVmEditCtrl::cropFinished, this, &CMainDlg::OnCropFinished,
            Qt::QueuedConnection);
    // The crop's rectangle comes just before its edit: the undo step needs both at once.
    connect(m_canvas, &CVmEditCtrl::cropFinished, this, [this](bool applied, QRect cropRect) {
        // A direct connection, so this runs inside the canvas's emit and the rectangle is waiting
        // when the crop's contentEdited arrives; a cancelled crop stores nothing.
        if (applied)
            m_pendingCrop = cropRect;
    });
    // Direct, so the slider and the latches follow the canvas's view while it changes.
    connect(m_canvas, &CVmEditCtrl::viewChanged, this, &CMainDlg::OnViewChanged);
    connect(m_canvas, &CVmEditCtrl::contentEdited, this, &CMainDlg::OnCanvasEdited);
    // Queued from the double click; EditComment checks the comment is still selected when it runs.
    connect(m_canvas, &CVmEditCtrl::CommentActivated, this, &CMainDlg::EditComment,
            Qt::QueuedConnection);

    m_strip = new CVmThumbnailCtrl(this);
    m_strip->move(StripPosition);
    m_strip->resize(m_strip->sizeHint());
    m_strip->SetBadge(CSkin::Png(243));
    // The strip's choice goes through SelectPhoto, which writes back, loads and returns whether
    // the switch happened.
    m_strip->SetSelectionHandler([this](int index) { return SelectPhoto(index); });
    connect(m_strip, &CVmThumbnailCtrl::scrollStateChanged, this, &CMainDlg::UpdateArrows);

    // Every history change re-derives the modified flag through OnHistoryChanged.
    connect(&m_history, &CEditHistory::changed, this, &CMainDlg::OnHistoryChanged);

    // What has succeeded is said in a line over the work area that goes by itself.
    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    m_statusLine->setStyleSheet(QStringLiteral(
        "QLabel { color: white; background: rgba(32, 34, 40, 200); border-radius: 4px;"
        " padding: 6px 12px; }"));
    m_statusLine->hide();
    // Single-shot and restarted by each ShowStatus, so the line hides StatusLineMs after the
    // latest message.
    m_statusTimer.setSingleShot(true);
    m_statusTimer.setInterval(StatusLineMs);
    connect(&m_statusTimer, &QTimer::timeout, m_statusLine, &QWidget::hide);

    CreateShortcuts();
    resize(OpeningSize);
    LayoutChildren();
    // The select tool from the start; the arrows and latches are then set from the canvas's first
    // state.
    m_canvas->SetTool(CVmEditCtrl::ToolSelect);
    UpdateArrows();
    UpdateViewButtons();
}

CMainDlg::~CMainDlg()
{
    // Children are destroyed after this destructor: a sheet's end must not reach a window that
    // is no longer whole.
    if (m_sheet)
        m_sheet->disconnect(this);
    // The panels watch the canvas; they go before it does.
    delete m_commentPanel;
    // Deleting a child removes it from this window's children, so the later destruction of the
    // children does not reach these again.
    delete m_properties;
    delete m_colourPopup;
}

// Each button runs its id through RunCommand and is kept in m_buttons by id; the top-row buttons
// get their real places later from LayoutChildren, as those depend on the window's width.
void CMainDlg::CreateButtons()
{
    const auto add = [this](int id, int bitmap, int x, int y) {
        auto *button = new CUbImgButton(this);
        button->SetControlId(id);
        button->SetBitmap(bitmap, x, y);
        // A click leaves keyboard focus where it was.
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

// Plain bindings go through RunCommand and so get its import and sheet guards; the view keys below
// check the same guards themselves, and undo and redo get theirs in StepHistory.
void CMainDlg::CreateShortcuts()
{
    const auto bind = [this](const QKeySequence &keys, int command) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this, command] { RunCommand(command); });
    };
    bind(QKeySequence::New, CmdNew);
    bind(QKeySequence::Open, CmdOpen);
    bind(QKeySequence::Save, CmdSave);
    // Ctrl+0 fits the photo, Ctrl+1 shows it at real size.
    bind(QKeySequence(Qt::CTRL | Qt::Key_0), CmdFitButton);
    bind(QKeySequence(Qt::CTRL | Qt::Key_1), CmdRealSize);
    // Multiples of real size, and one image pixel on one screen pixel: each zoom that could
    // be called "100 %" has a key of its own.
    const auto bindView = [this](const QKeySequence &keys, const std::function<void()> &show) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this, show] {
            // The same guards as RunCommand's work-area commands; the latches and the percent text
            // are refreshed either way.
            if (!m_sheet && !m_importing)
                show();
            UpdateViewButtons();
            update();
        });
    };
    // Ctrl+2 shows twice real size, Ctrl+5 half of it.
    bindView(QKeySequence(Qt::CTRL | Qt::Key_2), [this] { ShowRealSize(2.0); });
    bindView(QKeySequence(Qt::CTRL | Qt::Key_5), [this] { ShowRealSize(0.5); });
    bindView(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1), [this] {
        if (m_canvas->HasImage())
            m_canvas->ShowActualPixels();
    });
    bind(QKeySequence(Qt::CTRL | Qt::Key_Plus), CmdZoomIn);
    bind(QKeySequence(Qt::CTRL | Qt::Key_Equal), CmdZoomIn);
    bind(QKeySequence(Qt::CTRL | Qt::Key_Minus), CmdZoomOut);
    // Undo and Redo return bool, so they need a member-pointer binding of their own instead of a
    // command id.
    const auto bindEdit = [this](const QKeySequence &keys, bool (CMainDlg::*edit)()) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this, edit] { (this->*edit)(); });
    };
    bindEdit(QKeySequence(Qt::CTRL | Qt::Key_Z), &CMainDlg::Undo);
    bindEdit(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &CMainDlg::Redo);
    bindEdit(QKeySequence(Qt::CTRL | Qt::Key_Y), &CMainDlg::Redo);
    // Export runs without RunCommand's guards; the dialog path returns at once when there is no
    // current photo.
    auto *exportKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    connect(exportKey, &QShortcut::activated, this, [this] { ExportPhotos(); });
}

// ---- layout and painting ----

void CMainDlg::LayoutChildren()
{
    // Window and text buttons are gathered into one list in that order, so TopRowPlaces returns
    // one rectangle per id at the same index.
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
    // The canvas always fills the work area, even while a sheet hides it.
    m_canvas->setGeometry(WorkArea(client));
    if (m_statusLine) {
        const QRect area = WorkArea(client);
        // The status line sits 12 pixels in from the work area's bottom-left corner; ShowStatus
        // calls this after adjustSize, so the label's height is current.
        m_statusLine->move(area.left() + 12, area.bottom() - m_statusLine->height() - 12);
    }
    if (m_sheet)
        m_sheet->setGeometry(SheetArea(client));
    // Skipped while the user drags the slider, so the layout never pulls the thumb from under the
    // mouse.
    if (!m_zoomSlider->IsDragging() && m_canvas->HasImage())
        m_zoomSlider->SetZoom(m_canvas->GetZoom());
    update();
}

void CMainDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    LayoutChildren();
}

void CMainDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // On another monitor the device pixel ratio may differ: real size is laid out anew.
    if (QWindow *window = windowHandle(); window && !m_followsScreen) {
        // Connected only once: show events repeat, and each would add another connection.
        m_followsScreen = true;
        connect(window, &QWindow::screenChanged, this, [this] {
            m_canvas->SetScreenCalibration(m_calibration.PixelPerMilliX,
                                           m_calibration.PixelPerMilliY);
        });
    }
    // The window stays within the screen's available area (a small screen or a scaled desktop
    // may have less than the opening size).
    if (const QScreen *screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        QRect frame = geometry();
        // Example: on an available area of 1280×720, a 1400×900 frame becomes 1280×720, never less
        // than the minimum size; a frame that still does not fit is centred, then moved right or
        // down so its top-left corner lies on the screen.
        frame.setSize(frame.size().boundedTo(available.size()).expandedTo(minimumSize()));
        if (!available.contains(frame)) {
            frame.moveCenter(available.center());
            frame.moveTop(std::max(frame.top(), available.top()));
            frame.moveLeft(std::max(frame.left(), available.left()));
        }
        if (frame != geometry())
            setGeometry(frame);
    }
}

void CMainDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(244, 244, 246));
    CSkinArt::DrawFrame(painter, rect(), CSkin::MainFramePieces());
    // Under a sheet the counter and percent are not drawn, as the work area they describe is
    // hidden.
    if (!m_sheet) {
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

QString CMainDlg::CounterText() const
{
    // MainLayout formats the current index, -1 when none is current, with the count.
    return MainLayout::CounterText(m_product.currentPhoto, m_product.Count());
}

QString CMainDlg::PercentText() const
{
    // Real size and actual pixels are named, never a percentage that could mean either.
    if (m_canvas->HasImage() && m_canvas->GetViewMode() == CVmEditCtrl::ViewRealSize)
        return MainLayout::RealSizeText(m_canvas->GetRealSizeMultiple());
    // Checked after real size, so a real-size view that happens to give one image pixel per screen
    // pixel still shows as real size.
    if (m_canvas->IsActualPixels())
        return QStringLiteral("1:1");
    // The canvas's own zoom: it goes far beyond the slider's range.
    return MainLayout::PercentText(m_canvas->HasImage() ? m_canvas->GetZoom() : 1.0);
}

// Hides or shows the canvas, strip, slider and every fixed button not marked hidden; the top-row
// buttons stay as they are.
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
    // Called after every scroll and on the strip's scrollStateChanged, so the arrows follow its
    // position.
    m_buttons.value(CmdStripBack)->setEnabled(m_strip->CanScrollBack());
    m_buttons.value(CmdStripForward)->setEnabled(m_strip->CanScrollForward());
}

void CMainDlg::UpdateViewButtons()
{
    // The latches mirror the canvas, so they are refreshed after commands, shortcuts, menu
    // entries, crops and replays, any of which may change the view or tool.
    m_buttons.value(CmdRealSize)->SetLatched(m_canvas->GetViewMode() == CVmEditCtrl::ViewRealSize);
    m_buttons.value(CmdFitButton)->SetLatched(m_canvas->GetViewMode() == CVmEditCtrl::ViewFit);
    m_buttons.value(CmdCrop)->SetLatched(m_canvas->GetTool() == CVmEditCtrl::ToolCrop);
}

// ---- commands ----

void CMainDlg::RunCommand(int id)
{
    // Every command is ignored while m_importing is set, that is during CPhotoImport::Run.
    if (m_importing)
        return;
    // Under a sheet the work area is hidden: its commands wait until the sheet closes.
    static const int workAreaCommands[]
        = {CmdZoomOut,      CmdZoomIn,     CmdFit,       CmdFitButton,   CmdRealSize,
           CmdCrop,         CmdColour,     CmdAddPhotos, CmdDeletePhoto, CmdStripBack,
           CmdStripForward, CmdSelectTool, CmdPanTool,   CmdText};
    if (m_sheet
        && std::find(std::begin(workAreaCommands), std::end(workAreaCommands), id)
            != std::end(workAreaCommands))
        return;
    // The product-wide commands end any sheet first, as if it was cancelled.
    if (m_sheet
        && (id == CmdNew || id == CmdOpen || id == CmdSave || id == CmdDetails || id == CmdLogout))
        CloseSheet();
    // Read once before the switch: the tool commands only act when a photo was loaded as the
    // command began.
    const bool hasPhoto = m_canvas->HasImage();
    switch (id) {
    case CmdMinimise:
        showMinimized();
        break;
    case CmdMaximise:
        isMaximized() ? showNormal() : showMaximized();
        break;
    case CmdClose:
        close();
        break;
    case CmdNew:
        // A new product is its photographs: they are asked for at once.
        if (NewProduct())
            AddPhotos();
        break;
    case CmdOpen: {
        // Opening replaces the product: unsaved changes are asked about first.
        if (!ConfirmDiscard())
            break;
        // A host openProduct replaces the built-in flow; either way the product is filled in
        // place, and the window is rebuilt only when the open succeeded.
        const bool opened
            = m_seams.openProduct ? m_seams.openProduct(this, m_product) : Flows().Open(m_product);
        if (opened)
            RebuildFromProduct();
        break;
    }
    case CmdSave:
        SaveProduct();
        break;
    case CmdZoomOut:
        m_canvas->ZoomOut();
        break;
    case CmdZoomIn:
        m_canvas->ZoomIn();
        break;
    case CmdFit:
    case CmdFitButton:
        m_canvas->ShowFit();
        break;
    case CmdRealSize:
        ShowRealSize();
        break;
    case CmdCrop:
        ToggleCrop();
        break;
    case CmdDetails:
        EditDetails();
        break;
    case CmdColour:
        ToggleColourPopup();
        break;
    case CmdMeasure:
        // The measure sheet needs the current photo's edits written first; WriteBackForMeasure
        // writes only when the canvas is modified, and a failed write keeps the sheet closed.
        if (m_product.currentPhoto >= 0 && WriteBack(WriteBackForMeasure))
            ToggleSheet(SheetMeasure);
        break;
    case CmdAddPhotos:
        AddPhotos();
        break;
    case CmdDeletePhoto:
        DeletePhoto();
        break;
    case CmdStripBack:
    case CmdStripForward:
        m_strip->Scroll(id == CmdStripForward);
        UpdateArrows();
        break;
    case CmdImageOrder:
        // The order and print sheets need at least one photo.
        if (m_product.Count() > 0)
            ToggleSheet(SheetImageOrder);
        break;
    case CmdSelectTool:
        if (hasPhoto)
            m_canvas->SetTool(CVmEditCtrl::ToolSelect);
        break;
    case CmdPanTool:
        if (hasPhoto)
            m_canvas->SetTool(CVmEditCtrl::ToolPan);
        break;
    case CmdText:
        NewComment();
        break;
    case CmdCalibrationSheet:
        ToggleSheet(SheetCalibration);
        break;
    case CmdPreview:
        // The built-in preview gets SaveProduct as a callback, so a save it asks for also writes
        // back and marks the history clean.
        if (m_product.state == CProduct::NoProduct)
            break;
        if (m_seams.preview)
            m_seams.preview(this, m_product);
        else
            Flows().Preview(m_product, [this] { return SaveProduct(); });
        break;
    case CmdShare:
        // Share does nothing unless the product has an item id and a publication key1 and the host
        // gave a share handler.
        if (!m_product.header.itemId.isEmpty() && !m_product.publication.key1.isEmpty()
            && m_seams.share)
            m_seams.share(this, m_product);
        break;
    case CmdLogout:
        Logout();
        break;
    case CmdSettings: {
        // Edited on a copy: m_calibration changes only on confirm, through SetCalibration, which
        // also stamps the screen and saves it.
        ScreenCalibration calibration = m_calibration;
        const bool confirmed = m_seams.runCalibrationDialog
            ? m_seams.runCalibrationDialog(this, calibration)
            : CMainSheets::RunCalibration(this, m_seams, calibration);
        if (confirmed)
            SetCalibration(calibration);
        break;
    }
    case CmdPrint:
        if (m_product.Count() > 0)
            ToggleSheet(SheetPrint);
        break;
    default:
        // Logged at debug level, which this category hides by default.
        qCDebug(lcMainWnd) << "unknown command" << id;
        break;
    }
    // Every command ends by refreshing the latches and repainting, so the counter and percent
    // follow whatever it changed.
    UpdateViewButtons();
    update();
}

// Writes back first so the files carry the canvas's edits; SetClean then marks the history's
// position as the saved one only on success, so a failed save leaves the product modified.
bool CMainDlg::SaveProduct()
{
    if (m_product.state == CProduct::NoProduct)
        return false;
    if (m_product.currentPhoto >= 0 && !WriteBack(WriteBackForSave))
        return false;
    const bool saved = m_seams.saveProduct ? m_seams.saveProduct(this, m_product)
                                           : Flows().Save(m_product, m_calibration);
    // The flows say how a save through them went; another save is simply done.
    if (saved && m_seams.saveProduct)
        ShowStatus(QString::fromUtf8(CProductFlows::SavedText));
    if (saved)
        m_history.SetClean();
    return saved;
}

// A new CProductFlows per call, whose message, question and status callbacks route back through
// ShowMessage, AskYesNo and ShowStatus, so the host's seams also apply inside the flows.
CProductFlows CMainDlg::Flows()
{
    CProductFlows::Ui ui;
    ui.message = [this](const QString &text) {
        ShowMessage(text);
    };
    ui.ask = [this](const QString &question) {
        return AskYesNo(question);
    };
    ui.status = [this](const QString &text) {
        ShowStatus(text);
    };
    return CProductFlows(this, m_session, m_seams, std::move(ui));
}

// Refuses in order when there is no calibration, no loaded photo or no usable scale; a calibration
// made on another monitor only warns. Example: a NaN scale fails !(scale > 0.0), since any
// comparison with NaN is false, and an infinite one is caught by isfinite.
void CMainDlg::ShowRealSize(double multiple)
{
    if (!IsCalibrated(m_calibration)) {
        ShowMessage(QString::fromUtf8(SetCardSizeMessage));
        return;
    }
    if (m_product.currentPhoto < 0 || !m_canvas->HasImage())
        return;
    const double scale = m_product.PhotoAt(m_product.currentPhoto)->ImagePixelPerMilli;
    // A scale read from a damaged file may be anything; only a usable one shows real size.
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        ShowMessage(QString::fromUtf8(EnterRealSizeMessage));
        return;
    }
    // Another monitor has another density: say so, but show what the calibration gives.
    if (!CalibrationFitsScreen())
        ShowMessage(QString::fromUtf8(OtherMonitorMessage));
    m_canvas->ShowRealSize(scale, multiple);
}

// With no screen known the calibration is taken as fitting, so no warning is shown.
bool CMainDlg::CalibrationFitsScreen() const
{
    const QScreen *screen = this->screen();
    return !screen || BelongsToScreen(m_calibration, screen->name(), ScreenDevicePixels(screen));
}

// A second press cancels the crop in progress rather than applying it.
void CMainDlg::ToggleCrop()
{
    if (!m_canvas->HasImage())
        return;
    if (m_canvas->GetTool() == CVmEditCtrl::ToolCrop)
        m_canvas->CropCancel();
    else
        m_canvas->SetTool(CVmEditCtrl::ToolCrop);
}

void CMainDlg::NewComment()
{
    if (!m_canvas->HasImage())
        return;
    m_canvas->SetTool(CVmEditCtrl::ToolSelect);
    const CDrObject *selected = m_canvas->GetSelection();
    // A fresh empty comment is already waiting for its text.
    if (selected && selected->Kind() == DrawKind::Comment
        && static_cast<const CDrComment *>(selected)->Text().isEmpty())
        return;
    // The code relies on AddComment leaving the new comment selected, which is how the next line
    // finds it.
    if (m_canvas->AddComment())
        EditComment(static_cast<CDrComment *>(m_canvas->GetSelection()));
}

void CMainDlg::EditComment(CDrComment *comment)
{
    // Queued from a double click: the comment must still be the selected one.
    if (!comment || comment != m_canvas->GetSelection())
        return;
    QString text = comment->Text();
    // Without a host text editor the comment panel is used; its result arrives later through
    // textApplied.
    if (!m_seams.editCommentText) {
        ShowCommentPanel(comment);
        return;
    }
    // The host edits a copy of the text; the comment changes only on confirm.
    if (m_seams.editCommentText(this, text))
        SetCommentText(comment, text);
}

// Created once and kept; each later call only places it on the comment's balloon, converted from
// canvas to global coordinates.
void CMainDlg::ShowCommentPanel(CDrComment *comment)
{
    if (!m_commentPanel) {
        m_commentPanel = new CPropCommentDlg(this);
        m_commentPanel->SetCanvas(m_canvas);
        // The panel checks the comment is still on the canvas before it says anything.
        connect(
            m_commentPanel, &CPropCommentDlg::textApplied, this,
            [this](CDrComment *target, const QString &text) { SetCommentText(target, text); },
            Qt::QueuedConnection);
        // Deletes only when the panel's comment is still the selected one, since DeleteSelection
        // works on the selection, not on the target.
        connect(
            m_commentPanel, &CPropCommentDlg::deleteRequested, this,
            [this](CDrComment *target) {
                if (target && target == m_canvas->GetSelection())
                    m_canvas->DeleteSelection();
            },
            Qt::QueuedConnection);
    }
    const QRect balloon = comment->GetBalloonRect(m_canvas->GetView()).ToQRect();
    m_commentPanel->Edit(comment, QRect(m_canvas->mapToGlobal(balloon.topLeft()), balloon.size()));
}

void CMainDlg::ShowProperties()
{
    if (!m_properties) {
        m_properties = new CProperityDlg(this);
        m_properties->SetCanvas(m_canvas);
        // Restyling an annotation is an edit of the product like any other.
        connect(m_properties, &CProperityDlg::styleApplied, this,
                [this] { RecordPhotoEdit(QString::fromUtf8(kStepStyle)); });
        // The panel's colour controls share PreviewColour and SetColour with the colour popup.
        connect(m_properties, &CProperityDlg::colourPreview, this, &CMainDlg::PreviewColour);
        connect(m_properties, &CProperityDlg::colourChanged, this, &CMainDlg::SetColour);
    }
    // Refreshed on every call, so the panel shows the canvas's present colour and selection even
    // if they changed while it was hidden.
    m_properties->SetColourValues(m_canvas->GetBrightness(), m_canvas->GetContrast());
    m_properties->ShowSelection(m_canvas->GetSelection());
    m_properties->EnsureInitialised();
    if (!m_properties->isVisible()) {
        // Beside the work area's right edge, where it covers the least of the photograph.
        const QRect area = m_canvas->geometry();
        m_properties->move(
            mapToGlobal(QPoint(area.right() - m_properties->width() - 10, area.top() + 10)));
    }
    m_properties->show();
    m_properties->raise();
}

bool CMainDlg::SetCommentText(CDrComment *comment, const QString &text)
{
    // The result is the canvas's answer, passed through unchanged.
    return m_canvas->SetCommentText(comment, text);
}

void CMainDlg::ShowCanvasMenu(const QPoint &globalPos)
{
    // No menu without a photo or while the crop tool is active.
    if (!m_canvas->HasImage() || m_canvas->GetTool() == CVmEditCtrl::ToolCrop)
        return;
    QMenu menu(this);
    // The drawing entries switch to the select tool first, then arm the canvas for the next drag.
    menu.addAction(QString::fromUtf8("선 그리기"), this, [this] {
        m_canvas->SetTool(CVmEditCtrl::ToolSelect);
        m_canvas->ArmLine();
    });
    menu.addAction(QString::fromUtf8("치수선"), this, [this] {
        m_canvas->SetTool(CVmEditCtrl::ToolSelect);
        m_canvas->ArmDimension();
    });
    menu.addAction(QString::fromUtf8("텍스트 상자"), this, [this] {
        m_canvas->SetTool(CVmEditCtrl::ToolSelect);
        m_canvas->AddTextBox(m_canvas->TextBoxProps);
    });
    // Goes through RunCommand, so the comment gets its import and sheet guards.
    menu.addAction(QString::fromUtf8("코멘트"), this, [this] { RunCommand(CmdText); });
    menu.addAction(QString::fromUtf8("속성"), this, &CMainDlg::ShowProperties);
    QMenu *view = menu.addMenu(QString::fromUtf8("보기"));
    const auto addView
        = [this, view](const char *text, QKeySequence keys, const std::function<void()> &show) {
              // Each view entry refreshes the latches and repaints, as the shortcuts do.
              QAction *action = view->addAction(QString::fromUtf8(text), this, [this, show] {
                  show();
                  UpdateViewButtons();
                  update();
              });
              action->setShortcut(keys);
          };
    addView("실물 크기 ×½", QKeySequence(Qt::CTRL | Qt::Key_5), [this] { ShowRealSize(0.5); });
    addView("실물 크기", QKeySequence(Qt::CTRL | Qt::Key_1), [this] { ShowRealSize(1.0); });
    addView("실물 크기 ×2", QKeySequence(Qt::CTRL | Qt::Key_2), [this] { ShowRealSize(2.0); });
    addView("픽셀 1:1", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1),
            [this] { m_canvas->ShowActualPixels(); });
    addView("화면에 맞춤", QKeySequence(Qt::CTRL | Qt::Key_0), [this] { m_canvas->ShowFit(); });
    QAction *exportAction
        = menu.addAction(QString::fromUtf8("내보내기..."), this, [this] { ExportPhotos(); });
    exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    QAction *remove
        = menu.addAction(QString::fromUtf8("삭제"), this, [this] { m_canvas->DeleteSelection(); });
    remove->setEnabled(m_canvas->GetSelection() != nullptr);
    menu.addSeparator();
    // The label carries the name of the step that would be taken back, empty when there is none.
    QAction *undo = menu.addAction(QString::fromUtf8("실행 취소 %1").arg(m_history.UndoText()),
                                   this, &CMainDlg::Undo);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    undo->setEnabled(m_history.CanUndo());
    QAction *redo = menu.addAction(QString::fromUtf8("다시 실행 %1").arg(m_history.RedoText()),
                                   this, &CMainDlg::Redo);
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    redo->setEnabled(m_history.CanRedo());
    menu.exec(globalPos);
}

void CMainDlg::EditDetails()
{
    // Edits a copy of the header; SetHeader records an undoable step only when the host confirmed.
    if (m_product.state == CProduct::NoProduct || !m_seams.editItemInfo)
        return;
    CItemInfo header(m_product.header);
    if (m_seams.editItemInfo(this, header))
        SetHeader(header);
}

void CMainDlg::Logout()
{
    // Logging out first asks about unsaved changes.
    if (!ConfirmDiscard())
        return;
    // done(1) only when the host logged out and the window is still showing; done then clears the
    // product and the working folders.
    if (m_seams.logout && m_seams.logout(this) && isVisible())
        done(1);
}

bool CMainDlg::ConfirmDiscard()
{
    m_canvas->EndEdit(); // text typed into an open text box is a change too
    // Asks only when modified: after a save, or an undo back to the saved position, nothing is
    // asked.
    return !m_product.modified || AskYesNo(QString::fromUtf8(NewQuestion));
}

// ---- edits ----

void CMainDlg::SetModified(bool modified)
{
    // Emits only on a real change, so listeners see one signal per flip.
    if (m_product.modified == modified)
        return;
    m_product.modified = modified;
    emit modifiedChanged(modified);
}

void CMainDlg::NoteEdit(std::unique_ptr<CEditStep> step)
{
    // m_edits counts every edit, replayed ones too; only edits outside a replay reach the history.
    ++m_edits;
    if (m_replaying)
        return;
    // A null step marks the history unreachably clean: the product stays modified until the next
    // save, as no undo can return to the saved state.
    if (step)
        m_history.Push(std::move(step));
    else
        m_history.SetUnreachablyClean(); // an edit no step can take back
}

void CMainDlg::OnHistoryChanged()
{
    // The one place the modified flag follows the history.
    SetModified(!m_history.IsClean());
}

void CMainDlg::OnCanvasEdited(int kind)
{
    // The crop's rectangle shifts the four measuring coordinates by its top-left corner. Example:
    // a line from x 500 to 900 and a crop starting at x 200 give 300 to 700.
    if (kind == CVmEditCtrl::EditCrop && m_pendingCrop) {
        const QRect cropRect = *m_pendingCrop;
        m_pendingCrop.reset();
        const int index = m_product.currentPhoto;
        // Only when the canvas holds the current photo's working file; otherwise the rectangle is
        // dropped and no crop is remembered.
        if (index >= 0 && m_canvas->GetImagePath() == m_product.PhotoAt(index)->workingPath) {
            // The measuring line keeps pointing at the same feature of the cropped picture.
            CImgFile *photo = m_product.PhotoAt(index);
            if (CProduct::IsMeasured(*photo)) {
                photo->MeasureX1 -= cropRect.left();
                photo->MeasureX2 -= cropRect.left();
                photo->MeasureY1 -= cropRect.top();
                photo->MeasureY2 -= cropRect.top();
            }
            // m_crops keeps every crop since the file version in m_origin, which RestorePhotoState
            // needs to rebuild the picture.
            m_crops.append(cropRect);
        }
    }
    RecordPhotoEdit(CanvasStepText(kind), kind);
}

void CMainDlg::RecordPhotoEdit(const QString &text, int kind)
{
    if (m_replaying)
        return;
    // Each step stores the photo's state before and after as whole snapshots; m_photoState is the
    // before of the next edit.
    const int index = m_product.currentPhoto;
    // When the canvas does not hold the current photo, the edit still counts but no step can take
    // it back.
    if (index < 0 || !m_canvas->HasImage()
        || m_canvas->GetImagePath() != m_product.PhotoAt(index)->workingPath) {
        NoteEdit(nullptr);
        return;
    }
    CImgFile *photo = m_product.PhotoAt(index);
    PhotoEditState before = m_photoState;
    PhotoEditState after = CurrentPhotoState();
    m_photoState = after;
    // A file version the two states share is kept once.
    const CEditStep::Size bytes = [before, after] {
        qint64 sum = before.Bytes() + after.Bytes();
        if (before.origin && before.origin == after.origin)
            sum -= before.origin->StashedBytes();
        return sum;
    };
    // Undo and redo name the photo by pointer, not index: RestorePhotoState looks it up again, so
    // a reorder in between does not send the state to another photo.
    NoteEdit(std::make_unique<CEditStep>(
        text, [this, photo, before] { return RestorePhotoState(photo, before); },
        [this, photo, after] { return RestorePhotoState(photo, after); }, bytes, kind));
}

PhotoEditState CMainDlg::CurrentPhotoState() const
{
    PhotoEditState state;
    // The canvas's annotations are deep-copied into a fresh shared list, so a later canvas edit
    // cannot change a stored state.
    auto annotations = std::make_shared<CDrMgr>();
    CDrMgr::CopyList(m_canvas->GetAnnotations(), *annotations);
    state.annotations = std::move(annotations);
    if (m_product.currentPhoto >= 0)
        state.TakeMeasurement(*m_product.PhotoAt(m_product.currentPhoto));
    state.origin = m_origin;
    state.crops = m_crops;
    state.brightness = m_canvas->GetBrightness();
    state.contrast = m_canvas->GetContrast();
    return state;
}

// Fails when the photo is no longer in the product, the switch to it fails, or the canvas does not
// hold its file; otherwise the state's pixels, colour, measurement and annotations are put on the
// canvas.
bool CMainDlg::RestorePhotoState(CImgFile *photo, const PhotoEditState &state)
{
    const int index = m_product.photos.IndexOf(photo);
    if (index < 0 || !state.annotations)
        return false;
    // Stays true until return, so edits this replay causes are counted but push no step.
    const QScopedValueRollback<bool> replaying(m_replaying, true);
    m_canvas->EndEdit();
    if (index != m_product.currentPhoto && !SelectPhoto(index))
        return false;
    if (!m_canvas->HasImage() || m_canvas->GetImagePath() != photo->workingPath)
        return false;
    const PhotoEditState now = CurrentPhotoState();
    // Pixels are rebuilt only when the origin or the crop list differ; a difference in brightness
    // or contrast alone is applied directly. Example: undoing a second crop reloads the origin
    // file and applies only the first crop.
    if (state.origin != now.origin || state.crops != now.crops) {
        // Rebuilt from the file version and the crops made since: no picture is kept.
        QImage base = state.origin ? LoadImageCopy(state.origin->Path()) : QImage();
        // Each crop is in the coordinates left by the one before, so they are applied in the order
        // made.
        for (const QRect &crop : state.crops)
            base = base.copy(crop);
        if (base.isNull() || !m_canvas->RestorePixels(base, state.brightness, state.contrast)) {
            qCWarning(lcMainWnd) << "cannot rebuild an earlier picture of" << photo->workingPath;
            return false;
        }
        m_origin = state.origin;
        m_crops = state.crops;
        m_strip->ReplaceImage(index, m_canvas->GetWorkingImage());
    } else if (state.brightness != now.brightness || state.contrast != now.contrast) {
        m_canvas->SetColour(state.brightness, state.contrast);
    }
    // The measurement comes back with the state, so undoing a measure or a crop moves the
    // measuring line back too.
    state.GiveMeasurement(*photo);
    m_strip->SetMarked(index, CProduct::IsMeasured(*photo));
    m_strip->update();
    m_canvas->SetAnnotations(*state.annotations);
    m_canvas->SetPhotoScale(photo->ImagePixelPerMilli); // for the dimension lines' labels
    // A real-size view that the restored scale cannot give falls back to fit.
    if (m_canvas->GetViewMode() == CVmEditCtrl::ViewRealSize
        && !m_canvas->ShowRealSize(photo->ImagePixelPerMilli, m_canvas->GetRealSizeMultiple()))
        m_canvas->ShowFit();
    // Taken again so the next edit's before is what is now on screen.
    m_photoState = CurrentPhotoState();
    if (m_colourPopup)
        m_colourPopup->SetValues(state.brightness, state.contrast);
    if (m_properties)
        m_properties->SetColourValues(state.brightness, state.contrast);
    // The annotation list was replaced, so the panels are told nothing is selected.
    emit selectionShown(nullptr);
    return true;
}

bool CMainDlg::Undo()
{
    return StepHistory(false);
}

bool CMainDlg::Redo()
{
    return StepHistory(true);
}

bool CMainDlg::StepHistory(bool forward)
{
    // The colour popup's Cancel takes back its own steps: the history stays as it found it.
    if (m_importing || m_sheet || (m_colourPopup && m_colourPopup->isVisible()))
        return false;
    m_canvas->EndEdit(); // a text being typed is a step of its own, taken back first
    // Checked after EndEdit: finishing a typed text may push a step, which is then the one taken
    // back.
    if (forward ? !m_history.CanRedo() : !m_history.CanUndo())
        return false;
    // A step that fails leaves the history's position where it was, and the user is told.
    const bool done = forward ? m_history.Redo() : m_history.Undo();
    if (!done)
        ShowMessage(QString::fromUtf8(kUndoFailedMessage));
    UpdateArrows();
    UpdateViewButtons();
    update();
    return done;
}

void CMainDlg::DropHistoryLater()
{
    // Not now: this may run inside an undo step, which must not be destroyed under itself.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_history.Clear();
            // Cleared, then marked unreachable: the product stays modified until the next save.
            m_history.SetUnreachablyClean();
        },
        Qt::QueuedConnection);
}

QString CMainDlg::HistoryFolder() const
{
    // The folder given to CPixelOrigin::Stash for file versions kept for undo.
    return m_session.tempFolder + QStringLiteral("/__undo__");
}

std::shared_ptr<CPixelOrigin> CMainDlg::OriginOf(const QString &path)
{
    // One origin per path, reused while it still describes the file; a file changed since gets a
    // new origin, and steps holding the old one keep theirs.
    std::shared_ptr<CPixelOrigin> &origin = m_fileOrigins[path];
    if (!origin || !origin->Describes(path))
        origin = std::make_shared<CPixelOrigin>(path);
    return origin;
}

// Called between writing the new picture and renaming it over the working file. Nothing is kept
// when no origin was handed out for the path, or only this function holds it; otherwise the origin
// moves its file into the history folder, and false means that version is lost.
bool CMainDlg::KeepVersionOf(const QString &path)
{
    const auto found = m_fileOrigins.find(path);
    if (found == m_fileOrigins.end())
        return true;
    const std::shared_ptr<CPixelOrigin> origin = found.value();
    // Erased first, so the next OriginOf for this path makes a fresh origin for the new file.
    m_fileOrigins.erase(found);
    // Held by this function alone: no step and no canvas needs the version any more.
    if (origin.use_count() == 1 || !origin->Describes(path))
        return true;
    if (!origin->Stash(HistoryFolder()))
        return false;
    m_history.TrimToBudget(); // the kept file counts from now on
    return true;
}

bool CMainDlg::NewProduct()
{
    // The old product is cleared only after the discard question and the header editor both went
    // through; cancelling either keeps it untouched.
    if (!ConfirmDiscard())
        return false;
    CItemInfo header;
    if (m_seams.editItemInfo && !m_seams.editItemInfo(this, header))
        return false;
    ClearProduct();
    m_product.header = header;
    m_product.state = CProduct::NewProduct;
    update();
    return true;
}

void CMainDlg::ClearProduct()
{
    CloseSheet();
    m_canvas->Clear();
    m_strip->RemoveAll();
    m_product.Clear();
    // Destroys every step, and with them the photos their holders kept detached.
    ForgetHistory();
    if (m_colourPopup)
        m_colourPopup->ResetSliders();
    // Emptied after the steps are gone, so no step still needs a file in these folders.
    CWorkingFolders::EmptyWorkingFolders(m_session.tempFolder, m_session.downFolder);
    emit modifiedChanged(false);
    emit currentPhotoChanged(-1);
    UpdateArrows();
    update();
}

// Called after an open filled m_product: the strip is rebuilt from the stored thumbnails and the
// history forgotten, as no step applies to the opened product.
void CMainDlg::RebuildFromProduct()
{
    m_canvas->Clear();
    m_strip->RemoveAll();
    // Reset before SelectFirst, so the first photo is not taken for the current one and WriteBack
    // has nothing to write from the cleared canvas.
    m_product.currentPhoto = -1;
    for (int i = 0; i < m_product.Count(); ++i) {
        const CImgFile *photo = m_product.PhotoAt(i);
        m_strip->InsertItem(i, photo->thumbnail);
        m_strip->SetMarked(i, CProduct::IsMeasured(*photo));
    }
    SetModified(false);
    emit currentPhotoChanged(-1);
    ForgetHistory();
    m_strip->SelectFirst();
    UpdateArrows();
    update();
}

void CMainDlg::ForgetHistory()
{
    m_history.Clear();
    m_origin.reset();
    m_crops.clear();
    m_pendingCrop.reset();
    m_fileOrigins.clear();
    m_photoState = PhotoEditState();
}

void CMainDlg::AddPhotos()
{
    if (m_product.state == CProduct::NoProduct) {
        // A photograph always belongs to a product: start one, then ask for the files.
        if (!NewProduct())
            return;
    }
    QStringList files;
    if (m_seams.choosePhotoFiles) {
        files = m_seams.choosePhotoFiles(this);
    } else {
        // An empty caption and folder leave the defaults to the dialog; cancelling gives an empty
        // list and adds nothing.
        files = QFileDialog::getOpenFileNames(this, QString(), QString(),
                                              QString::fromUtf8(PhotoFilter));
    }
    if (!files.isEmpty())
        AddPhotoFiles(files);
}

// Returns the number of photos added. Each imported photo is appended only if the strip took its
// thumbnail; otherwise its working copy is removed and the source listed as failed. All added
// photos form one undo step.
int CMainDlg::AddPhotoFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return 0;
    if (m_product.state == CProduct::NoProduct && !NewProduct())
        return 0;
    const bool hadPhotos = m_product.Count() > 0;
    // Checked after NewProduct, which may ask questions, so a call that comes in during an import
    // adds nothing.
    if (m_importing)
        return 0;
    // While m_importing is set, commands, photo switches, undo, keys, drops and closing all wait.
    CPhotoImport::Result imported = [&] {
        m_importing = true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        auto result = CPhotoImport::Run(paths, m_session.tempFolder, this);
        QGuiApplication::restoreOverrideCursor();
        m_importing = false;
        return result;
    }();
    int added = 0;
    QStringList failed = imported.failed;
    std::vector<CImgFile *> addedPhotos;
    // Redo puts the photos back from this index; by then every later step has been undone, so the
    // count is back to this value.
    const int firstIndex = m_product.Count();
    for (auto &photo : imported.photos) {
        if (!m_strip->InsertItem(m_strip->ItemCount(), photo->thumbnail)) {
            QFile::remove(photo->workingPath);
            failed.append(photo->sourcePath);
            continue;
        }
        addedPhotos.push_back(photo.get());
        m_product.AppendPhoto(photo.release());
        ++added;
    }
    if (added > 0) {
        // The holder starts attached: the product owns the photos until undo detaches them.
        auto photos = std::make_shared<DetachedPhotos>(addedPhotos);
        const auto undo = [this, photos] {
            // Last added first, so the earlier ones keep their places until taken.
            for (auto it = photos->photos.rbegin(); it != photos->photos.rend(); ++it) {
                const int index = m_product.photos.IndexOf(*it);
                if (index < 0 || !TakePhotoOut(index))
                    return false;
            }
            photos->Detach();
            return true;
        };
        const auto redo = [this, photos, firstIndex] {
            int index = firstIndex;
            for (CImgFile *photo : photos->photos) {
                if (!PutPhotoBack(index++, photo))
                    return false;
            }
            // Back in the product, so the holder's destructor must no longer delete them.
            photos->detached = false;
            // The first put back is selected only when no photo is current.
            if (m_product.currentPhoto < 0)
                SelectPhoto(firstIndex);
            return true;
        };
        NoteEdit(
            std::make_unique<CEditStep>(QString::fromUtf8(kStepAddPhotos), undo, redo,
                                        CEditStep::Size([photos] { return photos->Bytes(); })));
    }
    // The first photo is selected only when the product had none before.
    if (!hadPhotos && m_product.Count() > 0)
        m_strip->SelectFirst();
    UpdateArrows();
    update();
    // After the strip shows them, so the question can select each scanned photo in turn.
    OfferScannedDensities(addedPhotos);
    if (!failed.isEmpty()) {
        QStringList names;
        for (const QString &path : failed)
            names.append(QDir::toNativeSeparators(path));
        qCWarning(lcMainWnd) << "not added:" << names;
        ShowMessage(QString::fromUtf8(kNotAddedMessage) + QLatin1Char('\n')
                    + names.join(QLatin1Char('\n')));
    }
    return added;
}

// Offers, in one question, the photos with no measurement whose file carries a density that looks
// scanned. On yes, each gets a measurement across its full width: a 2400-pixel-wide picture at
// 11.811 px/mm gives 2400 / 11.811 ≈ 203.2 mm. Each is its own measure step, and the photo current
// before is selected again.
void CMainDlg::OfferScannedDensities(const std::vector<CImgFile *> &photos)
{
    struct Scanned
    {
        CImgFile *photo;
        ImageDensity density;
    };
    std::vector<Scanned> scanned;
    QStringList lines;
    for (CImgFile *photo : photos) {
        const std::optional<ImageDensity> density = CDensityMetadata::ReadFile(photo->workingPath);
        if (CProduct::IsMeasured(*photo) || !density || !CDensityMetadata::LooksScanned(*density))
            continue;
        scanned.push_back({photo, *density});
        lines << QStringLiteral("%1: %2 dpi (%3 px/mm)")
                     .arg(photo->fileName.isEmpty() ? QFileInfo(photo->workingPath).fileName()
                                                    : photo->fileName)
                     .arg(density->DotsPerInchX(), 0, 'f', 0)
                     .arg(density->pixelsPerMmX, 0, 'f', 3);
    }
    // Never applied silently: a camera may write any number there too.
    if (scanned.empty() || !AskYesNo(QString::fromUtf8(kScanQuestion).arg(lines.join(u'\n'))))
        return;
    const int previous = m_product.currentPhoto;
    for (const Scanned &item : scanned) {
        const int index = m_product.photos.IndexOf(item.photo);
        if (index < 0 || !SelectPhoto(index))
            continue;
        // A line across the whole picture, as long as the picture is at that resolution.
        const int width = m_canvas->GetImageSize().width();
        ApplyMeasurement(QPointF(0, 0), QPointF(width, 0), width / item.density.pixelsPerMmX,
                         int(LengthUnit::Millimetre));
    }
    if (previous >= 0 && previous < m_product.Count())
        SelectPhoto(previous);
}

void CMainDlg::ExportPhotos()
{
    if (m_product.Count() == 0 || m_product.currentPhoto < 0)
        return;
    // The last confirmed choice is the starting point; an empty folder defaults to the user's
    // pictures folder.
    ExportChoice choice = m_exportChoice;
    if (choice.options.folder.isEmpty())
        choice.options.folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    bool confirmed = false;
    if (m_seams.chooseExport) {
        confirmed = m_seams.chooseExport(this, choice);
    } else {
        CExportDlg dialog(choice, this);
        confirmed = dialog.exec() == QDialog::Accepted;
        // Read back even on cancel, but kept below only when confirmed.
        choice = dialog.Choice();
    }
    if (!confirmed)
        return;
    m_exportChoice = choice;
    ExportPhotos(choice);
}

CPhotoExport::Result CMainDlg::ExportPhotos(const ExportChoice &choice)
{
    CPhotoExport::Result result;
    // The pixels go out as they are on screen: the current photograph's edits first.
    if (m_product.currentPhoto < 0 || !WriteBack(WriteBackForSwitch))
        return result;
    std::vector<CPhotoExport::Source> sources;
    for (int i = 0; i < m_product.Count(); ++i) {
        // Only the current photo unless the choice asks for all.
        if (!choice.allPhotos && i != m_product.currentPhoto)
            continue;
        const CImgFile *photo = m_product.PhotoAt(i);
        const double scale = photo->ImagePixelPerMilli;
        // A photo without a finite positive scale goes out with a default ImageDensity.
        const bool measured = CProduct::IsMeasured(*photo) && std::isfinite(scale) && scale > 0;
        // i + 1 is the photo's 1-based position in the product.
        sources.push_back({photo->workingPath, photo->fileName, i + 1,
                           measured ? ImageDensity::Uniform(scale) : ImageDensity()});
    }
    // sources and choice are captured by reference: CWorkerProgress::Run returns its result, so
    // the work ends while they are alive.
    const std::function<CPhotoExport::Result(const std::function<bool(int, int)> &)> work
        = [&sources, &choice](const std::function<bool(int, int)> &report) {
              return CPhotoExport::Run(sources, choice.options, report);
          };
    result
        = CWorkerProgress::Run(this, QString::fromUtf8(kExportingText), int(sources.size()), work);
    // Successes go to the status line; failures and unmeasured photos are gathered into one
    // message, separated by a blank line.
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
        ShowMessage(problems.join(QStringLiteral("\n\n")));
    return result;
}

// Removes the current photo through TakePhotoOut, which writes its edits back first, and keeps it
// in a holder shared by undo and redo; undo puts it back at the same index and selects it. When
// the budget drops this step, the photo and its file go with it.
bool CMainDlg::DeletePhoto()
{
    const int index = m_product.currentPhoto;
    if (m_product.state == CProduct::NoProduct || index < 0)
        return false;
    CImgFile *photo = TakePhotoOut(index);
    if (!photo)
        return false;
    auto held = std::make_shared<DetachedPhotos>(std::vector<CImgFile *> {photo});
    // Detached at once: the photo is out of the product from here on.
    held->Detach();
    const auto undo = [this, held, index] {
        if (!PutPhotoBack(index, held->photos.front()))
            return false;
        held->detached = false;
        SelectPhoto(index);
        return true;
    };
    const auto redo = [this, held] {
        const int at = m_product.photos.IndexOf(held->photos.front());
        if (at < 0 || !TakePhotoOut(at))
            return false;
        held->Detach();
        return true;
    };
    NoteEdit(std::make_unique<CEditStep>(QString::fromUtf8(kStepDeletePhoto), undo, redo,
                                         CEditStep::Size([held] { return held->Bytes(); })));
    UpdateArrows();
    update();
    return true;
}

// Returns the photo taken out of the product and strip, or null. Removing a photo before the
// current one moves the current index down: current 3, remove 1, current 2. Removing the current
// one clears the canvas and leaves none current.
CImgFile *CMainDlg::TakePhotoOut(int index)
{
    if (index < 0 || index >= m_product.Count())
        return nullptr;
    const int current = m_product.currentPhoto;
    if (index == current) {
        // The photograph goes with its latest edits, so putting it back brings them too; when
        // they cannot be written (a full disk) it stays, as a switch would.
        if (!WriteBack(WriteBackForSwitch))
            return nullptr;
        m_product.currentPhoto = -1;
        m_canvas->Clear();
        if (m_colourPopup)
            m_colourPopup->ResetSliders();
        m_origin.reset();
        m_crops.clear();
        m_photoState = PhotoEditState();
    }
    m_strip->RemoveItem(index);
    CImgFile *photo = m_product.RemovePhotoAt(index);
    if (current > index)
        --m_product.currentPhoto;
    if (index == current)
        emit currentPhotoChanged(-1);
    UpdateArrows();
    update();
    return photo;
}

// index may equal Count to append. The strip insert comes first, so a failure leaves the product
// unchanged.
bool CMainDlg::PutPhotoBack(int index, CImgFile *photo)
{
    if (!photo || index < 0 || index > m_product.Count()
        || !m_strip->InsertItem(index, photo->thumbnail))
        return false;
    m_product.photos.InsertAt(index, photo);
    m_strip->SetMarked(index, CProduct::IsMeasured(*photo));
    // A current index at or after the insert moves up: current 2, insert at 1, current 3; -1 stays
    // -1.
    if (m_product.currentPhoto >= index)
        ++m_product.currentPhoto;
    UpdateArrows();
    update();
    return true;
}

// Switch writes but keeps the canvas's modified marks; Measure writes only when the canvas is
// modified; Save also stamps the photo's time. False only when the pixels could not be written or
// renamed, and then the working copy is as it was.
bool CMainDlg::WriteBack(WriteBackMode mode)
{
    const int index = m_product.currentPhoto;
    if (index < 0)
        return true;
    CImgFile *photo = m_product.PhotoAt(index);
    // Only the photograph the canvas really holds: after a failed load the canvas may hold
    // nothing, and its empty annotation list must never replace the photo's.
    if (!m_canvas->HasImage() || m_canvas->GetImagePath() != photo->workingPath)
        return true;
    m_canvas->EndEdit(); // text typed into an open text box belongs to the photo
    if (mode == WriteBackForMeasure && !m_canvas->IsModified())
        return true;
    // Annotations are copied on every write; pixels only when changed.
    CDrMgr::CopyList(m_canvas->GetAnnotations(), photo->annotations);
    // Each save of a JPEG loses a little: the picture is written only when its pixels changed.
    if (m_canvas->PixelsModified()) {
        // Written beside the working copy first: a failed write leaves the copy as it was, and
        // the version it replaces can then be kept for undo by a rename.
        const QFileInfo working(photo->workingPath);
        // Written into the working copy's own folder under a .writing. prefix, so the rename below
        // stays within one folder.
        const QString written
            = working.absolutePath() + QStringLiteral("/.writing.") + working.fileName();
        if (!m_canvas->SaveWorkingImage(written)) {
            QFile::remove(written);
            qCWarning(lcMainWnd) << "cannot write the working copy" << photo->workingPath;
            ShowMessage(QString::fromUtf8(kSaveFailedMessage));
            return false;
        }
        // Between write and rename, while the old file still exists; if it cannot be kept, the
        // steps are dropped after this returns.
        if (!KeepVersionOf(photo->workingPath))
            DropHistoryLater(); // steps that need the version about to go cannot run any more
        // One rename replaces the file: there is never a moment without a working copy.
        if (std::rename(QFile::encodeName(written).constData(),
                        QFile::encodeName(photo->workingPath).constData())
            != 0) {
            QFile::remove(written);
            qCWarning(lcMainWnd) << "cannot replace the working copy" << photo->workingPath;
            ShowMessage(QString::fromUtf8(kSaveFailedMessage));
            return false;
        }
        if (mode == WriteBackForSave)
            photo->timeStamp = QDateTime::currentDateTime();
    }
    if (mode != WriteBackForSwitch)
        m_canvas->ClearModified();
    return true;
}

bool CMainDlg::LoadPhotoIntoCanvas(int index, bool keepRealSize)
{
    // Loads the file, its annotations and scale, then real size only when asked, calibrated and
    // the scale allows it, otherwise fit; then sets the baseline for the next edit: the file's
    // origin, no crops and a fresh snapshot.
    CImgFile *photo = m_product.PhotoAt(index);
    if (!m_canvas->LoadImage(photo->workingPath))
        return false;
    if (m_colourPopup)
        m_colourPopup->ResetSliders(); // the canvas starts every photo unadjusted
    m_canvas->SetAnnotations(photo->annotations);
    m_canvas->SetPhotoScale(photo->ImagePixelPerMilli); // for the dimension lines' labels
    const double scale = photo->ImagePixelPerMilli;
    if (!(keepRealSize && IsCalibrated(m_calibration)
          && m_canvas->ShowRealSize(scale, m_canvas->GetRealSizeMultiple())))
        m_canvas->ShowFit();
    // The state the next edit of this photograph starts from.
    m_origin = OriginOf(photo->workingPath);
    m_crops.clear();
    m_pendingCrop.reset();
    m_product.currentPhoto = index; // read by the state; SelectPhoto confirms it
    m_photoState = CurrentPhotoState();
    return true;
}

bool CMainDlg::SelectPhoto(int index)
{
    if (m_importing)
        return false;
    // The already-current photo returns true without reloading; -1 returns false.
    if (index == m_product.currentPhoto)
        return index >= 0;
    if (index < 0 || index >= m_product.Count())
        return false;
    const int previous = m_product.currentPhoto;
    // The old photo's edits are written first; if that fails, no switch happens.
    if (previous >= 0 && !WriteBack(WriteBackForSwitch))
        return false;
    // Real size carries over to the next photo when that view was on.
    const bool realSize = m_canvas->GetViewMode() == CVmEditCtrl::ViewRealSize;
    if (!LoadPhotoIntoCanvas(index, realSize)) {
        qCWarning(lcMainWnd) << "cannot load" << m_product.PhotoAt(index)->workingPath;
        // The canvas never stays empty while the strip marks a photo current: the previous one
        // comes back (its edits were written back above).
        if (previous < 0 || !LoadPhotoIntoCanvas(previous, realSize)) {
            m_product.currentPhoto = -1;
            m_strip->SetSelection(-1);
            emit currentPhotoChanged(-1);
        }
        ShowMessage(QString::fromUtf8(kLoadFailedMessage));
        update();
        return false;
    }
    m_product.currentPhoto = index;
    m_strip->SetSelection(index);
    emit currentPhotoChanged(index);
    emit selectionShown(nullptr);
    if (!m_zoomSlider->IsDragging())
        m_zoomSlider->SetZoom(m_canvas->GetZoom());
    UpdateViewButtons();
    update();
    return true;
}

bool CMainDlg::ApplyOrder(const std::vector<int> &order)
{
    // Reordered first; the step is recorded only on success.
    if (!ReorderPhotos(order))
        return false;
    // inverse[order[p]] = p, so applying order then inverse returns to the start. Example: order
    // {2,0,1} gives inverse {1,2,0}.
    std::vector<int> inverse(order.size());
    for (size_t position = 0; position < order.size(); ++position)
        inverse[static_cast<size_t>(order[position])] = static_cast<int>(position);
    NoteEdit(std::make_unique<CEditStep>(
        QString::fromUtf8(kStepOrder), [this, inverse] { return ReorderPhotos(inverse); },
        [this, order] { return ReorderPhotos(order); }, qint64(order.size() * 2 * sizeof(int))));
    return true;
}

bool CMainDlg::ReorderPhotos(const std::vector<int> &order)
{
    // Not a permutation of the present photos: false, nothing changed.
    if (!m_product.photos.IsPermutation(order))
        return false;
    const int count = m_product.Count();
    if (m_product.currentPhoto >= 0 && !WriteBack(WriteBackForSwitch))
        return false;
    // Cleared so SelectPhoto(0) loads afresh instead of matching the old index, which now names
    // another photo.
    m_product.currentPhoto = -1;
    m_canvas->Clear();
    m_product.photos.Reorder(order);
    m_strip->Reorder(order);
    m_strip->SetSelection(-1);
    if (count > 0)
        SelectPhoto(0);
    UpdateArrows();
    update();
    return true;
}

bool CMainDlg::ApplyMeasurement(QPointF start, QPointF end, double typedLength, int unit)
{
    const int index = m_product.currentPhoto;
    if (index < 0)
        return false;
    CImgFile *photo = m_product.PhotoAt(index);
    // CMeasurement sets the photo's scale from the line and the typed length in unit; on success
    // the labels, real-size view and strip mark follow, and the change is recorded as a measure
    // step.
    if (!CMeasurement::ApplyMeasurement(*photo, start, end, typedLength, unit))
        return false;
    m_canvas->SetPhotoScale(photo->ImagePixelPerMilli); // for the dimension lines' labels
    if (m_canvas->GetViewMode() == CVmEditCtrl::ViewRealSize)
        m_canvas->ShowRealSize(photo->ImagePixelPerMilli, m_canvas->GetRealSizeMultiple());
    m_strip->SetMarked(index, true);
    m_strip->update();
    RecordPhotoEdit(QString::fromUtf8(kStepMeasure));
    return true;
}

void CMainDlg::SetHeader(const CItemInfo &header)
{
    const CItemInfo before = m_product.header;
    m_product.header = header;
    const auto restore = [this](const CItemInfo &value) {
        CItemInfo restored(value);
        // The value is merged with the header in place at restore time through
        // KeepServiceFieldsOf, not assigned whole.
        restored.KeepServiceFieldsOf(m_product.header);
        m_product.header = restored;
        update();
        return true;
    };
    NoteEdit(std::make_unique<CEditStep>(
        QString::fromUtf8(kStepHeader), [restore, before] { return restore(before); },
        [restore, header] { return restore(header); }, qint64(2 * sizeof(CItemInfo))));
}

void CMainDlg::SetColour(int brightness, int contrast)
{
    // Ignored without a photo, so the popups' signals do nothing once no photo is loaded.
    if (!m_canvas->HasImage())
        return;
    m_canvas->SetColour(brightness, contrast);
}

void CMainDlg::PreviewColour(int brightness, int contrast)
{
    if (m_canvas->HasImage())
        m_canvas->PreviewColour(brightness, contrast);
}

void CMainDlg::OnColourCancelled(int brightness, int contrast)
{
    // Back where it opened: when only this popup's colour steps came since, they are forgotten
    // (the history and the modified flag are as they were); otherwise the return is a step.
    const int opened = m_historyWhenColourOpened;
    // Example: opened at position 5, two colour steps later at 7; steps 5 and 6 are both
    // EditColour, so the colour is reset unrecorded and the history cut back to 5. After an undo
    // past 5 or a photo switch, the return is an ordinary step.
    bool onlyColour = m_history.Position() >= opened
        && m_product.currentPhoto == m_photoWhenColourOpened && m_canvas->HasImage();
    for (int i = opened; onlyColour && i < m_history.Position(); ++i)
        onlyColour = m_history.StepAt(i).Kind() == CVmEditCtrl::EditColour;
    if (!onlyColour) {
        SetColour(brightness, contrast);
        return;
    }
    {
        const QScopedValueRollback<bool> replaying(m_replaying, true);
        SetColour(brightness, contrast);
    }
    // Cuts without taking back: the colour was already reset above, and the clean position
    // survives if still reachable.
    m_history.DiscardAbove(opened);
    m_photoState = CurrentPhotoState();
    // Called directly, as DiscardAbove emits changed only when it dropped something.
    OnHistoryChanged();
}

void CMainDlg::ToggleColourPopup()
{
    if (m_colourPopup && m_colourPopup->isVisible()) {
        m_colourPopup->hide();
        return;
    }
    if (!m_colourPopup) {
        // Only the first creation needs a photo.
        if (!m_canvas->HasImage())
            return;
        m_colourPopup = new CEffectDlg(this);
        connect(m_colourPopup, &CEffectDlg::colourPreview, this, &CMainDlg::PreviewColour);
        connect(m_colourPopup, &CEffectDlg::colourChanged, this, &CMainDlg::SetColour);
        connect(m_colourPopup, &CEffectDlg::applied, this,
                [this] { SheetResult(ResultHideColour, 1); });
        connect(m_colourPopup, &CEffectDlg::cancelled, this, &CMainDlg::OnColourCancelled);
    }
    // Where the history and photo stood, for OnColourCancelled.
    m_historyWhenColourOpened = m_history.Position();
    m_photoWhenColourOpened = m_product.currentPhoto;
    m_colourPopup->SetValues(m_canvas->GetBrightness(), m_canvas->GetContrast());
    m_colourPopup->RememberOpeningValues();
    m_colourPopup->EnsureInitialised();
    QRect frame = m_colourPopup->geometry();
    // Centred on the window.
    frame.moveCenter(mapToGlobal(rect().center()));
    m_colourPopup->move(frame.topLeft());
    m_colourPopup->show();
    m_colourPopup->raise();
}

// ---- children's notifications ----

void CMainDlg::OnSelectionChanged()
{
    // Queued: the object the signal named may be gone; the canvas knows what is selected now.
    emit selectionShown(m_canvas->GetSelection());
}

void CMainDlg::OnCropFinished(bool applied, const QRect &cropRect)
{
    Q_UNUSED(cropRect); // the measuring line moved with the crop's edit
    const int index = m_product.currentPhoto;
    if (applied && index >= 0 && m_canvas->GetImagePath() == m_product.PhotoAt(index)->workingPath)
        m_strip->ReplaceImage(index, m_canvas->GetWorkingImage());
    if (m_canvas->HasImage())
        m_canvas->SetTool(CVmEditCtrl::ToolSelect);
    UpdateViewButtons();
}

void CMainDlg::OnZoomSlider(int)
{
    if (m_canvas->HasImage())
        m_canvas->SetZoom(m_zoomSlider->GetZoom());
    // Only the percent text is repainted.
    update(PercentRect);
}

void CMainDlg::OnViewChanged()
{
    // Not while the user drags, so the thumb stays under the mouse.
    if (!m_zoomSlider->IsDragging())
        m_zoomSlider->SetZoom(m_canvas->GetZoom());
    UpdateViewButtons();
    update(PercentRect);
}

// ---- sheets ----

bool CMainDlg::ToggleSheet(SheetKind kind)
{
    // The same kind again closes it and returns false; another kind replaces the open one. A null
    // sheet leaves the work area shown.
    const SheetKind open = m_sheet ? m_sheetKind : SheetNone;
    CloseSheet();
    if (open == kind)
        return false;
    CVmSheetDlg *sheet
        = m_seams.createSheet ? m_seams.createSheet(kind, *this) : CMainSheets::Create(kind, *this);
    if (!sheet)
        return false;
    // Reparented as a plain child widget, so it lies inside the window.
    sheet->setParent(this, Qt::Widget);
    m_sheet = sheet;
    m_sheetKind = kind;
    // A sheet that deletes itself still gives the work area back.
    connect(sheet, &QObject::destroyed, this, [this] {
        // Runs only for a sheet that ended itself: CloseSheet disconnects first and restores the
        // work area on its own.
        if (!m_sheet && m_sheetKind != SheetNone) {
            m_sheetKind = SheetNone;
            SetWorkControlsVisible(true);
        }
    });
    SetWorkControlsVisible(false);
    sheet->setGeometry(SheetArea(size()));
    sheet->show();
    return true;
}

void CMainDlg::CloseSheet()
{
    if (!m_sheet) {
        m_sheetKind = SheetNone;
        return;
    }
    CVmSheetDlg *sheet = m_sheet;
    // Cleared before hide, so whatever the hide sets off sees no sheet open.
    m_sheet = nullptr;
    m_sheetKind = SheetNone;
    sheet->hide();
    sheet->disconnect(this); // its later destruction is no news to the window
    // Not deleted here: a sheet may end itself from one of its own handlers.
    sheet->deleteLater();
    SetWorkControlsVisible(true);
}

void CMainDlg::SheetResult(int code, int value)
{
    switch (code) {
    case ResultMeasureClosed:
    case ResultCalibrationClosed:
    case ResultImageOrderClosed:
    case ResultCloseSheet:
        // The sheets apply what they produced through the edits above before they end.
        Q_UNUSED(value);
        CloseSheet();
        if (code == ResultMeasureClosed || code == ResultCalibrationClosed)
            m_strip->update();
        break;
    case ResultHideColour:
        if (m_colourPopup)
            m_colourPopup->hide();
        break;
    case ResultHidePropertyPanel:
    case ResultCloseComment:
        if (code == ResultHidePropertyPanel && m_properties)
            m_properties->hide();
        if (code == ResultCloseComment && m_commentPanel)
            m_commentPanel->hide();
        // Passed on for listeners.
        emit popupCloseRequested(code);
        break;
    default:
        break;
    }
}

void CMainDlg::SetCalibration(const ScreenCalibration &calibration)
{
    m_calibration = calibration;
    // A calibration is made on the monitor this window is on.
    if (const QScreen *screen = this->screen(); screen && IsCalibrated(calibration)) {
        m_calibration.ScreenName = screen->name();
        m_calibration.ScreenPixels = ScreenDevicePixels(screen);
    }
    // The host stores the calibration together with its screen.
    if (m_seams.saveCalibration)
        m_seams.saveCalibration(m_calibration);
    m_canvas->SetScreenCalibration(calibration.PixelPerMilliX, calibration.PixelPerMilliY);
    // Real size cannot be shown uncalibrated, so fit replaces it.
    if (!IsCalibrated(calibration) && m_canvas->GetViewMode() == CVmEditCtrl::ViewRealSize)
        m_canvas->ShowFit();
    UpdateViewButtons();
}

// ---- window ----

bool CMainDlg::AskYesNo(const QString &question)
{
    // A host question handler, when set, answers instead of the message box.
    if (m_seams.askYesNo)
        return m_seams.askYesNo(this, question);
    return QMessageBox::question(this, QStringLiteral("VmEditor"), question,
                                 QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void CMainDlg::ShowMessage(const QString &text)
{
    // A host message handler, when set, is used instead of the box.
    if (m_seams.showMessage) {
        m_seams.showMessage(this, text);
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("VmEditor"), text, QMessageBox::Ok,
                    this);
    // A message may carry an address or a file name the user wants to copy.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

// Also logged at info level; LayoutChildren after adjustSize places the label by its new height,
// and the timer hides it StatusLineMs later.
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
    // Empty once the timer has hidden the line.
    return m_statusLine->isVisibleTo(this) ? m_statusLine->text() : QString();
}

void CMainDlg::closeEvent(QCloseEvent *event)
{
    if (m_importing) {
        event->ignore();
        return;
    }
    // Closing is the one way out that would lose a modified product without a word.
    if (!ConfirmDiscard()) {
        event->ignore();
        return;
    }
    event->accept();
    // done cleans up whatever way the closing began.
    done(1);
}

void CMainDlg::done(int result)
{
    // Only once: done may come from closing, logging out or the host, and m_cleanedUp stops a
    // second run.
    if (!m_cleanedUp) {
        m_cleanedUp = true;
        CloseSheet();
        if (m_colourPopup)
            m_colourPopup->hide();
        m_canvas->Clear();
        // Undo ends with the window: the versions it kept and every photograph go too.
        ForgetHistory();
        CWorkingFolders::EmptyWorkingFolders(m_session.tempFolder, m_session.downFolder);
    }
    QDialog::done(result);
}

void CMainDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // swallowed: Escape never closes the editor
        return;
    }
    // Under a sheet or an import the keys get the dialog's default handling.
    if (m_sheet || m_importing) {
        QDialog::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Delete:
        m_canvas->DeleteSelection();
        event->accept();
        return;
    case Qt::Key_PageUp:
        // Page Up and Page Down step through the photos, doing nothing at either end.
        if (m_product.currentPhoto > 0)
            SelectPhoto(m_product.currentPhoto - 1);
        event->accept();
        return;
    case Qt::Key_PageDown:
        if (m_product.currentPhoto + 1 < m_product.Count())
            SelectPhoto(m_product.currentPhoto + 1);
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CMainDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The grip does nothing while maximised.
    const bool grip = GripRect(size()).contains(at) && !isMaximized();
    if (!grip && !IsCaptionPoint(at))
        return;
    // The window system moves and resizes when it can (Wayland allows nothing else); where it
    // cannot (the offscreen platform), the window follows the mouse itself.
    QWindow *window = windowHandle();
    if (grip) {
        if (window && window->startSystemResize(Qt::BottomEdge | Qt::RightEdge))
            return;
        m_drag = Drag::Resize;
    } else {
        if (window && window->startSystemMove())
            return;
        m_drag = Drag::Move;
    }
    // Saved for the manual fallback in mouseMoveEvent.
    m_dragOrigin = event->globalPosition().toPoint();
    m_dragStartGeometry = geometry();
}

void CMainDlg::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    setCursor(GripRect(size()).contains(at) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
    if (m_drag == Drag::None)
        return;
    // Example: pressed at (100,100), now at (130,90): a move puts the window 30 right and 10 up; a
    // resize adds 30 to the width and takes 10 from the height, never going below the minimum
    // size.
    const QPoint delta = event->globalPosition().toPoint() - m_dragOrigin;
    if (m_drag == Drag::Move) {
        move(m_dragStartGeometry.topLeft() + delta);
    } else {
        const QSize wanted
            = (m_dragStartGeometry.size() + QSize(delta.x(), delta.y())).expandedTo(minimumSize());
        resize(wanted);
    }
}

void CMainDlg::mouseReleaseEvent(QMouseEvent *)
{
    // Ends any manual move or resize.
    m_drag = Drag::None;
}

QStringList CMainDlg::ImageFilesIn(const QList<QUrl> &urls)
{
    QStringList files;
    // Only local files whose names pass IsImageFileName; everything else in the drag is ignored.
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && IsImageFileName(url.toLocalFile()))
            files.append(url.toLocalFile());
    }
    return files;
}

void CMainDlg::dragEnterEvent(QDragEnterEvent *event)
{
    // The drop is offered only outside sheets and imports, and only when at least one file
    // qualifies.
    if (!m_sheet && !m_importing && event->mimeData()->hasUrls()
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
