#pragma once

#include "PrintLayout.h"
#include "PrinterCorrection.h"
#include "VmSheetDlg.h"

#include <QImage>
#include <QList>
#include <QPageLayout>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CPrinterComboBox;
class CProduct;
class CUbImgButton;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QLineEdit;
class QPrinter;

// The print panel laid over the main window's work area: the printer, its properties, copies,
// current or all photographs, portrait or landscape, real size or fitted, and a live preview of
// the page. Print sends the job; Close emits closed(false) and the owner removes the panel.
//
// A photograph prints at its true size when real size is chosen and the photograph is measured;
// otherwise it is fitted into the printable area less 10 mm on every side. Paper and orientation
// chosen in a printer's properties are kept for that printer while the panel is open, and the
// preview shows them.
//
// Printing first decodes every photograph of the job: photographs that cannot be loaded are named
// in one message (and left out), and a real-size photograph larger than the printable area is
// asked about before anything is sent. With no printer installed the list offers a PDF file.
// The verification bars (a 100 mm bar in the bottom margin and one in the left margin) let the
// user measure a printer; the lengths measured give that printer's correction factors.
class CSheetPrint : public CVmSheetDlg
{
    Q_OBJECT
public:
    static constexpr int kPrinterListId = 1102;
    static constexpr int kPropertiesId = 1092;
    static constexpr int kCopiesId = 1026;
    static constexpr int kRangeId = 1103;
    static constexpr int kOrientationId = 1104;
    static constexpr int kModeId = 1105;
    static constexpr int kPrintId = 1118;
    static constexpr int kCloseId = 1002;
    // Beyond the template: the verification bars and the correction typed from them.
    static constexpr int kBarsId = 1201;
    static constexpr int kCorrectionId = 1202;
    // A real-size photograph larger than the area goes over several sheets.
    static constexpr int kTilesId = 1203;
    // How much neighbouring tiled sheets repeat of each other, in millimetres.
    static constexpr int kOverlapId = 1204;
    static constexpr double kMaxOverlapMm = 50;
    static constexpr int kHeaderTile = 160;
    static constexpr int kHeaderHeight = 37;
    // The preview area is the panel less these on each side.
    static constexpr int kPreviewInset = 30;
    static constexpr int kPreviewTop = 66;
    // Between the sheets of a tiled photograph in the preview.
    static constexpr int kSheetGap = 8;

    static const char *const kCopiesMessage; // copies missing or outside 1 ... 999
    static const char *const kMetricsFailed; // the selected printer cannot be read
    static const char *const kNotLoadedMessage; // followed by the photographs' names
    static const char *const kTooLargeQuestion; // followed by the photographs' names
    static const char *const kBarsText; // the verification bars' check box
    static const char *const kCorrectionTitle; // its button and dialog
    static const char *const kCorrectionRefused; // measured lengths out of range
    static const char *const kTilesText; // the tiling check box
    static const char *const kOverlapText; // the overlap box, "%1" standing for the number
    // The question before printing a photograph larger than the area, and its answers.
    static const char *const kTileChoice;
    static const char *const kClipChoice;
    static const char *const kFitChoice;

    enum class LargePhotoChoice {
        Cancel,
        Tile, // over several sheets
        Clip, // at its true size, the edges cut
        Fit, // shrunk onto one sheet
    };

    // The product outlives the panel (the main window owns both); the panel only reads it.
    explicit CSheetPrint(const CProduct &product, QWidget *parent = nullptr);
    ~CSheetPrint() override;

    // Loads photograph `index` of the product as the preview photograph and repaints; false
    // (nothing changed) for an index outside the product.
    bool LoadPreviewImage(int index);
    // Re-reads the selected printer's paper, printable area and resolution and repaints.
    void ReadPrinterMetrics();
    // The buttons' commands.
    void OnPrint();
    void OnProperties();
    void OnClose();
    // Asks for the measured lengths of the verification bars and keeps the factors for the
    // selected printer (never for the PDF file, which is exact).
    void OnCorrection();

    CPrinterComboBox *PrinterList() const { return m_printers; }
    QLineEdit *CopiesEdit() const { return m_copies; }
    QComboBox *RangeList() const { return m_range; }
    QComboBox *OrientationList() const { return m_orientation; }
    QComboBox *ModeList() const { return m_mode; }
    QCheckBox *BarsCheck() const { return m_bars; }
    QPushButton *CorrectionButton() const { return m_correction; }
    QCheckBox *TilesCheck() const { return m_tiles; }
    QDoubleSpinBox *OverlapEdit() const { return m_overlap; }
    CUbImgButton *Button(int id) const;
    int PreviewIndex() const { return m_previewIndex; }
    QSize PreviewPhotoSize() const { return m_previewPixels; }
    // The selected printer's page as the preview and the print see it; zero resolution while
    // no printer could be read.
    const PrintPageGeometry &PageGeometry() const { return m_geometry; }
    // The sheets the preview photograph prints on: one, or its tiles row by row.
    std::vector<PrintPlacement> PreviewSheets() const;
    // Where the preview draws the paper of a sheet (tiles side by side, kSheetGap apart), and
    // the photograph and its visible part on the first sheet, in panel pixels; empty when
    // nothing is drawn.
    QRect PreviewSheetRect(const PrintTile &tile) const;
    QRect PreviewPaperRect() const;
    QRectF PreviewPhotoRect() const;
    QRectF PreviewClipRect() const;

    // --- seams (tests answer them) ---
    // The question before printing photographs larger than the area at their true size (the
    // question names them). Default: a message box with the three choices and Cancel.
    std::function<LargePhotoChoice(QWidget *panel, const QString &question)> askLargePhoto;
    // The PDF file to print into; empty to cancel. Default: the save-file dialog.
    std::function<QString(QWidget *panel)> choosePdfFile;
    // The printer's paper and orientation dialog on `printer`; true on OK with the choice in
    // the printer. Default: the page setup dialog.
    std::function<bool(QWidget *panel, QPrinter &printer)> runPageSetup;
    // The lengths in millimetres the user measured of the 100 mm bars labelled (X) and (Y)
    // (along the paper's short and long edge); true on OK. Default: a small dialog.
    std::function<bool(QWidget *panel, double &acrossMm, double &downMm)> askMeasuredBars;
    // Called with the printer just before the job starts (tests set a resolution or look at
    // the copies). Default: nothing.
    std::function<void(QPrinter &printer)> beforePrint;

protected:
    bool OnInitDialog() override;
    void Layout() override;
    void Draw(QPainter &painter) override;

private:
    QComboBox *MakeList(int id, int x, int width, const QStringList &entries);
    // A printer for the selected entry with the paper kept for it and the orientation of the
    // list; null when it cannot be had.
    std::unique_ptr<QPrinter> MakePrinter() const;
    QString SelectedKey() const;
    PrinterCorrection SelectedCorrection() const;
    QPageLayout::Orientation ChosenOrientation() const;
    bool RealSizeWanted() const;
    double PhotoScale(int index) const;
    QString PhotoName(int index) const;
    bool TilesWanted() const;
    // The sheets of a photograph of that size and scale as this panel prints it.
    std::vector<PrintPlacement> Sheets(const PrintPageGeometry &geometry, QSize photoPixels,
                                       double photoPixelPerMilli, bool realSize) const;
    QRectF ToPreview(const QRectF &printerPixels, const PrintPlacement &placement) const;
    void Message(const char *text, const QStringList &names = {});
    void DrawPreview(QPainter &painter);

    const CProduct &m_product;
    CPrinterComboBox *m_printers = nullptr;
    QLineEdit *m_copies = nullptr;
    QComboBox *m_range = nullptr;
    QComboBox *m_orientation = nullptr;
    QComboBox *m_mode = nullptr;
    QCheckBox *m_bars = nullptr;
    QPushButton *m_correction = nullptr;
    QCheckBox *m_tiles = nullptr;
    QDoubleSpinBox *m_overlap = nullptr;
    QImage m_headerTile;
    QList<QImage> m_labels;
    // The preview photograph reduced for the screen, and the photograph's own size in pixels.
    QImage m_preview;
    QSize m_previewPixels;
    int m_previewIndex = -1;
    PrintPageGeometry m_geometry;
    // Paper and orientation chosen in a printer's properties, by printer ("" for the PDF file).
    std::map<QString, QPageLayout> m_layouts;
};
