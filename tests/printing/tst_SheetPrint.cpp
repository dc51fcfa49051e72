// The print panel on real widgets: its choices, the printer list, the preview, and whole jobs
// printed into PDF files through the "PDF 파일" entry, with the messages and questions answered
// by the test.
#include "DialogAnswerer.h"
#include "PrintJob.h"
#include "PrintLayout.h"
#include "PrinterComboBox.h"
#include "PrinterCorrection.h"
#include "Product.h"
#include "SheetPrint.h"
#include "UbImgButton.h"
#include "helper_PdfProbe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

QString Utf8(const char *text)
{
    return QString::fromUtf8(text);
}

void Click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// A photograph of noise, which no PDF compression makes small.
bool WriteNoisyPhoto(const QString &path, QSize size)
{
    QImage photo(size, QImage::Format_RGB32);
    std::mt19937 random(24);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xFF000000u | (random() & 0xFFFFFFu);
    }
    return photo.save(path, "PNG");
}

// Files this process writes stop growing at `bytes`, as on a full disk; undone when it ends.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
        const rlimit limit {bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

class PrintSheet : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // A photograph of the product: its working file (dark, of that size) and its scale in image
    // pixels per millimetre (0: not measured).
    void AddPhoto(QSize size, double pixelPerMilli, bool writeFile = true)
    {
        auto *photo = new CImgFile;
        const int number = product.Count() + 1;
        photo->workingPath = folder.filePath(QStringLiteral("work%1.png").arg(number));
        photo->fileName = QStringLiteral("photo%1.jpg").arg(number);
        if (writeFile) {
            ASSERT_TRUE(WriteDarkPhoto(photo->workingPath, size));
        }
        if (pixelPerMilli > 0) {
            photo->LengthMm = size.width() / pixelPerMilli;
            photo->ImagePixelPerMilli = pixelPerMilli;
        }
        product.AppendPhoto(photo);
        product.state = CProduct::NewProduct;
        if (product.currentPhoto < 0)
            product.currentPhoto = 0;
    }

    // The panel over a 936 x 560 work area, printing into `pdfPath` on A4 paper in portrait
    // (the PDF entry, whatever printers this machine has).
    void Open()
    {
        sheet = std::make_unique<CSheetPrint>(product);
        sheet->askLargePhoto = [this](QWidget *, const QString &question) {
            questions.append(question);
            return answer;
        };
        sheet->choosePdfFile = [this](QWidget *) {
            ++fileQuestions;
            return pdfPath;
        };
        sheet->runPageSetup = [this](QWidget *, QPrinter &printer) {
            if (!pageSetup)
                return false;
            printer.setPageLayout(*pageSetup);
            return true;
        };
        sheet->PrinterList()->FillPrinters({}, {});
        pageSetup = std::make_unique<QPageLayout>(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                  QMarginsF());
        sheet->OnProperties();
        pageSetup.reset();
        sheet->resize(936, 560);
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    }

    QTemporaryDir folder;
    CProduct product;
    std::unique_ptr<CSheetPrint> sheet;
    DialogAnswerer answerer; // tells the panel's message boxes OK
    QStringList &messages = answerer.messages;
    QStringList questions;
    CSheetPrint::LargePhotoChoice answer = CSheetPrint::LargePhotoChoice::Clip;
    int fileQuestions = 0;
    std::unique_ptr<QPageLayout> pageSetup;
    QString pdfPath = folder.filePath(QStringLiteral("printed.pdf"));
};

TEST_F(PrintSheet, OpensWithItsChoicesAndTheCurrentPhotograph)
{
    AddPhoto(QSize(2000, 1500), 10);
    AddPhoto(QSize(800, 600), 0);
    product.currentPhoto = 1;
    Open();
    const struct
    {
        QComboBox *list;
        const char *first;
        const char *second;
    } lists[] = {{sheet->RangeList(), "현재이미지", "전체이미지"},
                 {sheet->OrientationList(), "세로", "가로"},
                 {sheet->ModeList(), "Varimet", "화면맞춤"}};
    for (const auto &row : lists) {
        ASSERT_EQ(row.list->count(), 2);
        EXPECT_EQ(row.list->itemText(0), Utf8(row.first));
        EXPECT_EQ(row.list->itemText(1), Utf8(row.second));
        EXPECT_EQ(row.list->currentIndex(), 0);
    }
    EXPECT_EQ(sheet->CopiesEdit()->text(), QStringLiteral("1"));
    EXPECT_EQ(sheet->PrinterList()->currentText(), Utf8(CPrinterComboBox::kPdfEntry));
    EXPECT_EQ(sheet->PreviewIndex(), 1);
    EXPECT_EQ(sheet->PreviewPhotoSize(), QSize(800, 600));
    EXPECT_GT(sheet->PageGeometry().dpiX, 0);
    EXPECT_FALSE(sheet->LoadPreviewImage(2));
    EXPECT_EQ(sheet->PreviewIndex(), 1);
    EXPECT_TRUE(sheet->LoadPreviewImage(0));
    EXPECT_EQ(sheet->PreviewPhotoSize(), QSize(2000, 1500));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST(PrinterList, SelectsTheDefaultPrinterIgnoringCase)
{
    struct Row
    {
        const char *name;
        QStringList printers;
        QString defaultName;
        int selected;
        QString text;
    } rows[] = {
        {"default found",
         {QStringLiteral("Office"), QStringLiteral("Lab")},
         QStringLiteral("lab"),
         1,
         QStringLiteral("Lab")},
        {"first of two equal names",
         {QStringLiteral("a"), QStringLiteral("A")},
         QStringLiteral("A"),
         0,
         QStringLiteral("a")},
        {"default not installed",
         {QStringLiteral("Office"), QStringLiteral("Lab")},
         QStringLiteral("Gone"),
         0,
         QStringLiteral("Office")},
        {"no default", {QStringLiteral("Office")}, QString(), 0, QStringLiteral("Office")},
        {"no printer at all", {}, QStringLiteral("Office"), 0, Utf8("PDF 파일")},
    };
    for (const Row &row : rows) {
        CPrinterComboBox list;
        QSignalSpy changed(&list, &QComboBox::currentIndexChanged);
        list.FillPrinters(row.printers, row.defaultName);
        EXPECT_EQ(list.currentIndex(), row.selected) << row.name;
        EXPECT_EQ(list.currentText(), row.text) << row.name;
        EXPECT_EQ(changed.count(), 1) << row.name;
        EXPECT_EQ(list.IsPdfEntry(0), row.printers.isEmpty()) << row.name;
        EXPECT_TRUE(list.SelectedPrinter() == row.text || row.printers.isEmpty()) << row.name;
    }
}

TEST_F(PrintSheet, CopiesOutsideOneToNineHundredNinetyNineAreRefused)
{
    AddPhoto(QSize(400, 300), 10);
    Open();
    for (const char *text : {"0", "-1", "abc", "", "1000"}) {
        messages.clear();
        sheet->CopiesEdit()->setText(Utf8(text));
        Click(sheet->Button(CSheetPrint::kPrintId));
        EXPECT_EQ(messages, QStringList {Utf8(CSheetPrint::kCopiesMessage)}) << text;
    }
    EXPECT_EQ(fileQuestions, 0);
    EXPECT_FALSE(QFile::exists(pdfPath));
}

TEST_F(PrintSheet, PrintsAllPhotographsWithTheirOwnModeAndCopies)
{
    AddPhoto(QSize(2000, 1500), 0);
    AddPhoto(QSize(1500, 1000), 10);
    AddPhoto(QSize(2000, 1500), 0);
    Open();
    // An older file of that name is replaced only by a complete document.
    QFile old(pdfPath);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    ASSERT_TRUE(QFile::setPermissions(
        pdfPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    sheet->RangeList()->setCurrentIndex(1);
    sheet->CopiesEdit()->setText(QStringLiteral("3"));
    int printerCopies = 0;
    sheet->beforePrint = [&printerCopies](QPrinter &printer) {
        printer.setResolution(600);
        printerCopies = printer.copyCount();
    };
    Click(sheet->Button(CSheetPrint::kPrintId));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(fileQuestions, 1);
    EXPECT_EQ(printerCopies, 1);
    // A PDF file cannot make copies: the program sends the three pages three times.
    EXPECT_EQ(PdfPageCount(pdfPath), 9);
    EXPECT_EQ(QFile::permissions(pdfPath) & 0x0777,
              QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
    const QSizeF paper = PdfPageSizeMm(pdfPath);
    EXPECT_NEAR(paper.width(), 210, 0.2);
    EXPECT_NEAR(paper.height(), 297, 0.2);
    // Fitted, 2000 pixels fill the 189.90 mm of the page's area (268 per inch); at real size 10
    // per mm is 254 per inch.
    const std::vector<PdfImage> images = PdfImages(pdfPath);
    ASSERT_EQ(images.size(), 9u);
    for (size_t i = 0; i < images.size(); ++i) {
        const bool real = i % 3 == 1;
        EXPECT_EQ(images[i].page, int(i) + 1);
        EXPECT_EQ(images[i].xPpi, real ? 254 : 268) << "page " << i + 1;
        EXPECT_EQ(images[i].yPpi, real ? 254 : 268) << "page " << i + 1;
    }
    EXPECT_EQ(
        QDir(folder.path()).entryList({QStringLiteral(".vmprint-*")}, QDir::Hidden | QDir::Files),
        QStringList());
}

TEST_F(PrintSheet, PhotographsThatCannotBeLoadedAreNamedInOneMessage)
{
    struct Row
    {
        const char *name;
        bool allPhotos;
        std::vector<bool> files; // which working files exist
        int pages; // 0: no job at all
        QStringList named;
    } rows[] = {
        {"two of three missing",
         true,
         {true, false, false},
         1,
         {QStringLiteral("2. photo2.jpg"), QStringLiteral("3. photo3.jpg")}},
        {"one missing", true, {true, false, true}, 2, {QStringLiteral("2. photo2.jpg")}},
        {"the current one gone since the preview",
         false,
         {true},
         0,
         {QStringLiteral("1. photo1.jpg")}},
    };
    for (const Row &row : rows) {
        sheet.reset();
        product.Clear();
        messages.clear();
        fileQuestions = 0;
        QFile::remove(pdfPath);
        for (bool exists : row.files)
            AddPhoto(QSize(300, 200), 0, exists);
        Open();
        if (!row.allPhotos)
            QFile::remove(product.PhotoAt(0)->workingPath);
        sheet->RangeList()->setCurrentIndex(row.allPhotos ? 1 : 0);
        Click(sheet->Button(CSheetPrint::kPrintId));
        ASSERT_EQ(messages.size(), 1) << row.name;
        EXPECT_TRUE(messages[0].startsWith(Utf8(CSheetPrint::kNotLoadedMessage))) << row.name;
        for (const QString &name : row.named)
            EXPECT_TRUE(messages[0].contains(name)) << row.name;
        EXPECT_EQ(fileQuestions, row.pages > 0 ? 1 : 0) << row.name;
        EXPECT_EQ(PdfPageCount(pdfPath), row.pages) << row.name;
    }
}

TEST_F(PrintSheet, ARealSizePhotographLargerThanTheAreaIsAskedAboutFirst)
{
    // 200 x 150 mm against the 189.9 mm across an A4 page in portrait has inside its margins.
    AddPhoto(QSize(2000, 1500), 10);
    Open();
    using Choice = CSheetPrint::LargePhotoChoice;
    const struct
    {
        Choice choice;
        int pages; // 0: nothing printed
        double photoWidthMm; // as embedded: its width in the PDF at its pixels per inch
    } rows[] = {
        {Choice::Cancel, 0, 0},
        {Choice::Clip, 1, 200},
        {Choice::Tile, 2, 200},
        {Choice::Fit, 1, 189.9},
    };
    for (const auto &row : rows) {
        QFile::remove(pdfPath);
        questions.clear();
        answer = row.choice;
        Click(sheet->Button(CSheetPrint::kPrintId));
        ASSERT_EQ(questions.size(), 1) << int(row.choice);
        EXPECT_TRUE(questions[0].startsWith(Utf8(CSheetPrint::kTooLargeQuestion)));
        EXPECT_TRUE(questions[0].contains(QStringLiteral("1. photo1.jpg")));
        EXPECT_EQ(PdfPageCount(pdfPath), row.pages) << int(row.choice);
        if (row.pages == 0)
            continue;
        const std::vector<PdfImage> images = PdfImages(pdfPath);
        ASSERT_FALSE(images.empty()) << int(row.choice);
        EXPECT_NEAR(2000.0 / images[0].xPpi * 25.4, row.photoWidthMm, 0.5) << int(row.choice);
    }
    EXPECT_EQ(fileQuestions, 3);

    // Landscape leaves room, fitted is never cut: no question.
    questions.clear();
    sheet->OrientationList()->setCurrentIndex(1);
    Click(sheet->Button(CSheetPrint::kPrintId));
    sheet->OrientationList()->setCurrentIndex(0);
    sheet->ModeList()->setCurrentIndex(1);
    Click(sheet->Button(CSheetPrint::kPrintId));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// Each photograph is decoded once a job: the copies in a PDF file draw that one image, which
// the file then holds once, however many pages show it.
TEST_F(PrintSheet, CopiesInAPdfFileShareOneEmbeddedImage)
{
    AddPhoto(QSize(400, 300), 10);
    AddPhoto(QSize(300, 200), 10);
    Open();
    sheet->RangeList()->setCurrentIndex(1);
    sheet->CopiesEdit()->setText(QStringLiteral("3"));
    Click(sheet->Button(CSheetPrint::kPrintId));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(PdfPageCount(pdfPath), 6);
    // pdfimages lists an image again for every page that shows it; the objects tell them apart.
    QString error;
    const QStringList lines
        = QString::fromUtf8(
              RunPdfTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdfPath}, &error))
              .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
              .mid(2);
    ASSERT_EQ(lines.size(), 6) << error.toStdString();
    QSet<QString> objects;
    for (const QString &line : lines)
        objects.insert(line.simplified().section(QLatin1Char(' '), 10, 11));
    EXPECT_EQ(objects.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
}

// The panel's preview photograph is only the current one: printing every photograph does not
// need it, and the one that cannot be loaded is named like any other.
TEST_F(PrintSheet, AllPhotographsPrintWhenTheCurrentOneCannotBeLoaded)
{
    AddPhoto(QSize(300, 200), 0, false);
    AddPhoto(QSize(300, 200), 0);
    Open();
    EXPECT_TRUE(sheet->PreviewPhotoSize().isEmpty());
    sheet->RangeList()->setCurrentIndex(1);
    Click(sheet->Button(CSheetPrint::kPrintId));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(Utf8(CSheetPrint::kNotLoadedMessage)));
    EXPECT_TRUE(messages[0].contains(QStringLiteral("1. photo1.jpg")));
    EXPECT_EQ(fileQuestions, 1);
    EXPECT_EQ(PdfPageCount(pdfPath), 1);
}

// A document cut short by a full disk (here a file size limit) is not taken for printed: the
// user hears so, and the file of that name keeps what it had.
TEST_F(PrintSheet, ADocumentThatCannotBeWrittenWholeReplacesNothing)
{
    AddPhoto(QSize(400, 300), 10);
    Open();
    ASSERT_TRUE(WriteNoisyPhoto(product.PhotoAt(0)->workingPath, QSize(1000, 800)));
    QFile old(pdfPath);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    {
        const FileSizeLimit full(64 * 1024);
        Click(sheet->Button(CSheetPrint::kPrintId));
    }
    EXPECT_EQ(messages, QStringList {Utf8(PrintJob::kJobFailed)});
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    EXPECT_EQ(
        QDir(folder.path()).entryList({QStringLiteral(".vmprint-*")}, QDir::Hidden | QDir::Files),
        QStringList());

    // With room, the same job replaces it.
    messages.clear();
    Click(sheet->Button(CSheetPrint::kPrintId));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(PdfPageCount(pdfPath), 1);
}

// A new PDF file is as private as the user keeps new files.
TEST_F(PrintSheet, ANewPdfFileGetsTheUsersFileCreationMask)
{
    AddPhoto(QSize(300, 200), 0);
    Open();
    const struct
    {
        mode_t mask;
        QFileDevice::Permissions permissions;
    } rows[] = {
        {077, QFileDevice::ReadUser | QFileDevice::WriteUser},
        {022,
         QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup
             | QFileDevice::ReadOther},
    };
    for (const auto &row : rows) {
        QFile::remove(pdfPath);
        const mode_t before = ::umask(row.mask);
        Click(sheet->Button(CSheetPrint::kPrintId));
        ::umask(before);
        ASSERT_EQ(PdfPageCount(pdfPath), 1) << row.mask;
        EXPECT_EQ(QFile::permissions(pdfPath) & 0x0777, row.permissions) << row.mask;
    }
}

// 500 x 300 mm on A4 in portrait: asked for, the photograph goes over 3 x 2 sheets, which the
// preview lays out as they join, and nothing is cut, so nothing is asked.
TEST_F(PrintSheet, ALargePhotographPrintsOverSeveralSheetsWhenAsked)
{
    AddPhoto(QSize(500, 300), 1);
    Open();
    EXPECT_EQ(sheet->PreviewSheets().size(), 1u);
    EXPECT_TRUE(sheet->PreviewSheets().front().clipped);

    sheet->TilesCheck()->setChecked(true);
    const std::vector<PrintPlacement> sheets = sheet->PreviewSheets();
    ASSERT_EQ(sheets.size(), 6u);
    const QRect area = sheet->rect().adjusted(30, 66, -30, -30);
    QRect all;
    for (size_t i = 0; i < sheets.size(); ++i) {
        const QRect paper = sheet->PreviewSheetRect(sheets[i].tile);
        ASSERT_FALSE(paper.isEmpty()) << i;
        EXPECT_TRUE(area.contains(paper)) << i;
        EXPECT_NEAR(double(paper.width()) / paper.height(), 210.0 / 297, 0.01) << i;
        const QRect first = sheet->PreviewSheetRect(PrintTile {0, 0, 3, 2});
        EXPECT_EQ(paper.left(), first.left() + sheets[i].tile.column * (first.width() + 8)) << i;
        EXPECT_EQ(paper.top(), first.top() + sheets[i].tile.row * (first.height() + 8)) << i;
        all |= paper;
    }
    EXPECT_LE(std::abs(all.center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(all.center().y() - area.center().y()), 1);
    EXPECT_EQ(sheet->PreviewPaperRect(), sheet->PreviewSheetRect(PrintTile {0, 0, 3, 2}));

    Click(sheet->Button(CSheetPrint::kPrintId));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(PdfPageCount(pdfPath), 6);

    // Fitted is one sheet whatever the box says.
    sheet->ModeList()->setCurrentIndex(1);
    EXPECT_EQ(sheet->PreviewSheets().size(), 1u);
}

TEST_F(PrintSheet, PropertiesChoicesAreKeptAndShownInThePreview)
{
    AddPhoto(QSize(2000, 1500), 10);
    Open();
    pageSetup = std::make_unique<QPageLayout>(QPageSize(QPageSize::Letter), QPageLayout::Landscape,
                                              QMarginsF());
    Click(sheet->Button(CSheetPrint::kPropertiesId));
    EXPECT_EQ(sheet->OrientationList()->currentIndex(), 1);
    EXPECT_NEAR(sheet->PageGeometry().paperMm.width(), 279.4, 0.05);
    EXPECT_NEAR(sheet->PageGeometry().paperMm.height(), 215.9, 0.05);
    const QRect paper = sheet->PreviewPaperRect();
    EXPECT_NEAR(double(paper.width()) / paper.height(), 279.4 / 215.9, 0.01);

    // The orientation list turns the kept paper.
    sheet->OrientationList()->setCurrentIndex(0);
    EXPECT_NEAR(sheet->PageGeometry().paperMm.width(), 215.9, 0.05);
    EXPECT_NEAR(sheet->PageGeometry().paperMm.height(), 279.4, 0.05);

    // Cancelled, nothing changes.
    pageSetup.reset();
    Click(sheet->Button(CSheetPrint::kPropertiesId));
    EXPECT_EQ(sheet->OrientationList()->currentIndex(), 0);
    EXPECT_NEAR(sheet->PageGeometry().paperMm.width(), 215.9, 0.05);

    Click(sheet->Button(CSheetPrint::kPrintId));
    const QSizeF printed = PdfPageSizeMm(pdfPath);
    EXPECT_NEAR(printed.width(), 215.9, 0.05);
    EXPECT_NEAR(printed.height(), 279.4, 0.05);
}

TEST_F(PrintSheet, ThePreviewShowsThePageAsItPrints)
{
    AddPhoto(QSize(2000, 1500), 10);
    Open();
    sheet->OrientationList()->setCurrentIndex(1); // A4 landscape: 297 x 210 mm
    const QRect paper = sheet->PreviewPaperRect();
    ASSERT_FALSE(paper.isEmpty());
    const QRect area = sheet->rect().adjusted(30, 66, -30, -30);
    EXPECT_TRUE(area.contains(paper));
    EXPECT_TRUE(paper.width() == area.width() || paper.height() == area.height());
    EXPECT_LE(std::abs(paper.center().x() - area.center().x()), 1);

    struct Row
    {
        const char *name;
        int mode;
        double widthMm; // the photograph's width on paper (fitted: 190 mm high)
    } rows[] = {{"real size", 0, 200}, {"fitted", 1, 190 * 4.0 / 3}};
    for (const Row &row : rows) {
        sheet->ModeList()->setCurrentIndex(row.mode);
        const QRectF photo = sheet->PreviewPhotoRect();
        EXPECT_NEAR(photo.width(), paper.width() * row.widthMm / 297, 1.0) << row.name;
        EXPECT_NEAR(photo.center().x(), paper.left() + paper.width() / 2.0, 1.0) << row.name;
    }

    // Portrait: 200 mm do not fit across; the preview cuts them where the print does.
    sheet->ModeList()->setCurrentIndex(0);
    sheet->OrientationList()->setCurrentIndex(0);
    const QRect portrait = sheet->PreviewPaperRect();
    const QRectF clip = sheet->PreviewClipRect();
    EXPECT_GT(sheet->PreviewPhotoRect().width(), clip.width());
    EXPECT_NEAR(clip.width(), portrait.width() * 190.0 / 210, 1.0);
    EXPECT_TRUE(QRectF(portrait).contains(clip));
}

TEST_F(PrintSheet, APrinterThatCannotBeReadSaysSo)
{
    AddPhoto(QSize(400, 300), 10);
    Open();
    messages.clear();
    sheet->PrinterList()->FillPrinters({QStringLiteral("vm-no-such-queue")},
                                       QStringLiteral("vm-no-such-queue"));
    EXPECT_EQ(messages, QStringList {Utf8(CSheetPrint::kMetricsFailed)});
    EXPECT_TRUE(sheet->PreviewPaperRect().isEmpty());
    messages.clear();
    Click(sheet->Button(CSheetPrint::kPrintId));
    EXPECT_EQ(messages, QStringList {Utf8(PrintJob::kPrepareFailed)});
}

TEST_F(PrintSheet, MeasuredBarsCorrectThatPrinterOnly)
{
    AddPhoto(QSize(400, 300), 10);
    Open();
    int asked = 0;
    double across = 99.5;
    double down = 100.5;
    sheet->askMeasuredBars = [&](QWidget *, double &x, double &y) {
        ++asked;
        x = across;
        y = down;
        return true;
    };
    // The PDF file is exact: nothing to correct.
    EXPECT_FALSE(sheet->CorrectionButton()->isEnabled());
    sheet->OnCorrection();
    EXPECT_EQ(asked, 0);

    sheet->PrinterList()->FillPrinters({QStringLiteral("vm-queue-a")},
                                       QStringLiteral("vm-queue-a"));
    EXPECT_TRUE(sheet->CorrectionButton()->isEnabled());
    messages.clear();
    sheet->OnCorrection();
    EXPECT_EQ(asked, 1);
    const PrinterCorrection stored = PrinterCorrection::Load(QStringLiteral("vm-queue-a"));
    EXPECT_NEAR(stored.x, 100 / 99.5, 1e-6);
    EXPECT_NEAR(stored.y, 100 / 100.5, 1e-6);
    EXPECT_EQ(PrinterCorrection::Load(QStringLiteral("vm-queue-b")).x, 1);

    // Typed again for the same printout (a slip mended), the lengths give their own factors.
    across = 100.5;
    down = 99.5;
    sheet->OnCorrection();
    EXPECT_NEAR(PrinterCorrection::Load(QStringLiteral("vm-queue-a")).x, 100 / 100.5, 1e-6);
    EXPECT_NEAR(PrinterCorrection::Load(QStringLiteral("vm-queue-a")).y, 100 / 99.5, 1e-6);
    // Bars printed with factors in use build on those.
    ASSERT_TRUE(PrinterCorrection::SaveBarsPrintedWith(QStringLiteral("vm-queue-a"), {1.01, 1}));
    across = 100.5;
    down = 100;
    sheet->OnCorrection();
    EXPECT_NEAR(PrinterCorrection::Load(QStringLiteral("vm-queue-a")).x, 1.01 * 100 / 100.5, 1e-6);
    EXPECT_NEAR(PrinterCorrection::Load(QStringLiteral("vm-queue-a")).y, 1, 1e-6);

    // A length far from 100 mm is a slip: refused, the stored factors stay.
    across = 50;
    messages.clear();
    sheet->OnCorrection();
    EXPECT_EQ(messages, QStringList {Utf8(CSheetPrint::kCorrectionRefused)});
    EXPECT_NEAR(PrinterCorrection::Load(QStringLiteral("vm-queue-a")).x, 1.01 * 100 / 100.5, 1e-6);
}

} // namespace
