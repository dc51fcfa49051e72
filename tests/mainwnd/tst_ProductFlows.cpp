// The product round trip through the editor's own flows against the bundled content service,
// running in this process on 127.0.0.1: save options, item id, package, upload, item choice,
// download and read. Only the choices a user makes in dialogs are answered by the test.
#include "Category.h"
#include "DrLine.h"
#include "DrMgr.h"
#include "MainDlg.h"
#include "MainLayout.h"
#include "OpenItem.h"
#include "PackageNames.h"
#include "ProductFlows.h"
#include "UbUnzip.h"
#include "VmEditCtrl.h"
#include "helper_ServiceFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QImageReader>
#include <QPainter>
#include <QTest>
#include <QUrl>

using namespace MainLayout;

namespace {

// Runs the main window against the service started by ServiceFixture, with every dialog replaced
// by a seam that records what it was asked and answers from the fields below.
class ProductFlows : public ServiceFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, because Host() comes from it.
        ServiceFixture::SetUp();
        ASSERT_TRUE(work.isValid());
        session.userId = QStringLiteral("demo");
        session.pnsCd = QStringLiteral("P0001");
        session.loginKey = QLatin1String(kDemoKey);
        session.serviceHost = Host();
        // The download folder lies inside the temporary folder, and both are made before any
        // window exists.
        session.tempFolder = work.filePath(QStringLiteral("__temp__"));
        session.downFolder = session.tempFolder + QStringLiteral("/__down__");
        ASSERT_TRUE(QDir().mkpath(session.downFolder));
        seams.showMessage = [this](QWidget *, const QString &text) {
            messages.append(text);
        };
        seams.askYesNo = [this](QWidget *, const QString &question) {
            questions.append(question);
            return answerYes;
        };
        // Counts each request for save options, always picks type 2, and succeeds or cancels as
        // saveOptionsOk says.
        seams.chooseSaveOptions = [this](QWidget *, int &type, bool &social) {
            ++saveOptionsAsked;
            type = 2;
            social = socialChosen;
            return saveOptionsOk;
        };
        // Records the product page of each post and reports success as socialPostWorks says.
        seams.postToSocial = [this](QWidget *, CProduct &product) {
            socialPosts.append(product.publication.vmiUrl);
            return socialPostWorks;
        };
        // Hands over the chosen item; an empty item id counts as a cancelled choice.
        seams.chooseItem = [this](QWidget *, COpenItem &item) {
            item = chosen;
            return !chosen.itemId.isEmpty();
        };
        seams.openUrl = [this](QWidget *, const QUrl &url) {
            opened.append(url);
            return browserWorks;
        };
        // Returns no files; the tests add photographs through AddPhotoFiles instead.
        seams.choosePhotoFiles = [this](QWidget *) {
            ++photoDialogs;
            return QStringList();
        };
        // Whenever the header dialog is used, it answers with Korean text plus an emoji and a CR
        // LF line break, so the text has to survive the round trip.
        seams.editItemInfo = [](QWidget *, CItemInfo &header) {
            header.title = QString::fromUtf8("가죽 지갑 😀");
            header.explanation = QStringLiteral("line one\r\nline two");
            return true;
        };
    }

    std::unique_ptr<CMainDlg> MakeWindow()
    {
        // The window takes the session and seams as they are when it is made, so changing the
        // folders before a second window gives that window folders of its own.
        auto window = std::make_unique<CMainDlg>(session, seams);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    QString MakePhoto(const QString &name, QSize size = QSize(640, 480))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(90, 120, 40));
        // A white block drawn from (100, 100) at a third of the size, so the photograph is not a
        // single colour.
        QPainter(&image).fillRect(QRect(QPoint(100, 100), size / 3), Qt::white);
        const QString path = work.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    QTemporaryDir work;
    MainSession session;
    MainWindowSeams seams;
    QStringList messages;
    QStringList questions;
    // By default every answer is yes or success, and each test changes only the answers it needs.
    bool answerYes = true;
    bool saveOptionsOk = true;
    int saveOptionsAsked = 0;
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
    // Cancelling the options must stop the save before any item id is obtained, with nothing shown
    // to the user.
    saveOptionsOk = false;
    window->RunCommand(CmdSave);
    EXPECT_EQ(saveOptionsAsked, 1);
    EXPECT_TRUE(window->Product().header.itemId.isEmpty());
    EXPECT_TRUE(window->IsModified());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ProductFlows, SavedProductOpensEqualInAFreshEditorAndPreviews)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles({MakePhoto(QStringLiteral("a.jpg")),
                                     MakePhoto(QStringLiteral("b.png"), QSize(500, 700))}),
              2);
    // 500 pixels for 50 mm, which is read back below as 10 pixels per mm.
    ASSERT_TRUE(window->ApplyMeasurement(QPointF(100, 200), QPointF(600, 200), 50, 1));
    CItemInfo header(window->Product().header);
    header.htmlDescription = QStringLiteral("<p><b>Handmade</b> €</p>");
    auto *category = new CCategory;
    category->pathName = QString::fromUtf8("패션|가방");
    category->id = QStringLiteral("C0102");
    header.categories.Append(category);
    window->SetHeader(header);
    // A line drawn on the second photograph, which the save writes back first.
    ASSERT_TRUE(window->SelectPhoto(1));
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
    ASSERT_FALSE(window->IsModified());
    ASSERT_EQ(window->Product().PhotoAt(1)->annotations.Count(), 1);
    const QString itemId = window->Product().header.itemId;
    ASSERT_FALSE(itemId.isEmpty());
    // The publication type is the 2 chosen in the save options.
    EXPECT_EQ(window->Product().publication.success, 1);
    EXPECT_EQ(window->Product().header.publicationType, 2);

    // A second save keeps the item id.
    window->SetHeader(window->Product().header);
    window->RunCommand(CmdSave);
    EXPECT_EQ(window->Product().header.itemId, itemId);
    EXPECT_FALSE(window->IsModified());

    window->RunCommand(CmdPreview);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].toString().contains(itemId));
    // The saved product is already on the service, so preview opens it without asking anything.
    EXPECT_TRUE(questions.isEmpty()); // it is on the service: nothing to ask

    // A fresh editor opens what was saved.
    session.tempFolder = work.filePath(QStringLiteral("second/__temp__"));
    session.downFolder = session.tempFolder + QStringLiteral("/__down__");
    ASSERT_TRUE(QDir().mkpath(session.downFolder));
    auto second = MakeWindow();
    chosen.itemId = itemId;
    // The key chosen here has to turn up in the product the second window opens.
    chosen.key1 = QStringLiteral("k1");
    second->RunCommand(CmdOpen);
    ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    const CProduct &saved = window->Product();
    const CProduct &read = second->Product();
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.header.title, saved.header.title);
    EXPECT_EQ(read.header.explanation, saved.header.explanation);
    EXPECT_EQ(read.header.htmlDescription, saved.header.htmlDescription);
    EXPECT_EQ(read.PhotoAt(0)->LengthMm, 50);
    // The scale is computed from the stored measurement, so it is compared with a tolerance.
    EXPECT_NEAR(read.PhotoAt(0)->ImagePixelPerMilli, 10, 1e-9);
    EXPECT_EQ(read.PhotoAt(1)->LengthMm, 0);
    ASSERT_EQ(read.header.categories.Count(), 1);
    EXPECT_EQ(read.header.categories.At(0)->pathName, QString::fromUtf8("패션|가방"));
    EXPECT_EQ(read.header.categories.At(0)->id, QStringLiteral("C0102"));
    // Only the second photograph carried a line, and its end point must come back unchanged.
    EXPECT_EQ(read.PhotoAt(0)->annotations.Count(), 0);
    ASSERT_EQ(read.PhotoAt(1)->annotations.Count(), 1);
    const auto *readLine = dynamic_cast<const CDrLine *>(read.PhotoAt(1)->annotations.GetAt(0));
    ASSERT_NE(readLine, nullptr);
    EXPECT_EQ(QPointF(readLine->X2, readLine->Y2), QPointF(300, 400));
    EXPECT_EQ(read.publication.key1, QStringLiteral("k1"));
    EXPECT_EQ(second->CurrentPhoto(), 0);
    EXPECT_FALSE(second->IsModified());
}

TEST_F(ProductFlows, ANewOrderIsThePackagesOrder)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles({MakePhoto(QStringLiteral("a.jpg"), QSize(640, 480)),
                                     MakePhoto(QStringLiteral("b.jpg"), QSize(500, 700)),
                                     MakePhoto(QStringLiteral("c.jpg"), QSize(300, 300))}),
              3);
    ASSERT_TRUE(window->ApplyOrder({2, 0, 1}));
    window->RunCommand(CmdSave);
    ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

    session.tempFolder = work.filePath(QStringLiteral("second/__temp__"));
    session.downFolder = session.tempFolder + QStringLiteral("/__down__");
    ASSERT_TRUE(QDir().mkpath(session.downFolder));
    auto second = MakeWindow();
    chosen.itemId = window->Product().header.itemId;
    second->RunCommand(CmdOpen);
    const CProduct &read = second->Product();
    ASSERT_EQ(read.Count(), 3);
    // Sizes a, b and c reordered by {2, 0, 1}: c, then a, then b.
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
    // Asked for index -1, the archive puts its number of entries in the item's index field.
    ASSERT_TRUE(archive.GetItem(-1, count));
    QStringList fullImages;
    std::vector<int> indexes;
    for (int i = 0; i < count.index; ++i) {
        ZipItem item;
        // Entries ending in .vmi are the full images; each index is kept so the entry can be
        // unpacked below.
        if (archive.GetItem(i, item) && item.name.endsWith(QLatin1String(".vmi"))) {
            fullImages << item.name;
            indexes.push_back(i);
        }
    }
    const QString id = window->Product().header.itemId;
    ASSERT_EQ(fullImages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Members are numbered from 1, in the new order.
        EXPECT_EQ(fullImages[i], CPackageNames::MemberFileName(id, i + 1, QStringLiteral("vmi")));
        const QString unpacked = work.filePath(QStringLiteral("member-%1.jpg").arg(i));
        // Zero is what UnzipItem returns here when the entry has been unpacked.
        ASSERT_EQ(archive.UnzipItem(indexes[size_t(i)], unpacked), 0);
        EXPECT_EQ(QImageReader(unpacked).size(), expected[i]) << i;
    }
}

TEST_F(ProductFlows, FailedOpenLeavesTheOpenProductAlone)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    const QString working = window->Product().PhotoAt(0)->workingPath;

    // Unsaved changes are asked about, and "No" keeps everything.
    answerYes = false;
    chosen.itemId = QStringLiteral("no-such-item");
    window->RunCommand(CmdOpen);
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(messages.isEmpty());

    // With yes the download of an item the service does not have fails, and the open product, its
    // working file and its modified state must all stay.
    answerYes = true;
    window->RunCommand(CmdOpen);
    EXPECT_FALSE(messages.isEmpty()); // the download's own error text
    ASSERT_EQ(window->Product().Count(), 1);
    EXPECT_EQ(window->Product().PhotoAt(0)->workingPath, working);
    EXPECT_TRUE(QFileInfo::exists(working));
    EXPECT_TRUE(window->IsModified());
}

TEST_F(ProductFlows, FailedUploadKeepsTheRecordAndTheFlag)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    window->RunCommand(CmdSave);
    ASSERT_FALSE(window->IsModified());
    const CUploadResult before = window->Product().publication;
    const int typeBefore = window->Product().header.publicationType;

    // The service goes away: the item id is known, so only the upload can fail.
    window->SetHeader(window->Product().header);
    // The service is stopped and its thread joined, so the next request cannot reach it.
    server.stop();
    thread.join();
    // Type 1 differs from the type saved before, so a failed save that kept the new type would
    // show here.
    seams.chooseSaveOptions = [](QWidget *, int &type, bool &) {
        type = 1;
        return true;
    };
    // A flows object of its own on the same window, session and seams, whose messages go to the
    // same list.
    CProductFlows other(window.get(), session, seams,
                        {[this](const QString &text) { messages.append(text); },
                         [](const QString &) { return true; },
                         {}});
    EXPECT_FALSE(other.Save(window->Product(), window->Calibration()));
    EXPECT_FALSE(messages.isEmpty());
    // The record of the last upload and the publication type stay as they were before the failed
    // save.
    EXPECT_EQ(window->Product().publication.key1, before.key1);
    EXPECT_EQ(window->Product().publication.vmiUrl, before.vmiUrl);
    EXPECT_EQ(window->Product().header.publicationType, typeBefore);
    EXPECT_TRUE(window->IsModified());
}

TEST_F(ProductFlows, SocialPostFollowsTheUploadOnlyWhenChosen)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    window->RunCommand(CmdSave);
    ASSERT_FALSE(window->IsModified());
    EXPECT_TRUE(socialPosts.isEmpty());

    // Posting is chosen only now, so the first save above must not have posted anything.
    socialChosen = true;
    window->SetHeader(window->Product().header);
    window->RunCommand(CmdSave);
    ASSERT_FALSE(window->IsModified());
    // Posted once, with the record of the upload just made.
    ASSERT_EQ(socialPosts.size(), 1);
    EXPECT_FALSE(socialPosts.first().isEmpty());
    EXPECT_EQ(socialPosts.first(), window->Product().publication.vmiUrl);

    // A failed upload posts nothing.
    window->SetHeader(window->Product().header);
    // With the service gone the upload fails, the product stays modified and no second post is
    // made.
    server.stop();
    thread.join();
    window->RunCommand(CmdSave);
    EXPECT_TRUE(window->IsModified());
    EXPECT_EQ(socialPosts.size(), 1);
}

TEST_F(ProductFlows, PreviewOfAnUnsavedProductAsksFirst)
{
    auto window = MakeWindow();
    window->RunCommand(CmdNew);
    ASSERT_EQ(window->AddPhotoFiles({MakePhoto(QStringLiteral("a.jpg"))}), 1);
    // Answering no to the question about saving first means nothing is opened and no item id is
    // obtained.
    answerYes = false;
    window->RunCommand(CmdPreview);
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(window->Product().header.itemId.isEmpty());
}

} // namespace
