/*
 * Tests the file download and upload progress dialogs against local servers. The LoopbackServer
 * serves two small files, a slow stream that a ServerGate holds back, and an upload route that
 * answers with whatever XML the test sets. Each dialog runs a worker and reports TransferStep
 * values through Notified. It finishes with Accepted or Rejected and errorText, and Worker() is
 * null afterwards. The cancel tests check that a click closes the dialog at once, while the server
 * is still holding back. They also check that nothing the worker had queued is acted on
 * afterwards.
 */
#include "../TestServers.h"
#include "DnThread.h"
#include "FileDownloadDlg.h"
#include "FileUploadDlg.h"
#include "ServerGate.h"
#include "UbImgButton.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <string>

namespace {

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    // The "<missing>" marker makes a file that cannot be read show up in the failed comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Notifications the dialog acted on, by code.
int Count(const QSignalSpy &spy, int code)
{
    // Counts the notifications whose first argument, a TransferStep, equals code when converted to
    // int.
    int n = 0;
    for (const QList<QVariant> &args : spy)
        n += static_cast<int>(args.at(0).value<TransferStep>()) == code ? 1 : 0;
    return n;
}

class TransferDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        auto &s = server.server;
        // Routes that answer with ten and nine bytes. The test below expects the ten-byte one to
        // be accepted and the nine-byte one to be rejected.
        s.Get("/ten", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("0123456789", "application/zip");
        });
        s.Get("/nine", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("123456789", "application/zip");
        });
        // A megabyte announced, two kilobytes sent, and the rest held back until the test ends.
        s.Get("/slow", [this](const httplib::Request &, httplib::Response &res) {
            // A megabyte (1024 × 1024) is announced as the length, so the progress maximum shows
            // that length.
            res.set_content_provider(1024 * 1024, "application/zip",
                                     [this](size_t offset, size_t length, httplib::DataSink &sink) {
                                         // Past 2048 bytes, each further chunk first waits in
                                         // hold. When Hold() returns true, the provider returns
                                         // false and the response stops there.
                                         if (offset >= 2048 && hold.Hold())
                                             return false;
                                         // Each chunk is at most 1024 bytes of 'x'.
                                         const std::string chunk(std::min<size_t>(1024, length),
                                                                 'x');
                                         return sink.write(chunk.data(), chunk.size());
                                     });
        });
        s.Post("/up",
               [this](const httplib::Request &, httplib::Response &res,
                      const httplib::ContentReader &reader) {
                   // The multipart body is read and thrown away. The answer is then uploadAnswer,
                   // which each row sets before its dialog opens.
                   reader([](const httplib::MultipartFormData &) { return true; },
                          [](const char *, size_t) { return true; });
                   res.set_content(uploadAnswer, "text/xml");
               });
        ASSERT_TRUE(server.Start());
        upFile = dir.filePath(QStringLiteral("package.zip"));
        QFile file(upFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The 10000-byte file to upload. Its size becomes the upload's progress maximum.
        file.write(QByteArray(10000, 'z'));
    }
    void TearDown() override
    {
        // The gate is opened before the server stops, so a handler waiting in it returns and the
        // server can finish its threads.
        hold.Open();
        server.Stop();
    }

    QString Url(const char *path) const { return server.Host() + QLatin1String(path); }

    QTemporaryDir dir;
    ServerGate hold; // outlives the server, whose handlers may be holding in it
    LoopbackServer server;
    // The handler thread reads this while a dialog runs, so the test changes it only before
    // opening the next dialog.
    std::string uploadAnswer;
    QString upFile;
};

TEST_F(TransferDialogs, DownloadEndsWithOkOrTheFixedText)
{
    const struct
    {
        const char *path;
        int result;
        QString error;
    } rows[] = {
        {"/ten", QDialog::Accepted, QString()},
        {"/nine", QDialog::Rejected, QString::fromUtf8("파일을 다운로드 하지 못했습니다.")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path);
        CFileDownloadDlg dialog;
        dialog.url = Url(row.path);
        dialog.localPath = dir.filePath(QStringLiteral("item.dat"));
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        // The dialog shows its fixed text as soon as it opens. QTRY then keeps processing events
        // for up to ten seconds until the dialog finishes.
        EXPECT_EQ(dialog.TextLabel()->text(), QString::fromUtf8("파일을 다운로드 하고 있습니다."));
        EXPECT_EQ(dialog.CancelButton()->ControlId(), 1010);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        EXPECT_EQ(dialog.result(), row.result);
        EXPECT_EQ(dialog.errorText, row.error);
        EXPECT_EQ(dialog.Worker(), nullptr);
        if (row.result == QDialog::Accepted) {
            EXPECT_EQ(ReadFile(dialog.localPath), QByteArray("0123456789"));
            // Progress runs from 0 to the ten bytes the server announced.
            EXPECT_EQ(dialog.ProgressBar()->maximum(), 10);
            EXPECT_EQ(dialog.ProgressBar()->value(), 10);
        }
    }
}

TEST_F(TransferDialogs, CancelDuringADownloadEndsAtOnceWithoutMessage)
{
    CFileDownloadDlg dialog;
    dialog.url = Url("/slow");
    dialog.localPath = dir.filePath(QStringLiteral("item.dat"));
    QSignalSpy notified(&dialog, &CFileTransferDlg::Notified);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    // The test waits until the first 2048 bytes have arrived, which is where the server starts
    // holding back.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.ProgressBar()->value() >= 2048, 10000);
    EXPECT_EQ(dialog.ProgressBar()->maximum(), 1024 * 1024);

    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    // Closed by the click, the worker stopped while the server still held the rest back.
    ASSERT_EQ(finished.count(), 1);
    // RanOut false means the gate was still holding when the click closed the dialog.
    EXPECT_FALSE(hold.RanOut());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.IsCancelled());
    EXPECT_TRUE(dialog.errorText.isEmpty());
    EXPECT_EQ(dialog.Worker(), nullptr);
    // Whatever the worker had queued is not acted on; its thread has ended, so all of it is
    // among the posted events by now.
    const int before = static_cast<int>(notified.count());
    // Delivers whatever the worker had posted. Neither the spy count nor the step-2 count may
    // grow.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(notified.count(), before);
    EXPECT_EQ(Count(notified, 2), 0);
}

TEST_F(TransferDialogs, DownloadThatCannotStartWaitsForCancel)
{
    CFileDownloadDlg dialog;
    dialog.url = Url("/ten");
    // The target directory does not exist, so the worker never starts. The dialog stays open with
    // no error text until it is rejected.
    dialog.localPath = dir.filePath(QStringLiteral("missing/item.dat"));
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    EXPECT_FALSE(dialog.WorkerStarted());
    // Any close the dialog had posted to itself would run now. finished staying at zero shows that
    // none was posted.
    QCoreApplication::sendPostedEvents(); // a close it had queued for itself would run here
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject(); // what Escape and the close cross do
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(dialog.errorText.isEmpty());
}

TEST_F(TransferDialogs, UploadOutcomes)
{
    const struct
    {
        const char *name;
        std::string answer;
        int result;
        QString error;
    } rows[] = {
        {"accepted",
         "<r><Result>Success</Result><VmiPath>p</VmiPath><VmiUrl>u</VmiUrl><key1>1</key1>"
         "<key2>2</key2><key3>3</key3></r>",
         QDialog::Accepted, QString()},
        {"refused", "<r><Result>Fail</Result></r>", QDialog::Rejected,
         QString::fromUtf8("서버에서 업로드 오류 응답을 받았습니다 : (Fail)")},
        {"no key3",
         "<r><Result>Success</Result><VmiPath>p</VmiPath><VmiUrl>u</VmiUrl><key1>1</key1>"
         "<key2>2</key2></r>",
         QDialog::Rejected, QString::fromUtf8("파일을 전송 하지 못했습니다.")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        uploadAnswer = row.answer;
        CFileUploadDlg dialog;
        dialog.url = Url("/up");
        dialog.localPath = upFile;
        dialog.remoteFileName = QStringLiteral("kim_P1_key");
        QSignalSpy notified(&dialog, &CFileTransferDlg::Notified);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        EXPECT_EQ(dialog.TextLabel()->text(), QString::fromUtf8("파일을 저장 하고 있습니다."));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        EXPECT_EQ(dialog.result(), row.result);
        EXPECT_EQ(dialog.errorText, row.error);
        // Every row ends with one step 0, three step 1 and one step 2 notification, and with a
        // full 10000 of 10000 progress. The whole file is therefore sent before the answer is
        // judged.
        EXPECT_EQ(Count(notified, 0), 1);
        EXPECT_EQ(Count(notified, 1), 3);
        EXPECT_EQ(Count(notified, 2), 1);
        EXPECT_EQ(dialog.ProgressBar()->maximum(), 10000);
        EXPECT_EQ(dialog.ProgressBar()->value(), 10000);
        EXPECT_EQ(dialog.uploadResult.success, row.result == QDialog::Accepted ? 1 : 0);
    }
}

TEST_F(TransferDialogs, CancelWhileTheServiceHoldsItsAnswerBack)
{
    RawCaptureServer slow;
    // This server receives the request but holds back its answer, so the upload stays waiting
    // after the body is sent.
    slow.HoldAnswers();
    ASSERT_TRUE(slow.Start());
    CFileUploadDlg dialog;
    dialog.url = slow.Host() + QStringLiteral("/CommonProductUploadAction.uvm");
    dialog.localPath = upFile;
    QSignalSpy notified(&dialog, &CFileTransferDlg::Notified);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    QTRY_COMPARE_WITH_TIMEOUT(Count(notified, 1), 3, 10000);
    // More than 10000 bytes received means the whole file plus its multipart framing has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(slow.Body().size() > 10000, 10000);

    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    // Closed by the click, before the service answered.
    ASSERT_EQ(finished.count(), 1);
    // No answer was sent and the hold had not run out, so the close came from the click alone.
    // Posted events afterwards bring no step 2.
    EXPECT_EQ(slow.AnswersSent(), 0);
    EXPECT_FALSE(slow.HoldRanOut());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.errorText.isEmpty());
    EXPECT_EQ(dialog.uploadResult.success, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Count(notified, 2), 0);
}

} // namespace
