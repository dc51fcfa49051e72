// The product round trip through the editor's own flows against the bundled content service,
// running in this process on 127.0.0.1: save options, item id, package, upload, item choice,
// download and read. Only the choices a user makes in dialogs are answered by the test.
#include "Category.h"
#include "DialogAnswerer.h"
#include "DrLine.h"
#include "DrMgr.h"
#include "DrTextBox.h"
#include "LoopbackServer.h"
#include "MainDlg.h"
#include "MainLayout.h"
#include "OpenItem.h"
#include "PackageNames.h"
#include "ProductFlows.h"
#include "UbUnzip.h"
#include "VmEditCtrl.h"
#include "helper_ServiceFixture.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QImageReader>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace MainLayout;

namespace {

// Each test gets a fresh work folder, session and seams, and every dialog the window would show is
// answered from the fields below, so a test sets a field before the command that asks.
class ProductFlows : public ServiceFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, so Host() is known before it goes into the session.
        ServiceFixture::SetUp();
        ASSERT_TRUE(work.isValid());
        session.userId = QStringLiteral("demo");
        session.pnsCd = QStringLiteral("P0001");
        session.loginKey = QLatin1String(kDemoKey);
        session.serviceHost = Host();
        session.tempFolder = work.filePath(QStringLiteral("__temp__"));
        session.downFolder = session.tempFolder + QStringLiteral("/__down__");
        // mkpath also creates the working folder above the download folder.
        ASSERT_TRUE(QDir().mkpath(session.downFolder));
        // The visibility the dialog opened on is recorded before it is overwritten, which lets a
        // test check what the next save offers.
        seams.chooseSaveOptions = [this](QWidget *, Publication &type, bool &social) {
            ++saveOptionsAsked;
            offeredTypes.append(type);
            type = typeChosen;
            social = socialChosen;
            return saveOptionsOk;
        };
        // Only the product page is recorded, and it is recorded even when the post is made to
        // fail.
        seams.postToSocial = [this](QWidget *, CProduct &product) {
            socialPosts.append(product.publication.vmiUrl);
            return socialPostWorks;
        };
        // An empty chosen item id stands for a cancelled item browser.
        seams.chooseItem = [this](QWidget *, COpenItem &item) {
            item = chosen;
            return !chosen.itemId.isEmpty();
        };
        // The address is recorded before the result is reported, so a preview with a failing
        // browser still lists it.
        seams.openUrl = [this](QWidget *, const QUrl &url) {
            opened.append(url);
            return browserWorks;
        };
        // The photo dialog only counts its calls and returns nothing, so photographs come in
        // through AddPhotoFiles alone.
        seams.choosePhotoFiles = [this](QWidget *) {
            ++photoDialogs;
            return QStringList();
        };
        // The title has a character outside the Basic Multilingual Plane and the explanation has a
        // CRLF break, so the round trip has to keep both.
        seams.editItemInfo = [](QWidget *, CItemInfo &header) {
            header.title = QString::fromUtf8("가죽 지갑 😀");
            header.explanation = QStringLiteral("line one\r\nline two");
            return true;
        };
    }

    std::unique_ptr<CMainDlg> MakeWindow()
    {
        auto window = std::make_unique<CMainDlg>(session, seams);
        window->show();
        // EXPECT is used instead of ASSERT because gtest's ASSERT macros can only be used in
        // functions that return void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // A second editor on a working folder of its own (another installation), with the item
    // chosen in its item browser already opened.
    std::unique_ptr<CMainDlg> OpenInAnotherEditor(const QString &itemId)
    {
        // This changes the fixture's own session, so later folder searches in a test look in the
        // second editor's folder.
        session.tempFolder = work.filePath(QStringLiteral("second/__temp__"));
        session.downFolder = session.tempFolder + QStringLiteral("/__down__");
        EXPECT_TRUE(QDir().mkpath(session.downFolder));
        auto second = MakeWindow();
        // The item id has to be set before the open command, because the chooseItem seam answers
        // with it.
        chosen.itemId = itemId;
        second->RunCommand(CmdOpen);
        return second;
    }

    // Makes a solid photograph with a white square at (100, 100), one third of the size; for 640
    // by 480 the square is 213 by 160.
    QString MakePhoto(const QString &name, QSize size = QSize(640, 480))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(90, 120, 40));
        // The temporary painter ends at the end of the statement, before the image is saved.
        QPainter(&image).fillRect(QRect(QPoint(100, 100), size / 3), Qt::white);
        const QString path = work.filePath(name);
        // The format is taken from the file name's suffix.
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Three photographs large enough that a save of them takes a noticeable moment.
    QStringList MakeLargePhotos()
    {
        QStringList photos;
        for (int i = 0; i < 3; ++i)
            photos << MakePhoto(QStringLiteral("big%1.jpg").arg(i), QSize(4000, 3000));
        return photos;
    }

    QTemporaryDir work;
    MainSession session;
    MainWindowSeams seams;
    DialogAnswerer answerer; // the window's message boxes, answered
    // These references are bound to the answerer's fields, so they must be declared after the
    // answerer, which is initialised first.
    QStringList &questions = answerer.questions;
    QStringList &messages = answerer.messages;
    bool &answerYes = answerer.answerYes;
    bool saveOptionsOk = true;
    int saveOptionsAsked = 0;
    Publication typeChosen = Publication::Private;
    QList<Publication> offeredTypes; // the visibility the save options opened on, each time
    bool socialChosen = false;
    QStringList socialPosts; // the product page of each product posted
    bool socialPostWorks = true;
    bool browserWorks = true;
    int photoDialogs = 0;
    COpenItem chosen;
    QList<QUrl> opened;
};

TEST_F(ProductFlows, CancelledSaveOptionsAskForNoItemId)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    // Cancelling the save options must stop the save before an item id is asked for, and the
    // product must stay unsaved with no message shown.
    saveOptionsOk = false;
    window->RunCommand(CmdSave);
    EXPECT_EQ(saveOptionsAsked, 1);
    EXPECT_TRUE(window->Editor().Product().header.itemId.isEmpty());
    EXPECT_TRUE(window->Editor().IsModified());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ProductFlows, SavedProductOpensEqualInAFreshEditorAndPreviews)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles({MakePhoto(QStringLiteral("a.jpg")),
                                     MakePhoto(QStringLiteral("b.png"), QSize(500, 700))}),
              2);
    // The two points are 500 pixels apart for 50 mm, so the scale is 10 pixels per millimetre,
    // which the read-back check expects.
    ASSERT_TRUE(window->Editor().ApplyMeasurement(QPointF(100, 200), QPointF(600, 200), 50, 1));
    CItemInfo header(window->Editor().Product().header);
    header.htmlDescription = QStringLiteral("<p><b>Handmade</b> €</p>");
    // The category is the one whose path name and id must come back unchanged from the service.
    auto *category = new CCategory;
    category->pathName = QString::fromUtf8("패션|가방");
    category->id = QStringLiteral("C0102");
    header.categories.Append(category);
    window->Editor().SetHeader(header);
    // A line drawn on the second photograph, which the save writes back first.
    ASSERT_TRUE(window->Editor().SelectPhoto(1));
    CDrMgr lines;
    auto *line = new CDrLine(&lines);
    line->X1 = 10;
    line->Y1 = 20;
    line->X2 = 300;
    line->Y2 = 400;
    lines.AddTail(line);
    window->Canvas()->SetAnnotations(lines);

    window->RunCommand(CmdSave);
    ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    ASSERT_FALSE(window->Editor().IsModified());
    // The save writes the canvas annotations back to the product before packaging it.
    ASSERT_EQ(window->Editor().Product().PhotoAt(1)->annotations.Count(), 1);
    const QString itemId = window->Editor().Product().header.itemId;
    ASSERT_FALSE(itemId.isEmpty());
    EXPECT_EQ(window->Editor().Product().publication.success, 1);
    EXPECT_EQ(window->Editor().Product().header.publication, Publication::Private);

    // A second save keeps the item id.
    window->Editor().SetHeader(window->Editor().Product().header);
    window->RunCommand(CmdSave);
    EXPECT_EQ(window->Editor().Product().header.itemId, itemId);
    EXPECT_FALSE(window->Editor().IsModified());

    window->RunCommand(CmdPreview);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].toString().contains(itemId));
    EXPECT_TRUE(questions.isEmpty()); // it is on the service: nothing to ask

    // A fresh editor opens what was saved.
    session.tempFolder = work.filePath(QStringLiteral("second/__temp__"));
    session.downFolder = session.tempFolder + QStringLiteral("/__down__");
    ASSERT_TRUE(QDir().mkpath(session.downFolder));
    auto second = MakeWindow();
    chosen.itemId = itemId;
    chosen.key1 = QStringLiteral("k1");
    second->RunCommand(CmdOpen);
    ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    const CProduct &saved = window->Editor().Product();
    const CProduct &read = second->Editor().Product();
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.header.title, saved.header.title);
    EXPECT_EQ(read.header.explanation, saved.header.explanation);
    EXPECT_EQ(read.header.htmlDescription, saved.header.htmlDescription);
    // Only the first photograph was measured: 50 mm at 10 pixels per millimetre, while the second
    // keeps a length of 0.
    EXPECT_EQ(read.PhotoAt(0)->LengthMm, 50);
    EXPECT_NEAR(read.PhotoAt(0)->ImagePixelPerMilli, 10, 1e-9);
    EXPECT_EQ(read.PhotoAt(1)->LengthMm, 0);
    ASSERT_EQ(read.header.categories.Count(), 1);
    EXPECT_EQ(read.header.categories.At(0)->pathName, QString::fromUtf8("패션|가방"));
    EXPECT_EQ(read.header.categories.At(0)->id, QStringLiteral("C0102"));
    EXPECT_EQ(read.PhotoAt(0)->annotations.Count(), 0);
    ASSERT_EQ(read.PhotoAt(1)->annotations.Count(), 1);
    const auto *readLine = dynamic_cast<const CDrLine *>(read.PhotoAt(1)->annotations.GetAt(0));
    ASSERT_NE(readLine, nullptr);
    EXPECT_EQ(QPointF(readLine->X2, readLine->Y2), QPointF(300, 400));
    EXPECT_EQ(read.publication.key1, QStringLiteral("k1"));
    EXPECT_EQ(second->Editor().CurrentPhoto(), 0);
    EXPECT_FALSE(second->Editor().IsModified());
}

TEST_F(ProductFlows, ANewOrderIsThePackagesOrder)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles({MakePhoto(QStringLiteral("a.jpg"), QSize(640, 480)),
                                     MakePhoto(QStringLiteral("b.jpg"), QSize(500, 700)),
                                     MakePhoto(QStringLiteral("c.jpg"), QSize(300, 300))}),
              3);
    // Each new position i takes the old photograph at order[i], so the new order is c, a, b with
    // sizes 300x300, 640x480 and 500x700, as listed in expected.
    ASSERT_TRUE(window->Editor().ApplyOrder({2, 0, 1}));
    window->RunCommand(CmdSave);
    ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

    auto second = OpenInAnotherEditor(window->Editor().Product().header.itemId);
    const CProduct &read = second->Editor().Product();
    ASSERT_EQ(read.Count(), 3);
    const QSize expected[] = {{300, 300}, {640, 480}, {500, 700}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QImageReader(read.PhotoAt(i)->workingPath).size(), expected[i]) << i;

    // The package itself: its full images are numbered, and stored, in the new order.
    QDirIterator found(session.tempFolder, {QStringLiteral("item.dat")}, QDir::Files,
                       QDirIterator::Subdirectories);
    ASSERT_TRUE(found.hasNext());
    CUbUnzip archive;
    ASSERT_TRUE(archive.Open(found.next()));
    ZipItem count;
    // Index -1 fills count.index with the number of entries, which bounds the loop.
    ASSERT_TRUE(archive.GetItem(-1, count));
    QStringList fullImages;
    std::vector<int> indexes;
    for (int i = 0; i < count.index; ++i) {
        ZipItem item;
        // Only .vmi members are collected, in archive order, and their entry positions are kept
        // for UnzipItem.
        if (archive.GetItem(i, item) && item.name.endsWith(QLatin1String(".vmi"))) {
            fullImages << item.name;
            indexes.push_back(i);
        }
    }
    const QString id = window->Editor().Product().header.itemId;
    ASSERT_EQ(fullImages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Member numbers start at 1, so position i is member i + 1.
        EXPECT_EQ(fullImages[i], CPackageNames::MemberFileName(id, i + 1, QStringLiteral("vmi")));
        const QString unpacked = work.filePath(QStringLiteral("member-%1.jpg").arg(i));
        // A return of 0 means the entry was unpacked.
        ASSERT_EQ(archive.UnzipItem(indexes[size_t(i)], unpacked), 0);
        EXPECT_EQ(QImageReader(unpacked).size(), expected[i]) << i;
    }
}

TEST_F(ProductFlows, FailedOpenLeavesTheOpenProductAlone)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    // The working file path is kept so the test can check that a failed open neither replaces the
    // photograph nor deletes its file.
    const QString working = window->Editor().Product().PhotoAt(0)->workingPath;

    // Unsaved changes are asked about, and "No" keeps everything.
    answerYes = false;
    // This id is not on the service, so the download fails.
    chosen.itemId = QStringLiteral("no-such-item");
    window->RunCommand(CmdOpen);
    // Answering no to the unsaved-changes question stops the open before any download, so no error
    // message is shown.
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(messages.isEmpty());

    answerYes = true;
    window->RunCommand(CmdOpen);
    EXPECT_FALSE(messages.isEmpty()); // the download's own error text
    ASSERT_EQ(window->Editor().Product().Count(), 1);
    EXPECT_EQ(window->Editor().Product().PhotoAt(0)->workingPath, working);
    EXPECT_TRUE(QFileInfo::exists(working));
    EXPECT_TRUE(window->Editor().IsModified());
}

TEST_F(ProductFlows, FailedUploadKeepsTheRecordAndTheFlag)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    window->RunCommand(CmdSave);
    ASSERT_FALSE(window->Editor().IsModified());
    const CUploadResult before = window->Editor().Product().publication;
    const Publication typeBefore = window->Editor().Product().header.publication;

    // The service goes away: the item id is known, so only the upload can fail.
    window->Editor().SetHeader(window->Editor().Product().header);
    // server and thread come from the service fixture; stopping the server and joining its thread
    // leaves the host unreachable.
    server.stop();
    thread.join();
    // Asking for Public here lets the check below show that a failed upload does not keep the
    // newly chosen visibility.
    seams.chooseSaveOptions = [](QWidget *, Publication &type, bool &) {
        type = Publication::Public;
        return true;
    };
    // A separate flows object, built with the replaced seams, its own message sink and a
    // confirmation that always agrees, runs the save directly.
    CProductFlows other(window.get(), session, seams,
                        {[this](const QString &text) { messages.append(text); },
                         [](const QString &) { return true; },
                         {}});
    EXPECT_FALSE(other.Save(window->Editor().Product(), window->Calibration()));
    EXPECT_FALSE(messages.isEmpty());
    EXPECT_EQ(window->Editor().Product().publication.key1, before.key1);
    EXPECT_EQ(window->Editor().Product().publication.vmiUrl, before.vmiUrl);
    EXPECT_EQ(window->Editor().Product().header.publication, typeBefore);
    EXPECT_TRUE(window->Editor().IsModified());
}

TEST_F(ProductFlows, SocialPostFollowsTheUploadOnlyWhenChosen)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    window->RunCommand(CmdSave);
    ASSERT_FALSE(window->Editor().IsModified());
    EXPECT_TRUE(socialPosts.isEmpty());

    socialChosen = true;
    window->Editor().SetHeader(window->Editor().Product().header);
    window->RunCommand(CmdSave);
    ASSERT_FALSE(window->Editor().IsModified());
    EXPECT_EQ(window->StatusText(), QString::fromUtf8("저장했습니다. 페이스북에 올렸습니다."));
    // Posted once, with the record of the upload just made.
    ASSERT_EQ(socialPosts.size(), 1);
    EXPECT_FALSE(socialPosts.first().isEmpty());
    EXPECT_EQ(socialPosts.first(), window->Editor().Product().publication.vmiUrl);

    // A post that fails is said too; the save stands.
    socialPostWorks = false;
    window->Editor().SetHeader(window->Editor().Product().header);
    window->RunCommand(CmdSave);
    EXPECT_FALSE(window->Editor().IsModified());
    EXPECT_EQ(window->StatusText(),
              QString::fromUtf8("저장했습니다. 페이스북에는 올리지 못했습니다."));
    // A failed post is still recorded, because the seam appends the address before returning
    // false.
    ASSERT_EQ(socialPosts.size(), 2);

    // A failed upload posts nothing.
    window->Editor().SetHeader(window->Editor().Product().header);
    // With the service gone the upload fails, and the social seam must not be called.
    server.stop();
    thread.join();
    window->RunCommand(CmdSave);
    EXPECT_TRUE(window->Editor().IsModified());
    EXPECT_EQ(socialPosts.size(), 2);
}

TEST_F(ProductFlows, PreviewOfAnUnsavedProductAsksFirst)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    // Declining the question must leave nothing opened and no item id requested.
    answerYes = false;
    window->RunCommand(CmdPreview);
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(window->Editor().Product().header.itemId.isEmpty());
}

TEST_F(ProductFlows, TextBoxesAndTheVisibilityComeBackFromTheService)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    EXPECT_EQ(photoDialogs, 1) << "a new product asks for its photographs at once";
    ASSERT_EQ(window->AddPhotoFiles({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    CDrMgr boxes;
    auto *box = new CDrTextBox(&boxes);
    // Angle brackets, a line break and non-ASCII letters must all come back unchanged, and the
    // fractional X checks that coordinates are not rounded.
    box->Text = QString::fromUtf8("가죽 <두께> 2 mm\n손바느질");
    box->X = 40.5;
    box->Y = 60;
    box->Width = 220;
    box->Height = 70;
    box->Properties.FontSize = 18;
    box->Properties.Align = 2;
    box->Properties.BackColor = 0x00FFFF;
    boxes.AddTail(box);
    window->Canvas()->SetAnnotations(boxes);

    window->RunCommand(CmdSave);
    ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->StatusText(), QString::fromUtf8("저장했습니다."));
    // Saved private: the next save offers private again, not the default.
    window->Editor().SetHeader(window->Editor().Product().header);
    window->RunCommand(CmdSave);
    // The first save opened on Unknown; the second opened on the Private that was saved.
    EXPECT_EQ(offeredTypes, (QList<Publication> {Publication::Unknown, Publication::Private}));

    auto second = OpenInAnotherEditor(window->Editor().Product().header.itemId);
    ASSERT_EQ(second->Editor().Product().Count(), 1);
    const CDrMgr &read = second->Editor().Product().PhotoAt(0)->annotations;
    ASSERT_EQ(read.Count(), 1);
    const auto *readBox = dynamic_cast<const CDrTextBox *>(read.GetAt(0));
    ASSERT_NE(readBox, nullptr);
    EXPECT_EQ(readBox->Text, box->Text);
    EXPECT_EQ(QRectF(readBox->X, readBox->Y, readBox->Width, readBox->Height),
              QRectF(40.5, 60, 220, 70));
    EXPECT_EQ(readBox->Properties.FontSize, 18);
    EXPECT_EQ(readBox->Properties.Align, 2);
    EXPECT_EQ(readBox->Properties.BackColor, 0x00FFFF);
    // The second editor's save options must open on Private, which was read back from the service;
    // cancelling them records the offer without saving.
    second->Editor().SetHeader(second->Editor().Product().header);
    saveOptionsOk = false;
    second->RunCommand(CmdSave);
    EXPECT_EQ(offeredTypes.last(), Publication::Private);
}

TEST_F(ProductFlows, UndoingDetailsAfterASaveKeepsTheItem)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    CItemInfo header(window->Editor().Product().header);
    header.title = QStringLiteral("before the save");
    window->Editor().SetHeader(header);
    window->RunCommand(CmdSave);
    const QString itemId = window->Editor().Product().header.itemId;
    ASSERT_FALSE(itemId.isEmpty());

    header = window->Editor().Product().header;
    header.title = QStringLiteral("after the save");
    window->Editor().SetHeader(header);
    // The first undo takes back the new title and the second takes back the title set before the
    // save, and neither step may lose the item id or the visibility.
    for (int step = 0; step < 2; ++step) {
        ASSERT_TRUE(window->Undo()) << step; // the title after, then the one before the save
        EXPECT_EQ(window->Editor().Product().header.itemId, itemId) << step;
        EXPECT_EQ(window->Editor().Product().header.publication, Publication::Private) << step;
    }
    // The title left is the one the editItemInfo seam gave the new product.
    EXPECT_EQ(window->Editor().Product().header.title, QString::fromUtf8("가죽 지갑 😀"));
    ASSERT_TRUE(window->Redo());
    EXPECT_EQ(window->Editor().Product().header.itemId, itemId);
    // After the redo the save must reuse the item id rather than create a second item.
    window->RunCommand(CmdSave);
    EXPECT_EQ(window->Editor().Product().header.itemId, itemId)
        << "the same item, not a second one";
}

TEST_F(ProductFlows, AFailedOpenKeepsWhatUndoHoldsAndTheOpenedProductGoesWithTheWindow)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    window->RunCommand(CmdSave);
    chosen.itemId = window->Editor().Product().header.itemId;
    // The first window is destroyed before the item is opened elsewhere.
    window.reset();

    // This local window hides the fixture's list of opened addresses for the rest of the test.
    auto opened = MakeWindow();
    opened->RunCommand(CmdOpen);
    ASSERT_EQ(opened->Editor().Product().Count(), 1);
    ASSERT_TRUE(opened->Editor().DeletePhoto());
    // This open fails after the deletion, and it must not discard the deleted photograph's file,
    // which undo still needs.
    chosen.itemId = QStringLiteral("no-such-item");
    opened->RunCommand(CmdOpen);
    EXPECT_FALSE(messages.isEmpty());
    // The deleted photograph's file was the history's: undo brings it back whole.
    ASSERT_TRUE(opened->Undo());
    ASSERT_EQ(opened->Editor().Product().Count(), 1);
    EXPECT_FALSE(QImage(opened->Editor().Product().PhotoAt(0)->workingPath).isNull());
    EXPECT_TRUE(opened->Canvas()->HasImage());

    // Closing leaves no photograph and no package of the product on disk.
    answerYes = true;
    opened->close();
    // Hidden and system files are included, so nothing the product left behind in the working
    // folder can escape the check.
    QDirIterator left(session.tempFolder, QDir::Files | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    QStringList files;
    while (left.hasNext())
        files << left.next();
    EXPECT_TRUE(files.isEmpty()) << files.join(QLatin1Char(' ')).toStdString();
}

TEST_F(ProductFlows, CancellingThePreparationKeepsTheWindowBlockedUntilItEnds)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles(MakeLargePhotos()), 3);

    // Cancel as soon as the progress shows; from then until the save returns, every look finds
    // a modal dialog over the window, so a New or an Open cannot reach the product.
    bool returned = false;
    bool cancelled = false;
    int looksAfterCancel = 0;
    int unblocked = 0;
    // The timer fires inside the event loop that runs during the save, every 5 ms.
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (returned)
            return;
        auto *progress = window->findChild<QProgressDialog *>();
        // Until the cancel is clicked, the lambda only waits for a visible progress dialog and
        // clicks its first push button.
        if (!cancelled) {
            if (!progress || !progress->isVisible())
                return;
            auto *button = progress->findChild<QPushButton *>();
            // A failed ASSERT here only returns from the lambda; the test is still marked as
            // failed.
            ASSERT_NE(button, nullptr);
            cancelled = true;
            button->click();
            return;
        }
        ++looksAfterCancel;
        if (!QApplication::activeModalWidget())
            ++unblocked;
    });
    watcher.start();
    window->RunCommand(CmdSave);
    // The timer keeps running until it is destroyed, so this flag stops the lambda from counting
    // after the save returns.
    returned = true;
    EXPECT_TRUE(cancelled);
    EXPECT_GT(looksAfterCancel, 0);
    EXPECT_EQ(unblocked, 0);
    EXPECT_TRUE(window->Editor().IsModified());
    // A cancelled save must leave the product modified and show no status.
    EXPECT_TRUE(window->StatusText().isEmpty());
}

TEST_F(ProductFlows, TheWholeSaveRunsUnderOneProgressDialog)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles(MakeLargePhotos()), 3);

    // Preparation and upload: one dialog, nothing else modal in between.
    QSet<QWidget *> modals; // compared by address only: they are gone when the save returns
    bool onlyProgress = true;
    QTimer watcher;
    // Polling every 1 ms catches short-lived modal widgets between the preparation and the upload.
    watcher.setInterval(1);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            modals.insert(modal);
            onlyProgress &= qobject_cast<QProgressDialog *>(modal) != nullptr;
        }
    });
    watcher.start();
    window->RunCommand(CmdSave);
    watcher.stop();
    EXPECT_FALSE(window->Editor().IsModified());
    // Exactly one distinct modal widget, and that one a progress dialog, must have been seen
    // during the whole save.
    EXPECT_EQ(modals.size(), 1);
    EXPECT_TRUE(onlyProgress);
}

TEST_F(ProductFlows, AnItemIdThatIsNoFileNameIsNotKept)
{
    LoopbackServer hostile;
    std::string id;
    // Every GET is answered with an XML reply whose ItemId is the current row; the id is captured
    // by reference, so changing it changes the next answer.
    hostile.server.Get(".*", [&id](const httplib::Request &, httplib::Response &res) {
        res.set_content("<r><ItemId>" + id + "</ItemId></r>", "text/xml; charset=utf-8");
    });
    ASSERT_TRUE(hostile.Start());
    session.serviceHost = hostile.Host();
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    // Each id holds a path separator or a parent-folder step, and each must be rejected with the
    // same message while no item id is kept.
    for (const char *row : {"../../evil", "a/b", "x\\y"}) {
        SCOPED_TRACE(row);
        id = row;
        // Messages are cleared each round, so every row must produce exactly its own message.
        messages.clear();
        window->RunCommand(CmdSave);
        EXPECT_TRUE(window->Editor().Product().header.itemId.isEmpty());
        EXPECT_EQ(messages, QStringList {QString::fromUtf8(CProductFlows::BadAnswerMessage)});
    }
}

TEST_F(ProductFlows, PreviewWithoutABrowserShowsTheAddress)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    window->RunCommand(CmdSave);
    browserWorks = false;
    window->RunCommand(CmdPreview);
    ASSERT_EQ(opened.size(), 1);
    ASSERT_EQ(messages.size(), 1);
    // When the browser fails, the message must end with the fully encoded address so the user can
    // copy it.
    EXPECT_TRUE(messages[0].endsWith(opened[0].toString(QUrl::FullyEncoded)));
}

} // namespace
