// The print command of the main window: it lays the print panel over the work area with the
// current photograph, the panel prints, and its Close gives the work area back.
#include "DialogAnswerer.h"
#include "MainDlg.h"
#include "MainLayout.h"
#include "PrinterComboBox.h"
#include "SheetPrint.h"
#include "UbImgButton.h"
#include "VmEditCtrl.h"
#include "helper_PdfProbe.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(PrintCommand, OpensThePanelOnTheCurrentPhotographAndClosesIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MainSession session;
    // The down folder is nested in the temp folder, so the single mkpath below creates both.
    session.tempFolder = dir.filePath(QStringLiteral("__temp__"));
    session.downFolder = session.tempFolder + QStringLiteral("/__down__");
    ASSERT_TRUE(QDir().mkpath(session.downFolder));
    const QString source = dir.filePath(QStringLiteral("shoe.png"));
    ASSERT_TRUE(WriteDarkPhoto(source, QSize(1200, 900)));
    DialogAnswerer answerer;
    const QStringList &messages = answerer.messages;
    MainWindowSeams seams;
    // Replaces the file dialog, so CmdAddPhotos adds this one file with no user input.
    seams.choosePhotoFiles = [&source](QWidget *) {
        return QStringList {source};
    };
    auto window = std::make_unique<CMainDlg>(session, seams);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // Without photographs there is nothing to print.
    window->RunCommand(MainLayout::CmdPrint);
    EXPECT_EQ(window->Sheet(), nullptr);

    window->RunCommand(MainLayout::CmdAddPhotos);
    // Polls until the added photograph is counted and made current, because these checks may not
    // hold at once.
    QTRY_COMPARE(window->Editor().Product().Count(), 1);
    QTRY_COMPARE(window->Editor().CurrentPhoto(), 0);
    CImgFile *photo = window->Editor().Product().PhotoAt(0);
    // 1200 pixels at 10 per millimetre is 120 mm, so the photograph prints at its real size.
    photo->LengthMm = 120;
    photo->ImagePixelPerMilli = 10;

    window->RunCommand(MainLayout::CmdPrint);
    auto *sheet = qobject_cast<CSheetPrint *>(window->Sheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(window->CurrentSheetKind(), CSheetHost::Kind::Print);
    // The panel covers exactly the area MainLayout computes for the window's current size.
    EXPECT_EQ(sheet->geometry(), MainLayout::SheetArea(window->size()));
    EXPECT_EQ(sheet->PreviewIndex(), 0);
    EXPECT_EQ(sheet->PreviewPhotoSize(), QSize(1200, 900));

    const QString pdf = dir.filePath(QStringLiteral("shoe.pdf"));
    // Supplies the PDF path directly, so printing to a file opens no dialog.
    sheet->choosePdfFile = [&pdf](QWidget *) {
        return pdf;
    };
    // With both lists empty, the print goes to the file that choosePdfFile returns, which the
    // checks below read.
    sheet->PrinterList()->FillPrinters({}, {});
    QTest::mouseClick(sheet->Button(CSheetPrint::kPrintId), Qt::LeftButton);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(PdfPageCount(pdf), 1);
    const std::vector<PdfImage> images = PdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].xPpi, 254); // 10 pixels per millimetre: real size

    // Escape leaves the panel open; only its Close button hands the work area back.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(window->Sheet(), sheet);
    QTest::mouseClick(sheet->Button(CSheetPrint::kCloseId), Qt::LeftButton);
    QTRY_VERIFY(window->Sheet() == nullptr);
    // Once the panel is gone, the canvas it covered is shown again.
    EXPECT_TRUE(window->Canvas()->isVisible());
}

} // namespace
