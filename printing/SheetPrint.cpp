/*
 * Runs the print sheet. It builds the header controls and previews the chosen photograph on paper
 * exactly as printing would place it, and on Print it turns the product's photographs into a job.
 * ReadPrinterMetrics builds a QPrinter through MakePrinter and caches its page in m_geometry.
 * MakePrinter applies the layout kept per printer in m_layouts and the orientation list. The
 * preview methods place the full-size photograph through Sheets into m_geometry and map printer
 * pixels onto sheet rectangles in the widget. OnPrint plans the pages, decodes each photograph
 * once and asks about photographs that would be cut. It then draws everything into a temporary PDF
 * through PrintJob, and either hands that file to the printer queue or renames it over the chosen
 * PDF file. The four dialog callbacks are assigned in the constructor and only called through
 * their members, so each can be replaced.
 */
#include "SheetPrint.h"

#include "CupsJob.h"
#include "ImageFiles.h"
#include "PrintJob.h"
#include "PrintLog.h"
#include "PrinterComboBox.h"
#include "Product.h"
#include "Skin.h"
#include "UbImgButton.h"
#include "WindowPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sys/stat.h>

const char *const CSheetPrint::kCopiesMessage = "프린트 할 매수를 선택하세요.";
const char *const CSheetPrint::kMetricsFailed = "DC 생성오류";
const char *const CSheetPrint::kNotLoadedMessage = "다음 이미지를 불러오지 못해 인쇄하지 않습니다.";
const char *const CSheetPrint::kBarsText = "검증 눈금 인쇄";
const char *const CSheetPrint::kCorrectionTitle = "보정값 입력";
const char *const CSheetPrint::kCorrectionRefused
    = "측정한 길이가 90 mm에서 110 mm 사이가 아니어서 보정값을 저장하지 않았습니다.";
const char *const CSheetPrint::kTilesText = "여러 장에 나눠 인쇄";
const char *const CSheetPrint::kTooLargeQuestion
    = "다음 이미지는 실제 크기가 인쇄 영역보다 큽니다. 여러 장에 나눠 인쇄할까요, 가장자리를 "
      "잘라 인쇄할까요, 용지에 맞춰 인쇄할까요?";
const char *const CSheetPrint::kTileChoice = "나눠 인쇄";
const char *const CSheetPrint::kClipChoice = "잘라 인쇄";
const char *const CSheetPrint::kFitChoice = "맞춰 인쇄";
const char *const CSheetPrint::kOverlapText = "겹침 %1 mm";

namespace {

constexpr int kMainLeftInset = 7; // the main window's left inset, which the sheet sits inside
const QColor kBackground(0x60, 0x60, 0x60);
// Label bitmaps (printer, copies, range, orientation, method) and their places in the header.
constexpr int kLabelIds[] = {289, 288, 290, 287, 291};
// These are left edges in main-window coordinates; Draw subtracts kMainLeftInset from them. Draw
// indexes this array in step with m_labels, which is loaded from kLabelIds, so the two arrays keep
// the same length and order.
constexpr int kLabelLefts[] = {24, 337, 471, 639, 775};
constexpr int kLabelTop = 3;
// Every header control shares this top and height, and the second row of controls reuses the
// height.
constexpr int kControlTop = 8;
constexpr int kControlHeight = 22;
// Print and Close sit right-aligned in the band between the header and the preview.
constexpr int kEndButtonTop = 40;
constexpr int kEndButtonGap = 5;
// The preview keeps a reduced copy: a screen never shows more of a photograph than this.
constexpr int kPreviewMaxSide = 2048;
// These are indices into the mode, range and orientation lists built in OnInitDialog, so they
// follow the order of the texts given there.
constexpr int kRealSizeEntry = 0;
constexpr int kAllPhotosEntry = 1;
constexpr int kLandscapeEntry = 1;
// Beside the tiling check box: across, down and in all.
constexpr const char *kSheetCountText = "%1 × %2 = %3장";

// Decoding every photograph of a product takes a while; the cursor says so.
class WaitCursor
{
public:
    // Qt keeps override cursors on a stack, so the nested or successive WaitCursors in OnPrint
    // each undo exactly their own cursor. Copying is deleted so that one construction is matched
    // by one restore.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Each literal is taken as UTF-8, so the Korean entry texts come out intact.
QStringList Texts(std::initializer_list<const char *> entries)
{
    QStringList texts;
    for (const char *entry : entries)
        texts.append(QString::fromUtf8(entry));
    return texts;
}

// The job options of a document sent to a printer. Real size means one millimetre of the
// photograph on one millimetre of paper: a queue that shrinks pages to its printable area would
// undo it. The pages already have the paper's shape, so no orientation is asked for (a queue
// would turn them twice).
QStringList JobOptions(const QPrinter &printer, int copies)
{
    QStringList options {QStringLiteral("print-scaling"), QStringLiteral("none"),
                         QStringLiteral("fit-to-page"), QStringLiteral("false")};
    // The media option is named by the page size's key; an empty key adds no media option and
    // leaves the queue's default in place.
    const QString media = printer.pageLayout().pageSize().key();
    if (!media.isEmpty())
        options << QStringLiteral("media") << media;
    // A single copy adds no copies option. When the program repeats the pages itself, OnPrint
    // passes 1, so the queue does not multiply them again.
    if (copies > 1)
        options << QStringLiteral("copies") << QString::number(copies) << QStringLiteral("collate")
                << QStringLiteral("true");
    return options;
}

} // namespace

CSheetPrint::CSheetPrint(const CProduct &product, QWidget *parent)
    : CVmSheetDlg(parent)
    , m_product(product)
{
    setObjectName(QStringLiteral("printSheet"));
    CSkin::InstallFontSubstitutions();
    LoadBitmapResource(m_headerTile, kHeaderTile);
    for (int id : kLabelIds) {
        QImage label;
        LoadBitmapResource(label, id);
        m_labels.append(label);
    }
    // The three choices are all AcceptRole buttons, so they are told apart by the button clicked.
    // Cancel, or closing the box, matches none of them and reads as Cancel.
    askLargePhoto = [](QWidget *panel, const QString &question) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("VmEditor"), question,
                        QMessageBox::Cancel, panel);
        const QAbstractButton *tile
            = box.addButton(QString::fromUtf8(kTileChoice), QMessageBox::AcceptRole);
        const QAbstractButton *clip
            = box.addButton(QString::fromUtf8(kClipChoice), QMessageBox::AcceptRole);
        const QAbstractButton *fit
            = box.addButton(QString::fromUtf8(kFitChoice), QMessageBox::AcceptRole);
        box.exec();
        const QAbstractButton *chosen = box.clickedButton();
        return chosen == tile ? LargePhotoChoice::Tile
            : chosen == clip  ? LargePhotoChoice::Clip
            : chosen == fit   ? LargePhotoChoice::Fit
                              : LargePhotoChoice::Cancel;
    };
    // An empty file name means the dialog was cancelled; OnPrint then stops before writing
    // anything.
    choosePdfFile = [](QWidget *panel) {
        return QFileDialog::getSaveFileName(panel, QString(), QString(),
                                            QStringLiteral("PDF (*.pdf)"));
    };
    // Changes the given printer's page layout in place. Only an accepted dialog returns true, and
    // OnProperties needs that before it keeps the layout.
    runPageSetup = [](QWidget *panel, QPrinter &printer) {
        QPageSetupDialog dialog(&printer, panel);
        return dialog.exec() == QDialog::Accepted;
    };
    // Fills acrossMm and downMm only when the dialog is accepted. Each spin box limits entry to
    // kBarMm times kMinFactor ... kMaxFactor, which is 90 to 110 mm, and starts at 100 mm.
    askMeasuredBars = [](QWidget *panel, double &acrossMm, double &downMm) {
        QDialog dialog(panel);
        dialog.setWindowTitle(QString::fromUtf8(kCorrectionTitle));
        auto *form = new QFormLayout(&dialog);
        const auto length = [&dialog] {
            auto *box = new QDoubleSpinBox(&dialog);
            box->setRange(PrinterCorrection::kBarMm * PrinterCorrection::kMinFactor,
                          PrinterCorrection::kBarMm * PrinterCorrection::kMaxFactor);
            box->setDecimals(1);
            box->setSingleStep(0.1);
            box->setSuffix(QStringLiteral(" mm"));
            box->setValue(PrinterCorrection::kBarMm);
            return box;
        };
        QDoubleSpinBox *across = length();
        QDoubleSpinBox *down = length();
        // The bars' own labels: (X) runs along the paper's short edge, (Y) along its long edge.
        form->addRow(QString::fromUtf8("100 mm (X) 막대"), across);
        form->addRow(QString::fromUtf8("100 mm (Y) 막대"), down);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        form->addRow(buttons);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        acrossMm = across->value();
        downMm = down->value();
        return true;
    };
    EnsureInitialised();
}

CSheetPrint::~CSheetPrint() = default;

// The object name follows the same "list<id>" pattern as the printer list. The first entry is
// selected, so each list starts at the entry its constants number 0.
QComboBox *CSheetPrint::MakeList(int id, int x, int width, const QStringList &entries)
{
    auto *list = new QComboBox(this);
    list->setObjectName(QStringLiteral("list%1").arg(id));
    list->addItems(entries);
    list->setCurrentIndex(0);
    list->setGeometry(x, kControlTop, width, kControlHeight);
    return list;
}

bool CSheetPrint::OnInitDialog()
{
    QFont font(QString::fromUtf8("굴림"));
    // Converts a 9 point font to pixels at the screen's logical dpi, rounding to nearest through
    // the added 36. At 96 dpi this is (864 + 36) / 72 = 12 pixels. The max keeps the size at least
    // 1 for a zero or tiny dpi.
    font.setPixelSize(std::max(1, (9 * logicalDpiY() + 36) / 72));
    setFont(font);

    m_printers = new CPrinterComboBox(this);
    m_printers->setObjectName(QStringLiteral("list%1").arg(kPrinterListId));
    m_printers->setGeometry(61, kControlTop, 180, kControlHeight);
    CUbImgButton *properties = MakeButton(kPropertiesId, 286, 245, kControlTop - 1);
    m_copies = new QLineEdit(QStringLiteral("1"), this);
    m_copies->setObjectName(QStringLiteral("edit%1").arg(kCopiesId));
    m_copies->setGeometry(373, kControlTop, 50, kControlHeight);
    m_range = MakeList(kRangeId, 521, 105, Texts({"현재이미지", "전체이미지"}));
    m_orientation = MakeList(kOrientationId, 689, 75, Texts({"세로", "가로"}));
    m_mode = MakeList(kModeId, 825, 95, Texts({"Varimet", "화면맞춤"}));
    m_bars = new QCheckBox(QString::fromUtf8(kBarsText), this);
    m_bars->setObjectName(QStringLiteral("check%1").arg(kBarsId));
    m_bars->setGeometry(kPreviewInset, kEndButtonTop, 110, kControlHeight);
    m_bars->setStyleSheet(QStringLiteral("color: white"));
    m_correction = new QPushButton(QString::fromUtf8(kCorrectionTitle), this);
    m_correction->setObjectName(QStringLiteral("button%1").arg(kCorrectionId));
    m_correction->setGeometry(kPreviewInset + 115, kEndButtonTop, 90, kControlHeight);
    m_correction->setFocusPolicy(Qt::NoFocus);
    m_tiles = new QCheckBox(QString::fromUtf8(kTilesText), this);
    m_tiles->setObjectName(QStringLiteral("check%1").arg(kTilesId));
    m_tiles->setGeometry(kPreviewInset + 220, kEndButtonTop, 150, kControlHeight);
    m_tiles->setStyleSheet(QStringLiteral("color: white"));
    m_overlap = new QDoubleSpinBox(this);
    m_overlap->setObjectName(QStringLiteral("edit%1").arg(kOverlapId));
    m_overlap->setRange(0, kMaxOverlapMm);
    m_overlap->setDecimals(0);
    m_overlap->setValue(PrintLayout::kDefaultOverlapMm);
    // "겹침 10 mm": the text around the number comes from one translatable string.
    const QStringList overlapText = QString::fromUtf8(kOverlapText).split(QStringLiteral("%1"));
    // value returns an empty string for a missing part, so a text without "%1" leaves the box
    // showing the bare number.
    m_overlap->setPrefix(overlapText.value(0));
    m_overlap->setSuffix(overlapText.value(1));
    m_overlap->setGeometry(kPreviewInset + 375, kEndButtonTop, 100, kControlHeight);
    m_overlap->setEnabled(false); // until tiling is ticked
    // Print and Close are placed at x 0 here; Layout moves them to the right edge once the sheet's
    // width is known.
    CUbImgButton *print = MakeButton(kPrintId, 285, 0, kEndButtonTop);
    CUbImgButton *close = MakeButton(kCloseId, 284, 0, kEndButtonTop);

    connect(properties, &QAbstractButton::clicked, this, &CSheetPrint::OnProperties);
    connect(print, &QAbstractButton::clicked, this, &CSheetPrint::OnPrint);
    connect(close, &QAbstractButton::clicked, this, &CSheetPrint::OnClose);
    // A new orientation changes the page, so the metrics are read again. The mode, bars, tiles and
    // overlap only change what is drawn, so a repaint is enough for them.
    connect(m_orientation, &QComboBox::currentIndexChanged, this, [this] { ReadPrinterMetrics(); });
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this] { update(); });
    connect(m_bars, &QCheckBox::toggled, this, [this] { update(); });
    connect(m_tiles, &QCheckBox::toggled, this, [this](bool tiled) {
        m_overlap->setEnabled(tiled);
        update();
    });
    connect(m_overlap, &QDoubleSpinBox::valueChanged, this, [this] { update(); });
    connect(m_correction, &QPushButton::clicked, this, &CSheetPrint::OnCorrection);

    // The preview is loaded before the printer list is filled. The single currentIndexChanged that
    // FillPrinters emits then reads the metrics with the photograph already in place.
    LoadPreviewImage(m_product.currentPhoto);
    // Filling selects the default printer, which reads its metrics.
    connect(m_printers, &QComboBox::currentIndexChanged, this, [this] { ReadPrinterMetrics(); });
    m_printers->FillPrinters();
    return true;
}

CUbImgButton *CSheetPrint::Button(int id) const
{
    // A linear search over the sheet's buttons; it returns null when no button has this id.
    for (CUbImgButton *button : Buttons()) {
        if (button->ControlId() == id)
            return button;
    }
    return nullptr;
}

void CSheetPrint::Layout()
{
    CUbImgButton *print = Button(kPrintId);
    CUbImgButton *close = Button(kCloseId);
    // With either button missing both stay where they are, but the repaint still happens because
    // the preview's sheets depend on the sheet's size.
    if (print && close) {
        close->move(width() - kPreviewInset - close->width(), kEndButtonTop);
        print->move(close->x() - kEndButtonGap - print->width(), kEndButtonTop);
    }
    update();
}

bool CSheetPrint::LoadPreviewImage(int index)
{
    // An index outside the product leaves the current preview untouched and returns false.
    if (index < 0 || index >= m_product.Count())
        return false;
    const QImage photo = LoadImageCopy(m_product.PhotoAt(index)->workingPath);
    if (photo.isNull())
        qCWarning(lcPrinting) << "cannot load" << m_product.PhotoAt(index)->workingPath
                              << "for the preview";
    // A photograph that cannot be loaded still becomes the preview, with an empty size and image.
    // Place then yields an invalid placement, and DrawPreview shows blank paper.
    m_previewIndex = index;
    m_previewPixels = photo.isNull() ? QSize() : photo.size();
    // Only the displayed copy is reduced. m_previewPixels keeps the full size, so the placement
    // uses the photograph's real dimensions and scale, and drawing stretches the smaller copy over
    // the target.
    m_preview = photo.width() > kPreviewMaxSide || photo.height() > kPreviewMaxSide
        ? ScaleImageToFit(photo, kPreviewMaxSide, kPreviewMaxSide)
        : photo;
    update();
    return true;
}

QString CSheetPrint::SelectedKey() const
{
    // The PDF file's choices are kept under the empty name, which no printer has.
    return m_printers->SelectedPrinter();
}

PrinterCorrection CSheetPrint::SelectedCorrection() const
{
    // For the PDF entry the name is empty, which Load answers with 1, 1.
    return PrinterCorrection::Load(m_printers->SelectedPrinter());
}

QPageLayout::Orientation CSheetPrint::ChosenOrientation() const
{
    return m_orientation->currentIndex() == kLandscapeEntry ? QPageLayout::Landscape
                                                            : QPageLayout::Portrait;
}

bool CSheetPrint::RealSizeWanted() const
{
    return m_mode->currentIndex() == kRealSizeEntry;
}

double CSheetPrint::PhotoScale(int index) const
{
    // Returns 0 for an index outside the product or for a photograph that is not measured.
    // PrintLayout reads 0 as no usable scale, so such a photograph is fitted even when real size
    // is chosen.
    if (index < 0 || index >= m_product.Count())
        return 0;
    const CImgFile *photo = m_product.PhotoAt(index);
    return CProduct::IsMeasured(*photo) ? photo->ImagePixelPerMilli : 0;
}

QString CSheetPrint::PhotoName(int index) const
{
    const CImgFile *photo = m_product.PhotoAt(index);
    QString name = photo->fileName;
    if (name.isEmpty())
        name = QFileInfo(photo->sourcePath.isEmpty() ? photo->workingPath : photo->sourcePath)
                   .fileName();
    // Numbers the photograph from 1 for the user, so index 2 named "a.jpg" shows as "3. a.jpg".
    // Without a stored file name, the file name of the source path is used, or of the working path
    // when there is no source.
    return QStringLiteral("%1. %2").arg(index + 1).arg(name);
}

std::unique_ptr<QPrinter> CSheetPrint::MakePrinter() const
{
    // Returns null when no entry is selected, or when the named printer is unknown to the system
    // or unusable. Each of these cases is logged.
    const int index = m_printers->currentIndex();
    if (index < 0)
        return nullptr;
    std::unique_ptr<QPrinter> printer;
    if (m_printers->IsPdfEntry(index)) {
        // HighResolution gives the device its full resolution, which is what the printer pixels of
        // PrintLayout are measured in.
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        // A PDF file has no edge a printer cannot reach.
        printer->setPageMargins(QMarginsF(), QPageLayout::Millimeter);
    } else {
        const QPrinterInfo info = QPrinterInfo::printerInfo(m_printers->SelectedPrinter());
        if (info.isNull()) {
            qCWarning(lcPrinting) << "no printer called" << m_printers->SelectedPrinter();
            return nullptr;
        }
        printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        if (!printer->isValid()) {
            qCWarning(lcPrinting) << "printer" << info.printerName() << "cannot be used";
            return nullptr;
        }
    }
    // A layout chosen earlier in page setup for the same entry replaces the default. The
    // orientation list is applied after it, so the list wins over the kept layout's orientation.
    const auto kept = m_layouts.find(SelectedKey());
    if (kept != m_layouts.end())
        printer->setPageLayout(kept->second);
    printer->setPageOrientation(ChosenOrientation());
    return printer;
}

void CSheetPrint::ReadPrinterMetrics()
{
    // The geometry is cleared first, so a failure leaves an empty geometry and blank paper in the
    // preview rather than the previous printer's page.
    m_geometry = PrintPageGeometry();
    // The PDF file is exact: nothing to measure there.
    m_correction->setEnabled(!m_printers->SelectedPrinter().isEmpty());
    if (m_printers->currentIndex() < 0) {
        update();
        return;
    }
    const std::unique_ptr<QPrinter> printer = MakePrinter();
    // update only schedules a paint, so the paint that follows sees the geometry assigned below.
    update();
    if (!printer) {
        Message(kMetricsFailed);
        return;
    }
    m_geometry = PrintJob::GeometryOf(*printer, SelectedCorrection());
}

void CSheetPrint::Message(const char *text, const QStringList &names)
{
    // Each name follows the text on a line of its own.
    QString message = QString::fromUtf8(text);
    if (!names.isEmpty())
        message += QLatin1Char('\n') + names.join(QLatin1Char('\n'));
    CWindowPrompts(this).Tell(message);
}

void CSheetPrint::OnProperties()
{
    // Page setup runs on a fresh printer object built the same way as for printing, so it starts
    // from the kept layout and the listed orientation.
    if (m_printers->currentIndex() < 0)
        return;
    const std::unique_ptr<QPrinter> printer = MakePrinter();
    if (!printer) {
        Message(kMetricsFailed);
        return;
    }
    if (!runPageSetup || !runPageSetup(this, *printer))
        return;
    const QPageLayout chosen = printer->pageLayout();
    // The layout is kept per entry, and MakePrinter reuses it for later jobs and metrics on the
    // same printer.
    m_layouts[SelectedKey()] = chosen;
    {
        // The list is moved to match the chosen orientation with its signal blocked, because
        // ReadPrinterMetrics is called once below anyway.
        const QSignalBlocker quiet(m_orientation);
        m_orientation->setCurrentIndex(chosen.orientation() == QPageLayout::Landscape ? 1 : 0);
    }
    ReadPrinterMetrics();
}

void CSheetPrint::OnCorrection()
{
    const QString printer = m_printers->SelectedPrinter();
    // Only a real printer can be corrected; the PDF entry gives an empty name and nothing happens.
    if (printer.isEmpty() || !askMeasuredBars)
        return;
    double across = PrinterCorrection::kBarMm;
    double down = PrinterCorrection::kBarMm;
    if (!askMeasuredBars(this, across, down))
        return;
    // The bars measured were printed with the factors of their own job, whatever was stored
    // since (a length typed again for the same printout must not compound).
    const PrinterCorrection used = PrinterCorrection::LoadBarsPrintedWith(printer);
    const PrinterCorrection corrected = PrinterCorrection::FromMeasuredBars(used, across, down);
    // The new factors are refused when they fall outside kMinFactor ... kMaxFactor; nothing is
    // stored then.
    if (!corrected.IsValid()) {
        Message(kCorrectionRefused);
        return;
    }
    // Bars printed before their factors were recorded: the factors they were printed with are
    // recorded now, so typing their lengths again builds on the same ones.
    if (!PrinterCorrection::SaveBarsPrintedWith(printer, used))
        qCWarning(lcPrinting) << "the bars' factors of" << printer << "could not be stored";
    if (!PrinterCorrection::Save(printer, corrected))
        qCWarning(lcPrinting) << "the correction of" << printer << "could not be stored";
    // Reads the metrics again, so the preview and later jobs use the new factors.
    ReadPrinterMetrics();
}

void CSheetPrint::OnClose()
{
    // Closing without printing reports false to whoever shows the sheet.
    emit closed(false);
}

void CSheetPrint::OnPrint()
{
    // The preview photograph is not asked for: the job's photographs are each tried below, and
    // one that cannot be loaded (the current one too) is named to the user.
    const int copies = PrintLayout::ParseCopies(m_copies->text());
    // ParseCopies gives 0 both for text that is no whole number and for counts outside 1 ... 999.
    if (copies == 0) {
        Message(kCopiesMessage);
        return;
    }
    const int selected = m_printers->currentIndex();
    if (selected < 0)
        return;
    const bool intoPdf = m_printers->IsPdfEntry(selected);
    const std::unique_ptr<QPrinter> printer = MakePrinter();
    if (!printer) {
        Message(PrintJob::kPrepareFailed);
        return;
    }
    // The optional hook sees the printer before anything is planned or decoded.
    if (beforePrint)
        beforePrint(*printer);

    std::vector<double> scales;
    scales.reserve(size_t(m_product.Count()));
    for (int i = 0; i < m_product.Count(); ++i)
        scales.push_back(PhotoScale(i));
    // A PDF file holds every copy as pages of its own.
    const bool printerMakesCopies = !intoPdf && printer->supportsMultipleCopies();
    // A worked case: three photographs, all chosen, and 2 copies on a printer that cannot make
    // copies give six pages, photographs 0, 1, 2, 0, 1, 2, with printerCopies 1. A printer that
    // can make copies gets three pages and printerCopies 2.
    PrintPlan plan = PrintLayout::PlanPages(scales, m_range->currentIndex() == kAllPhotosEntry,
                                            m_product.currentPhoto, RealSizeWanted(), copies,
                                            printerMakesCopies);
    // The plan is empty when only the current photograph is chosen and it is not one of the
    // product's.
    if (plan.pages.empty())
        return;

    // Every photograph is decoded once, before anything is sent, so the user hears about the
    // ones that cannot be printed, or would be cut, while nothing is on paper yet; the job then
    // draws these same images.
    auto busy = std::make_unique<WaitCursor>();
    // The PDF file is drawn without correction, matching the 1, 1 its entry shows in the preview.
    const PrinterCorrection correction = intoPdf ? PrinterCorrection() : SelectedCorrection();
    const PrintPageGeometry geometry = PrintJob::GeometryOf(*printer, correction);
    // Keyed by photograph index, so a photograph repeated over copies is decoded once. A failed
    // decode is stored as a null image, so it is neither retried nor named twice.
    std::map<int, QImage> decoded;
    QStringList notLoaded;
    std::map<int, bool> tooLarge;
    QStringList tooLargeNames;
    for (const PlannedPage &page : plan.pages) {
        if (decoded.count(page.photoIndex))
            continue;
        const QImage photo = LoadImageCopy(m_product.PhotoAt(page.photoIndex)->workingPath);
        decoded[page.photoIndex] = photo;
        if (photo.isNull()) {
            notLoaded.append(PhotoName(page.photoIndex));
            continue;
        }
        // Tiled, only a photograph beyond the sheet limit is still cut.
        const PrintPlacement placement
            = Sheets(geometry, photo.size(), PhotoScale(page.photoIndex), page.realSize).front();
        // The photograph is non-null here, so an invalid placement comes from the page itself.
        // Every photograph shares that page, so the whole job stops.
        if (!placement.valid) {
            // The wait cursor is dropped before any message so the user does not see it while
            // answering.
            busy.reset();
            Message(PrintJob::kDibFailed);
            return;
        }
        if (placement.clipped) {
            tooLarge[page.photoIndex] = true;
            tooLargeNames.append(PhotoName(page.photoIndex));
        }
    }
    busy.reset();
    // Photographs that could not be loaded are named, but the job goes on with the rest.
    if (!notLoaded.isEmpty()) {
        qCWarning(lcPrinting) << "not printed:" << notLoaded;
        Message(kNotLoadedMessage, notLoaded);
    }
    // When nothing is too large, or no question callback is set, every page keeps its mode and an
    // oversized photograph prints cut.
    LargePhotoChoice large = LargePhotoChoice::Clip;
    if (!tooLargeNames.isEmpty() && askLargePhoto) {
        const QString question = QString::fromUtf8(kTooLargeQuestion) + QLatin1Char('\n')
            + tooLargeNames.join(QLatin1Char('\n'));
        large = askLargePhoto(this, question);
        if (large == LargePhotoChoice::Cancel)
            return;
    }
    std::vector<PrintJob::Page> pages;
    for (const PlannedPage &page : plan.pages) {
        // Every planned index was decoded in the first loop, so this lookup finds an entry and
        // adds none.
        const QImage &photo = decoded[page.photoIndex];
        if (photo.isNull())
            continue;
        // The image decoded above travels with the page, so the job draws the same pixels the
        // checks were made on.
        PrintJob::Page jobPage {m_product.PhotoAt(page.photoIndex)->workingPath,
                                PhotoScale(page.photoIndex),
                                page.realSize,
                                TilesWanted(),
                                m_overlap->value(),
                                photo};
        // Each page gets a fresh annotation manager, filled by CopyList from the photograph's
        // annotations.
        auto annotations = std::make_shared<CDrMgr>();
        CDrMgr::CopyList(m_product.PhotoAt(page.photoIndex)->annotations, *annotations);
        jobPage.annotations = std::move(annotations);
        // The answer to the question is for the photographs it named.
        if (tooLarge.count(page.photoIndex)) {
            // Tile switches tiling on for these photographs even with the box unticked, and Fit
            // drops real size. Clip changes nothing, so the page prints at real size and cut.
            jobPage.tiled = jobPage.tiled || large == LargePhotoChoice::Tile;
            jobPage.realSize = jobPage.realSize && large != LargePhotoChoice::Fit;
        }
        pages.push_back(jobPage);
    }
    // Empty when none of the planned photographs could be loaded.
    if (pages.empty())
        return;

    // The document is drawn into a PDF file first. Into a PDF file: it is written beside the
    // chosen file and put in its place only when it is complete, so a failed job leaves no half
    // file and an existing file untouched. To a printer: it is handed to the queue whole, and
    // the queue's answer is read.
    QString pdfTarget;
    std::unique_ptr<QTemporaryFile> partial;
    if (intoPdf) {
        pdfTarget = choosePdfFile ? choosePdfFile(this) : QString();
        if (pdfTarget.isEmpty())
            return;
        // The temporary file sits in the target's own directory, so the final rename stays on one
        // file system.
        partial = std::make_unique<QTemporaryFile>(QFileInfo(pdfTarget).absolutePath()
                                                   + QStringLiteral("/.vmprint-XXXXXX.pdf"));
    } else {
        partial = std::make_unique<QTemporaryFile>(QDir::tempPath()
                                                   + QStringLiteral("/vmprint-XXXXXX.pdf"));
    }
    // Opening creates the file under a unique name. It is closed again so the QPrinter below can
    // write to that name, while the object keeps the file until it is destroyed.
    if (!partial->open()) {
        qCWarning(lcPrinting) << "cannot write a document into" << partial->fileTemplate();
        Message(PrintJob::kPrepareFailed);
        return;
    }
    partial->close();
    QPrinter document(QPrinter::HighResolution);
    document.setOutputFormat(QPrinter::PdfFormat);
    // The document gets the printer's resolution, so placements computed in printer pixels land
    // the same on the document's pages.
    document.setResolution(printer->resolution());
    // The printer's own page: its paper and the edges it cannot reach.
    document.setPageLayout(printer->pageLayout());
    document.setOutputFileName(partial->fileName());

    PrintJob job(document);
    job.SetCorrection(correction);
    job.SetVerificationBars(m_bars->isChecked());
    busy = std::make_unique<WaitCursor>();
    const PrintJob::Outcome outcome = job.Print(pages);
    busy.reset();
    // A failed job with an empty message shows nothing. The temporary file is removed when its
    // owner goes out of scope.
    if (!outcome.ok) {
        if (!outcome.message.isEmpty())
            CWindowPrompts(this).Tell(outcome.message);
        return;
    }
    if (!intoPdf) {
        const QString queue = m_printers->SelectedPrinter();
        busy = std::make_unique<WaitCursor>();
        const CupsJob::Result sent
            = CupsJob::Send(queue, partial->fileName(), QString::fromUtf8(PrintJob::kDocumentName),
                            JobOptions(*printer, printerMakesCopies ? plan.printerCopies : 1));
        busy.reset();
        if (!sent.Ok()) {
            CWindowPrompts(this).Tell(QString::fromUtf8(PrintJob::kJobFailed) + QLatin1Char('\n')
                                      + queue + QStringLiteral(": ") + sent.reason);
            return;
        }
        // The bars' factors are recorded only after the queue accepted the job, so the lengths
        // measured from this printout are later built on the factors it was printed with.
        if (m_bars->isChecked() && !PrinterCorrection::SaveBarsPrintedWith(queue, correction))
            qCWarning(lcPrinting) << "the bars' factors of" << queue << "could not be stored";
        return;
    }
    // A temporary file is private to its owner; the document gets what the file it replaces
    // had, or what a new file of this user gets (the user's file creation mask applied).
    const QByteArray partialName = QFile::encodeName(partial->fileName());
    if (QFileInfo::exists(pdfTarget)) {
        QFile::setPermissions(partial->fileName(), QFile::permissions(pdfTarget));
    } else {
        // umask can only be read by setting it, so it is set to 0 and put straight back. A mask of
        // 022 gives the new file mode 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(partialName.constData(), 0666 & ~mask);
    }
    // rename replaces an existing target in one step. When it fails, the temporary file is still
    // removed on scope exit and the target stays as it was.
    if (std::rename(partialName.constData(), QFile::encodeName(pdfTarget).constData()) != 0) {
        qCWarning(lcPrinting) << "cannot put the PDF file at" << pdfTarget;
        Message(PrintJob::kJobFailed);
        return;
    }
    // The file now lives under the target's name, and turning off auto-removal keeps the object's
    // destruction from touching it.
    partial->setAutoRemove(false);
}

bool CSheetPrint::TilesWanted() const
{
    return m_tiles->isChecked();
}

std::vector<PrintPlacement> CSheetPrint::Sheets(const PrintPageGeometry &geometry,
                                                QSize photoPixels, double photoPixelPerMilli,
                                                bool realSize) const
{
    // Always returns at least one placement, so the callers may take front(). Tiling uses the
    // overlap spin box's current value.
    if (TilesWanted())
        return PrintLayout::PlaceTiled(geometry, photoPixels, photoPixelPerMilli, realSize,
                                       m_overlap->value());
    return {PrintLayout::Place(geometry, photoPixels, photoPixelPerMilli, realSize)};
}

std::vector<PrintPlacement> CSheetPrint::PreviewSheets() const
{
    // Uses the cached page and the full pixel size of the preview photograph, not of its reduced
    // copy.
    return Sheets(m_geometry, m_previewPixels, PhotoScale(m_previewIndex), RealSizeWanted());
}

// Lays every sheet of the grid out at one scale inside the widget below the header, separated by
// kSheetGap and centred, and returns the given tile's rectangle. For an 800 × 500 area and one A4
// portrait sheet, the scale is min(800 / 210, 500 / 297) ≈ 1.684. That gives a 353 × 500 sheet
// starting 223 pixels in. The result is empty when the page is unknown or the widget has no room.
QRect CSheetPrint::PreviewSheetRect(const PrintTile &tile) const
{
    const QSizeF paper = m_geometry.paperMm;
    if (!(m_geometry.dpiX > 0) || !(m_geometry.dpiY > 0) || !(paper.width() > 0)
        || !(paper.height() > 0) || tile.columns < 1 || tile.rows < 1)
        return QRect();
    const QRect area = rect().adjusted(kPreviewInset, kPreviewTop, -kPreviewInset, -kPreviewInset);
    const int gapsX = (tile.columns - 1) * kSheetGap;
    const int gapsY = (tile.rows - 1) * kSheetGap;
    if (area.width() - gapsX <= 0 || area.height() - gapsY <= 0)
        return QRect();
    const double scale = std::min((area.width() - gapsX) / (tile.columns * paper.width()),
                                  (area.height() - gapsY) / (tile.rows * paper.height()));
    // The sheets fill the area along one side: a rounding error must not lose that pixel.
    constexpr double kRounding = 1e-6;
    const int width = static_cast<int>(paper.width() * scale + kRounding);
    const int height = static_cast<int>(paper.height() * scale + kRounding);
    if (width <= 0 || height <= 0)
        return QRect();
    const int gridWidth = tile.columns * width + gapsX;
    const int gridHeight = tile.rows * height + gapsY;
    return QRect(area.left() + (area.width() - gridWidth) / 2 + tile.column * (width + kSheetGap),
                 area.top() + (area.height() - gridHeight) / 2 + tile.row * (height + kSheetGap),
                 width, height);
}

QRect CSheetPrint::PreviewPaperRect() const
{
    return PreviewSheetRect(PreviewSheets().front().tile);
}

QRectF CSheetPrint::ToPreview(const QRectF &printerPixels, const PrintPlacement &placement) const
{
    const QRect paper = PreviewSheetRect(placement.tile);
    // The two axes scale separately, from the placement's paper in printer pixels to the sheet in
    // the widget. A point halfway across the paper therefore lands halfway across the sheet,
    // whatever the printer's two resolutions are.
    const double fx = paper.width() / placement.paper.width();
    const double fy = paper.height() / placement.paper.height();
    return QRectF(paper.left() + printerPixels.x() * fx, paper.top() + printerPixels.y() * fy,
                  printerPixels.width() * fx, printerPixels.height() * fy);
}

QRectF CSheetPrint::PreviewPhotoRect() const
{
    // Only the first sheet is used; for a single sheet that is the whole placement.
    const PrintPlacement placement = PreviewSheets().front();
    if (PreviewSheetRect(placement.tile).isEmpty() || !placement.valid || m_preview.isNull())
        return QRectF();
    return ToPreview(placement.target, placement);
}

QRectF CSheetPrint::PreviewClipRect() const
{
    const PrintPlacement placement = PreviewSheets().front();
    const QRect paper = PreviewSheetRect(placement.tile);
    if (paper.isEmpty() || !placement.valid || m_preview.isNull())
        return QRectF();
    // The area is limited to the sheet, so the rectangle never reaches beyond the drawn paper.
    return ToPreview(placement.area, placement) & QRectF(paper);
}

void CSheetPrint::Draw(QPainter &painter)
{
    painter.fillRect(rect(), kBackground);
    if (!m_headerTile.isNull()) {
        // The header bitmap is repeated across the full width; a null bitmap leaves only the grey
        // background.
        for (int x = 0; x < width(); x += m_headerTile.width())
            painter.drawImage(x, 0, m_headerTile);
    }
    for (qsizetype i = 0; i < m_labels.size(); ++i)
        painter.drawImage(kLabelLefts[i] - kMainLeftInset, kLabelTop, m_labels.at(i));
    DrawPreview(painter);
}

void CSheetPrint::DrawPreview(QPainter &painter)
{
    const std::vector<PrintPlacement> sheets = PreviewSheets();
    const PrintTile &tiles = sheets.front().tile;
    // The sheet count appears only when the photograph takes more than one sheet, right of the
    // overlap box.
    if (tiles.Count() > 1) {
        // How many sheets the photograph takes, beside the check box that asked for them.
        painter.setPen(Qt::white);
        painter.drawText(
            QRect(m_overlap->geometry().right() + 10, kEndButtonTop, 200, kControlHeight),
            Qt::AlignLeft | Qt::AlignVCenter,
            QString::fromUtf8(kSheetCountText)
                .arg(tiles.columns)
                .arg(tiles.rows)
                .arg(tiles.Count()));
    }
    for (const PrintPlacement &placement : sheets) {
        const QRect paper = PreviewSheetRect(placement.tile);
        // Every sheet of the grid has the same size, so if one has no room none has, and drawing
        // stops.
        if (paper.isEmpty())
            return;
        painter.fillRect(paper, Qt::white);
        if (!placement.valid || m_preview.isNull())
            continue;
        // Only what will be on paper: the part inside the printable area less its margin.
        painter.save();
        // Each sheet shows only its own area, cut to the paper. Every tile draws the same whole
        // photograph, moved by its own offset, so the tile shows only its own part.
        painter.setClipRect(ToPreview(placement.area, placement) & QRectF(paper),
                            Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(ToPreview(placement.target, placement), m_preview);
        painter.restore();
        if (m_bars->isChecked()) {
            // An empty first bar means no bars are drawn for this placement, so the second bar is
            // skipped as well.
            const auto [across, down] = PrintJob::VerificationBars(placement);
            if (!across.isEmpty()) {
                painter.fillRect(ToPreview(across, placement), Qt::black);
                painter.fillRect(ToPreview(down, placement), Qt::black);
            }
        }
    }
}
