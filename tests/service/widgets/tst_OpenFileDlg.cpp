/*
 * Tests the item browser dialog against the fixture's service, which is seeded with seventeen
 * items, and tests the thumbnail loader's decoding. The dialog fetches each list on the global
 * thread pool and emits ListAnswered once the answer is shown. Opened and Answered put a
 * QSignalSpy on that signal before acting and then wait for it. A page holds fifteen rows, so the
 * seeded items fill two pages. The tests cover paging, the visibility filter, searching,
 * thumbnails, opening an item with its keys, empty results, a failed request and closing while a
 * request runs.
 */
#include "ItemThumbnailLoader.h"
#include "OpenFileDlg.h"
#include "PageNoButton.h"
#include "UbImgButton.h"
#include "helper_ServiceFixture.h"

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QThreadPool>

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Seventeen items of the demo user: sixteen public wallets and, oldest, one private bag uploaded
// as a real package, so it has a thumbnail and its viewer keys.
class OpenFileDlgTest : public ServiceFixture
{
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        // The bag is uploaded before the wallets, which makes it the oldest item. The list shows
        // the newest first, so row 0 of page 1 is the last wallet stored.
        bagId = NewItem();
        PackageContent bag;
        bag.publication = Publication::Private;
        const ServiceReply upload = Upload(DemoFileName(), MakePackage(bagId, bag));
        ASSERT_EQ(AnswerText(upload.body, QStringLiteral("Result")), QStringLiteral("Success"));
        for (int i = 0; i < 16; ++i) {
            CServiceItemSummary summary;
            summary.itemNm = QString::fromUtf8("지갑 %1").arg(i);
            // The wallets go straight into the service database, with no package, so they have no
            // viewer keys.
            ASSERT_TRUE(service->Database().StoreUpload(NewItem(), 100, summary));
        }
    }
    void TearDown() override
    {
        // Workers still talking to the service finish before it stops.
        QThreadPool::globalInstance()->waitForDone();
        ServiceFixture::TearDown();
    }

    ItemBrowserSession Session() const
    {
        // User, partner code and key of the demo account, in the order ItemBrowserSession takes
        // them.
        return {Host(), QStringLiteral("demo"), QStringLiteral("P0001"), QLatin1String(kDemoKey)};
    }

    // Shows the dialog and waits for its first list.
    static bool Opened(COpenFileDlg &dialog)
    {
        // The spy is made before open, so an answer that arrives at once is still counted. False
        // means no list came within ten seconds.
        QSignalSpy answered(&dialog, &COpenFileDlg::ListAnswered);
        dialog.open();
        return answered.wait(10000);
    }

    static bool Answered(COpenFileDlg &dialog, const std::function<void()> &action)
    {
        QSignalSpy answered(&dialog, &COpenFileDlg::ListAnswered);
        action();
        // The count is checked first because the action may already have produced the answer, and
        // wait would then wait for a second one.
        return answered.count() > 0 || answered.wait(10000);
    }

    static QMessageBox *Message(COpenFileDlg &dialog)
    {
        // The dialog's message box is found by its object name. Null means no box is open.
        return dialog.findChild<QMessageBox *>(QStringLiteral("itemBrowserMessage"));
    }

    static QList<int> VisiblePages(COpenFileDlg &dialog)
    {
        QList<int> pages;
        // Only visible buttons count, so the result is the shown page numbers in button order.
        for (int k = 0; k < COpenFileDlg::kPageButtonCount; ++k) {
            if (dialog.PageButton(k)->isVisible())
                pages.append(dialog.PageButton(k)->PageNo());
        }
        return pages;
    }

    static void DoubleClickRow(QTableWidget *list, int row)
    {
        // The first click selects the row, and the double click on the same point then opens it.
        const QPoint at = list->visualItemRect(list->item(row, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    QString bagId;
};

QByteArray Png(QSize size)
{
    // Builds PNG bytes of a solid picture of the given size, as the service would send them.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(ItemThumbnailLoader, DecodeFitsThePictureIntoTheBound)
{
    // The first three rows fit into 48 × 36 and keep their proportions: 640 × 480 becomes 48 × 36,
    // and 100 × 400 becomes 9 × 36 (400 × 0.09 = 36). 10 × 10 stays as it is. Bytes that are no
    // picture give a null image, whose size is 0 × 0.
    const struct
    {
        const char *name;
        QByteArray bytes;
        QSize expected; // 0 × 0: no picture
    } rows[] = {
        {"wideIsScaledDown", Png({640, 480}), {48, 36}},
        {"tallKeepsItsProportions", Png({100, 400}), {9, 36}},
        {"smallIsNotEnlarged", Png({10, 10}), {10, 10}},
        {"bytesThatAreNoPicture", QByteArray("<html>not found</html>"), {0, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CItemThumbnailLoader::Decode(row.bytes).size(), row.expected);
    }
    // Fetch with a file: URL yields a null image.
    EXPECT_TRUE(CItemThumbnailLoader::Fetch(QStringLiteral("file:///etc/passwd")).isNull());
}

TEST_F(OpenFileDlgTest, OpeningListsThePageAndThePagingButtonsMove)
{
    COpenFileDlg dialog(Session());
    ASSERT_TRUE(Opened(dialog));
    // 17 items at fifteen per page give two pages: 15 rows on page 1 and 2 on page 2.
    EXPECT_EQ(dialog.List()->rowCount(), 15);
    EXPECT_EQ(dialog.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(dialog.List()->item(0, 0)->text(), QString::fromUtf8("지갑 15"));
    EXPECT_EQ(dialog.CountLabel()->text(), QString::fromUtf8("17 건  |  1/2 페이지"));
    EXPECT_EQ(VisiblePages(dialog), QList<int>({1, 2}));
    EXPECT_TRUE(dialog.PageButton(0)->IsCurrent());
    EXPECT_FALSE(dialog.PageButton(1)->IsCurrent());

    // Every button that can move does, "<<" and ">>" included with only two pages.
    const struct
    {
        const char *name;
        std::function<QAbstractButton *()> button;
        int page;
        int rows;
    } steps[] = {
        {"pageButtonTwo", [&] { return dialog.PageButton(1); }, 2, 2},
        {"backTenToTheFirst", [&] { return dialog.Button(COpenFileDlg::kBackTenId); }, 1, 15},
        {"forwardTenToTheLast", [&] { return dialog.Button(COpenFileDlg::kForwardTenId); }, 2, 2},
        {"previous", [&] { return dialog.Button(COpenFileDlg::kPreviousId); }, 1, 15},
        {"next", [&] { return dialog.Button(COpenFileDlg::kNextId); }, 2, 2},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // step.button() is called only when the click happens, so it returns the dialog's current
        // button.
        ASSERT_TRUE(Answered(dialog, [&] { QTest::mouseClick(step.button(), Qt::LeftButton); }));
        EXPECT_EQ(dialog.PageBar().Current(), step.page);
        EXPECT_EQ(dialog.List()->rowCount(), step.rows);
        EXPECT_TRUE(dialog.PageButton(step.page - 1)->IsCurrent());
    }
    EXPECT_EQ(dialog.CountLabel()->text(), QString::fromUtf8("17 건  |  2/2 페이지"));
    EXPECT_EQ(Message(dialog), nullptr);
    // ">" on the last page does nothing.
    QTest::mouseClick(dialog.Button(COpenFileDlg::kNextId), Qt::LeftButton);
    // No request is sent, so the dialog is not busy afterwards.
    EXPECT_FALSE(dialog.IsBusy());
}

TEST_F(OpenFileDlgTest, ChangingTheVisibilityListsAtOnce)
{
    COpenFileDlg dialog(Session());
    ASSERT_TRUE(Opened(dialog));
    // "전체" to "공개": the private bag drops out without pressing "검색".
    ASSERT_TRUE(Answered(dialog, [&] { QTest::keyClick(dialog.VisibilityBox(), Qt::Key_Down); }));
    EXPECT_EQ(dialog.VisibilityBox()->currentText(), QString::fromUtf8("공개"));
    EXPECT_EQ(dialog.CountLabel()->text(), QString::fromUtf8("16 건  |  1/2 페이지"));
    // And paging keeps to it.
    ASSERT_TRUE(Answered(dialog, [&] { QTest::mouseClick(dialog.PageButton(1), Qt::LeftButton); }));
    // Page 2 of the public list holds only the oldest wallet, because the even older private bag
    // is left out.
    EXPECT_EQ(dialog.List()->rowCount(), 1);
    EXPECT_EQ(dialog.List()->item(0, 0)->text(), QString::fromUtf8("지갑 0"));
}

TEST_F(OpenFileDlgTest, EveryColumnShowsWholeWithinTheList)
{
    COpenFileDlg dialog(Session());
    ASSERT_TRUE(Opened(dialog));
    QTableWidget *list = dialog.List();
    // Column 5 holds a date. It must be at least as wide as its text, and all the columns together
    // must fit inside the viewport.
    const QString date = list->item(0, 5)->text();
    ASSERT_FALSE(date.isEmpty());
    EXPECT_GE(list->columnWidth(5), list->fontMetrics().horizontalAdvance(date));
    int width = 0;
    for (int column = 0; column < list->columnCount(); ++column)
        width += list->columnWidth(column);
    EXPECT_LE(width, list->viewport()->width());
}

TEST_F(OpenFileDlgTest, EnterSearchesAndDoubleClickOpensTheItemWithItsKeys)
{
    COpenFileDlg dialog(Session());
    ASSERT_TRUE(Opened(dialog));
    // The spy is made before searching, so a thumbnail shown during the search is counted.
    QSignalSpy thumbnails(&dialog, &COpenFileDlg::ThumbnailShown);
    dialog.SearchEdit()->setText(QString::fromUtf8("가죽"));
    ASSERT_TRUE(Answered(dialog, [&] { QTest::keyClick(dialog.SearchEdit(), Qt::Key_Return); }));
    EXPECT_TRUE(dialog.isVisible());
    // The search matches one item. The double click below shows it is the bag, the only item
    // uploaded as a package.
    EXPECT_EQ(dialog.List()->rowCount(), 1);
    EXPECT_EQ(dialog.CountLabel()->text(), QString::fromUtf8("1 건  |  1/1 페이지"));
    EXPECT_EQ(VisiblePages(dialog), QList<int>({1}));

    ASSERT_TRUE(thumbnails.count() > 0 || thumbnails.wait(10000));
    const QIcon icon = dialog.List()->item(0, 0)->icon();
    ASSERT_FALSE(icon.isNull());
    // The icon's first size must lie within the loader's bound.
    const QSize shown = icon.availableSizes().value(0);
    EXPECT_LE(shown.width(), CItemThumbnailLoader::kBound.width());
    EXPECT_LE(shown.height(), CItemThumbnailLoader::kBound.height());

    // Open with nothing chosen keeps the dialog.
    dialog.List()->clearSelection();
    // With no row selected, Open leaves the dialog open.
    QTest::mouseClick(dialog.Button(COpenFileDlg::kOpenId), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());

    DoubleClickRow(dialog.List(), 0);
    EXPECT_FALSE(dialog.isVisible());
    // The chosen item carries the bag's id and the same three viewer keys the service database
    // stored for it.
    EXPECT_EQ(dialog.result(), COpenFileDlg::kOpenResult);
    const COpenItem chosen = dialog.SelectedItem();
    const std::optional<CServiceItem> stored = service->Database().FindItem(bagId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(chosen.itemId, bagId);
    EXPECT_FALSE(chosen.key1.isEmpty());
    EXPECT_EQ(chosen.key1, stored->key1);
    EXPECT_EQ(chosen.key2, stored->key2);
    EXPECT_EQ(chosen.key3, stored->key3);
}

TEST_F(OpenFileDlgTest, SearchWithoutResultsEmptiesTheBarAndSays)
{
    COpenFileDlg dialog(Session());
    ASSERT_TRUE(Opened(dialog));
    dialog.SearchEdit()->setText(QString::fromUtf8("없는 제목"));
    ASSERT_TRUE(Answered(dialog, [&] {
        QTest::mouseClick(dialog.Button(COpenFileDlg::kSearchId), Qt::LeftButton);
    }));
    EXPECT_EQ(dialog.List()->rowCount(), 0);
    // With no results there are no page buttons, and the label shows 0 of 0 pages.
    EXPECT_EQ(dialog.CountLabel()->text(), QString::fromUtf8("0 건  |  0/0 페이지"));
    EXPECT_TRUE(VisiblePages(dialog).isEmpty());
    // Said over the empty list, not in a box to close.
    EXPECT_EQ(Message(dialog), nullptr);
    EXPECT_TRUE(dialog.EmptyLine()->isVisible());
    EXPECT_EQ(dialog.EmptyLine()->text(), QString::fromUtf8("등록된 파일이 없습니다."));
    EXPECT_TRUE(dialog.isVisible());

    dialog.SearchEdit()->clear();
    // An empty search with Return brings back the full first page and hides the empty line again.
    ASSERT_TRUE(Answered(dialog, [&] { QTest::keyClick(dialog.SearchEdit(), Qt::Key_Return); }));
    EXPECT_EQ(dialog.List()->rowCount(), 15);
    EXPECT_FALSE(dialog.EmptyLine()->isVisible());
}

TEST_F(OpenFileDlgTest, FailedRequestSaysSoAndCancelEndsWithTwo)
{
    ItemBrowserSession session = Session();
    // The request to this address fails. Opened still returns true, so ListAnswered is emitted for
    // a failed answer too.
    session.serviceHost = QStringLiteral("127.0.0.1:1"); // nothing listens there
    COpenFileDlg dialog(session);
    QSignalSpy finished(&dialog, &QDialog::finished);
    ASSERT_TRUE(Opened(dialog));
    ASSERT_NE(Message(dialog), nullptr);
    EXPECT_EQ(Message(dialog)->text(), QString::fromUtf8("파일을 불러오지 못했습니다"));
    EXPECT_EQ(dialog.CountLabel()->text(), QString::fromUtf8("0 건  |  0/0 페이지"));
    // The error box is closed with OK before Cancel is clicked. Cancel then finishes the dialog
    // once, with kCancelResult, and leaves SelectedItem without an id.
    Message(dialog)->button(QMessageBox::Ok)->click();

    QTest::mouseClick(dialog.Button(COpenFileDlg::kCancelId), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), COpenFileDlg::kCancelResult);
    EXPECT_TRUE(dialog.SelectedItem().itemId.isEmpty());
}

TEST_F(OpenFileDlgTest, ClosingWhileTheListIsComingIsSafe)
{
    // The dialog is deleted while its first request is still running, as IsBusy and the wait
    // cursor show.
    auto *dialog = new COpenFileDlg(Session());
    dialog->open();
    EXPECT_TRUE(dialog->IsBusy());
    EXPECT_EQ(dialog->cursor().shape(), Qt::WaitCursor);
    delete dialog;
    // The worker is allowed to finish, and anything it posted is then delivered. The test passes
    // if none of this touches the deleted dialog.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

} // namespace
