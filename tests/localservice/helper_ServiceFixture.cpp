/*
 * Runs a CLocalService on a temporary data folder, or on a PostgreSQL schema when the run asks for
 * one, behind a CServiceServer listening on a loopback port in its own thread, and gives tests
 * ways to reach it. Get and Upload go through the editor's own client classes, while RawConnection
 * and the hand-made upload body send bytes the client would never send. MakePackage builds a real
 * package through the editor's save flow, and the zip and answer helpers take archives and XML
 * answers apart again. SetUp opens the service before it registers handlers and starts listening.
 * TearDown stops the server before it destroys the service or the database.
 */
#include "helper_ServiceFixture.h"

#include "../common/LoopbackServer.h"
#include "DrComment.h"
#include "DrLine.h"
#include "ImageFiles.h"
#include "Measurement.h"
#include "PackageFlows.h"
#include "Product.h"
#include "ServiceKey.h"
#include "ServiceUrls.h"
#include "UbHttpDown.h"
#include "UbHttpFileUp.h"
#include "UbUnzip.h"
#include "UbZip.h"
#include "WorkingFolders.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

void ServiceFixture::SetUp()
{
    ASSERT_TRUE(dataDir.isValid());
    QString connection;
    // Without the environment variable the connection string stays empty, which leaves the service
    // on its embedded store.
    if (TestDatabase::Wanted()) {
        database = std::make_unique<TestDatabase>();
        if (!database->Ready()) {
            // On CI a missing cluster is a failure. Elsewhere the test is skipped. Both FAIL and
            // GTEST_SKIP return from SetUp, so no service is made.
            if (TestDatabase::Required())
                FAIL() << database->Why().toStdString();
            GTEST_SKIP() << "the PostgreSQL run is skipped: " << database->Why().toStdString();
        }
        connection = database->Connection();
    }
    // The service writes under a "data" subfolder of the temporary directory, which is removed
    // with the fixture.
    service = std::make_unique<CLocalService>(dataDir.path() + QStringLiteral("/data"), connection);
    QString error;
    ASSERT_TRUE(service->Open(&error)) << error.toStdString();
    // Handlers are registered before the port is bound and the listen loop starts, so no request
    // can arrive at a server without routes.
    service->Register(server);
    // bind_to_any_port returns -1 when it cannot bind, which the next assertion catches before any
    // thread starts.
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    // listen_after_bind blocks until server.stop(), so it needs a thread of its own.
    thread = std::thread([this] { server.listen_after_bind(); });
    ASSERT_TRUE(WaitUntilRunning(server));
}

void ServiceFixture::TearDown()
{
    // stop() must come first: it makes listen_after_bind return, and only then can the join
    // finish. The thread is not joinable when SetUp gave up before starting it.
    server.stop();
    if (thread.joinable())
        thread.join();
    // The service is destroyed only once no handler can run on it any more. The database goes
    // last, so its schema is dropped after the service has let go of it.
    service.reset();
    database.reset();
}

// When connect fails, m_fd becomes -1. Send then returns false, and Receive finds nothing to poll
// and returns empty.
RawConnection::RawConnection(int port)
    : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
{
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

RawConnection::~RawConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// MSG_NOSIGNAL turns a write to a peer that has already closed into an error rather than a SIGPIPE
// that would end the test process. A short write counts as failure, because there is no retry.
bool RawConnection::Send(const QByteArray &bytes)
{
    return m_fd >= 0
        && ::send(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL)
        == bytes.size();
}

// The remaining time is worked out again on each round, so the whole call never takes much longer
// than within, however the data trickles in. *closed is only ever set to true, so the caller
// starts it at false.
QByteArray RawConnection::Receive(std::chrono::milliseconds within, bool *closed)
{
    QByteArray out;
    const auto end = std::chrono::steady_clock::now() + within;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd fd {m_fd, POLLIN, 0};
        // A poll timeout or error ends the loop with what has arrived so far, and closed is left
        // untouched.
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        // recv returns 0 on an orderly close and -1 on an error. Both count as the connection
        // ending.
        if (n <= 0) {
            if (closed)
                *closed = true;
            break;
        }
        out.append(buffer, n);
    }
    return out;
}

// Returns empty when the item is unknown, was never uploaded, or its package file cannot be read.
// The callback's false tells OpenPackage that the read failed.
QByteArray ServiceFixture::StoredPackage(CLocalService &service, const QString &itemId)
{
    const std::optional<CServiceItem> item = service.Database().FindItem(itemId);
    QByteArray bytes;
    if (item && item->uploaded)
        service.Database().OpenPackage(*item, [&bytes](const QString &path) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            bytes = file.readAll();
            return true;
        });
    return bytes;
}

QString ServiceFixture::Host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

ServiceReply ServiceFixture::Get(const QString &actionAndQuery)
{
    ServiceReply reply;
    CUbHttpDown down(QStringLiteral("VmEditor"));
    // The status is taken before the open is checked, so a refused request still reports what the
    // server answered.
    const bool opened = down.OpenUrl(Host() + u'/' + actionAndQuery, true);
    reply.status = down.StatusCode();
    if (!opened)
        return reply;
    const CUbHttpBuffer body = down.ReadAll(10240, 10240, false, 1024, 64 * 1024 * 1024);
    // ok follows the body read rather than the status alone.
    reply.ok = static_cast<bool>(body);
    reply.body = body.toByteArray();
    return reply;
}

ServiceReply ServiceFixture::Upload(const QByteArray &fileName, const QByteArray &content,
                                    const QByteArray &fieldName)
{
    // The editor's client only sends from a file, so the content is first written to a temporary
    // file that lives until the end of this branch.
    if (fieldName == CUbHttpFileUp::kFieldName) {
        // The editor's own upload client, from a file as the editor sends it.
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("package")));
        if (!folder.isValid() || !file.open(QIODevice::WriteOnly)
            || file.write(content) != content.size())
            return ServiceReply();
        file.close();
        CUbHttpFileUp up;
        QByteArray answer;
        ServiceReply reply;
        reply.ok = up.SendFile(FromCodePage949(fileName), file.fileName(),
                               ServiceUrls::Upload(Host()), answer);
        // The client reports success without a status, so 200 stands for success and 0 for
        // failure.
        reply.status = reply.ok ? 200 : 0;
        reply.body = answer;
        return reply;
    }
    // Any other part name needs a hand-made body.
    const QByteArray body = "-----------------------------7d16d3Ubrik\r\n"
                            "Content-Disposition: form-data; name=\""
        + fieldName + "\"; filename=\"" + fileName
        + "\"\r\n"
          "Content-Type: image/jpeg\r\n\r\n"
        + content + "\r\n-----------------------------7d16d3Ubrik--\r\n";
    httplib::Client client("127.0.0.1", port);
    httplib::Headers headers = {{"Accept-Language", "ko"}};
    const auto result
        = client.Post("/CommonProductUploadAction.uvm", headers, body.toStdString(),
                      "multipart/form-data; boundary=---------------------------7d16d3Ubrik");
    ServiceReply reply;
    // When no connection was made, the reply stays at its defaults, with ok false and status 0.
    if (!result)
        return reply;
    reply.status = result->status;
    reply.ok = result->status >= 200 && result->status <= 299;
    reply.body = QByteArray::fromStdString(result->body);
    return reply;
}

QString ServiceFixture::NewItem()
{
    const ServiceReply reply
        = Get(QStringLiteral("CommonGetProdKeyAction.uvm?userId=demo&pnsCd=P0001&key=%1")
                  .arg(QLatin1String(kDemoKey)));
    // An empty string when the request fails, and a null one when the answer has no ItemId
    // element.
    return reply.ok ? AnswerText(reply.body, QStringLiteral("ItemId")) : QString();
}

QByteArray ServiceFixture::DemoFileName()
{
    // The user id, the pnsCd and the key joined by underscores, the same values NewItem and
    // MakePackage use.
    return QByteArray("demo_P0001_") + kDemoKey;
}

QByteArray ServiceFixture::MakePackage(const QString &itemId, const PackageContent &content)
{
    QTemporaryDir work;
    if (!work.isValid())
        return QByteArray();
    const QString tempFolder = work.filePath(QStringLiteral("__temp__"));
    const QString sources = work.filePath(QStringLiteral("photos"));
    if (!QDir().mkpath(tempFolder) || !QDir().mkpath(sources))
        return QByteArray();
    CProduct product;
    // The product is built in memory as a new one, so the save flow writes the whole package
    // rather than changes.
    product.state = CProduct::NewProduct;
    product.header.itemId = itemId;
    product.header.title = content.title;
    product.header.explanation = content.explanation;
    product.header.htmlDescription = content.htmlDescription;
    product.header.saveOptionsSet = 1;
    product.header.publication = content.publication;
    // Each category is allocated here and handed to the header's list.
    for (const auto &[id, pathName] : content.categories) {
        auto *category = new CCategory;
        category->id = id;
        category->pathName = pathName;
        product.header.categories.Append(category);
    }
    for (qsizetype i = 0; i < content.photos.size(); ++i) {
        const PackagePhoto &shot = content.photos.at(i);
        QImage picture(shot.pixels, QImage::Format_RGB32);
        // Gradients and edges, so the full image is a real JPEG of some size.
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = qRgb((x * 7 + int(i) * 60) % 256, (y * 5) % 256,
                               ((x / 16 + y / 16) % 2) ? 200 : 60);
        }
        const QString source = sources + QStringLiteral("/p%1.jpg").arg(i + 1);
        if (!SaveImageFile(90, picture, source, QStringLiteral("jpg")))
            return QByteArray();
        std::unique_ptr<CImgFile> photo = CWorkingFolders::MakePhotoFromFile(source, tempFolder);
        if (!photo)
            return QByteArray();
        // Only photos with a positive length are measured, between start and end. A failed
        // measurement fails the whole package.
        if (shot.lengthMm > 0
            && !CMeasurement::ApplyMeasurement(*photo, shot.start, shot.end, shot.lengthMm, 1))
            return QByteArray();
        // The first photograph gets a comment whose text has markup characters in it. Every later
        // one gets a line instead.
        if (i == 0) {
            auto *comment = new CDrComment(&photo->annotations);
            comment->X = 10;
            comment->Y = 12;
            comment->SetText(QStringLiteral("손잡이 <가죽> & 실밥"));
            photo->annotations.AddTail(comment);
        } else {
            auto *line = new CDrLine(&photo->annotations);
            line->X1 = 1;
            line->Y1 = 2;
            line->X2 = 30;
            line->Y2 = 40;
            photo->annotations.AddTail(line);
        }
        // The product takes the photo from the unique_ptr here, after every step that could still
        // return early.
        product.AppendPhoto(photo.release());
    }
    CPackageFlows::SaveRequest request;
    request.tempFolder = tempFolder;
    request.userId = QStringLiteral("demo");
    request.pnsCd = QStringLiteral("P0001");
    request.serviceKey = QLatin1String(kDemoKey);
    QString archive;
    // Anything but Saved yields an empty array, as every other failure here does.
    if (CPackageFlows::SavePackage(product, request, &archive) != CPackageFlows::SaveResult::Saved)
        return QByteArray();
    QFile package(archive);
    return package.open(QIODevice::ReadOnly) ? package.readAll() : QByteArray();
}

QByteArray ServiceFixture::MakePackage(const QString &itemId, const QString &title)
{
    PackageContent content;
    content.title = title;
    return MakePackage(itemId, content);
}

QByteArray MakeZip(const QList<QPair<QString, QByteArray>> &members)
{
    QTemporaryDir work;
    if (!work.isValid())
        return QByteArray();
    CUbZip zip;
    const QString archive = work.filePath(QStringLiteral("archive.zip"));
    if (!zip.Create(archive))
        return QByteArray();
    for (qsizetype i = 0; i < members.size(); ++i) {
        // Each member is written to its own file m0, m1, … because AddFile takes a path. The name
        // inside the archive is the one given, unchanged.
        QFile file(work.filePath(QStringLiteral("m%1").arg(i)));
        if (!file.open(QIODevice::WriteOnly)
            || file.write(members.at(i).second) != members.at(i).second.size())
            return QByteArray();
        file.close();
        if (!zip.AddFile(members.at(i).first, file.fileName()))
            return QByteArray();
    }
    if (!zip.Close())
        return QByteArray();
    QFile file(archive);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QPair<QString, QByteArray>> ZipMembers(const QByteArray &archive)
{
    QList<QPair<QString, QByteArray>> members;
    CUbUnzip unzip;
    ZipItem count;
    // Asking for item -1 yields the number of entries in count.index, which bounds the loop below.
    if (!unzip.OpenMemory(archive) || !unzip.GetItem(-1, count))
        return members;
    for (int i = 0; i < count.index; ++i) {
        ZipItem item;
        // The buffer starts as an empty but non-null array, so an empty member found in the
        // archive is not null, while ZipMember returns null for a missing one.
        QByteArray bytes("");
        // ExtractToSink returns 0 on success. Any failing member empties the whole result rather
        // than returning part of it.
        if (!unzip.GetItem(i, item) || unzip.ExtractToSink(i, [&bytes](const char *data, int size) {
                bytes.append(data, size);
                return true;
            }) != 0)
            return {};
        members.append({item.name, bytes});
    }
    return members;
}

QByteArray ZipMember(const QByteArray &archive, const QString &name)
{
    // Every call extracts the whole archive. With duplicate names the first one wins.
    for (const auto &[member, bytes] : ZipMembers(archive)) {
        if (member == name)
            return bytes;
    }
    return QByteArray();
}

QString AnswerText(const QByteArray &xml, const QString &name)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        // Matches the first element with that name at any depth, not only directly under the root.
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name)
            return reader.readElementText();
    }
    return QString();
}
