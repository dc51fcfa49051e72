/*
 * Manages the editor's working folders. EmptyFolder removes loose files, RemoveOpenFolders and
 * RemoveTree remove the per-product folders that MakeOpenFolder creates under a fixed prefix, and
 * EmptyWorkingFolders runs all of these plus the undo-history folder. Photographs come in through
 * MakePhotoFromFile: CopyIntoFolder puts a copy in the temporary folder (under a name UniqueName
 * can pick), and MakeThumbnail fills in the new CImgFile entry.
 */
#include "WorkingFolders.h"

#include "ImageFiles.h"
#include "PackageNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

void CWorkingFolders::EmptyFolder(const QString &folder, const QString &keepPath)
{
    // QDir of an empty path is the current directory, so without this check that folder would be
    // emptied.
    if (folder.isEmpty())
        return;
    const QString keep = keepPath.isEmpty() ? QString() : QFileInfo(keepPath).absoluteFilePath();
    const QDir dir(folder);
    // System lists broken links too; Files alone lists links to files. Links to folders are
    // neither and stay, like folders.
    const QFileInfoList entries
        = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            continue;
        // A link whose target is a folder is kept; other links, broken ones included, are removed
        // as files without touching their targets.
        if (entry.isSymLink() && QFileInfo(entry.symLinkTarget()).isDir())
            continue;
        const QString path = entry.absoluteFilePath();
        if (!keep.isEmpty() && path.compare(keep, Qt::CaseInsensitive) == 0)
            continue;
        // A failed removal is ignored and the file stays.
        QFile::remove(path);
    }
}

namespace {

// What the editor names its own folders under the temporary folder.
const QLatin1String kOpenFolderPrefix("__open");
const QLatin1String kHistoryFolder("__undo__");

} // namespace

void CWorkingFolders::RemoveTree(const QString &path)
{
    const QFileInfo entry(path);
    if (entry.isSymLink() || !entry.isDir()) {
        QFile::remove(path);
        return;
    }
    // Links inside are removed, not followed.
    QDir(path).removeRecursively();
}

void CWorkingFolders::RemoveOpenFolders(const QString &tempFolder, const QString &keep)
{
    if (tempFolder.isEmpty())
        return;
    const QString kept = keep.isEmpty() ? QString() : QFileInfo(keep).absoluteFilePath();
    // Dirs also lists links to folders whose names match; RemoveTree removes such a link and
    // leaves its target.
    const QFileInfoList entries
        = QDir(tempFolder)
              .entryInfoList({kOpenFolderPrefix + QLatin1Char('*')},
                             QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // Compared exactly, case included, against the absolute form of keep.
        if (entry.absoluteFilePath() != kept)
            RemoveTree(entry.absoluteFilePath());
    }
}

QString CWorkingFolders::MakeOpenFolder(const QString &tempFolder)
{
    if (tempFolder.isEmpty() || !QDir().mkpath(tempFolder))
        return QString();
    // QTemporaryDir replaces XXXXXX with random characters and creates a directory that did not
    // exist, e.g. "__open-a1B2c3".
    QTemporaryDir folder(QDir(tempFolder).filePath(kOpenFolderPrefix + QLatin1String("-XXXXXX")));
    if (!folder.isValid())
        return QString();
    // Without this the folder would be deleted as soon as the QTemporaryDir goes out of scope.
    folder.setAutoRemove(false);
    return folder.path();
}

void CWorkingFolders::EmptyWorkingFolders(const QString &tempFolder, const QString &downFolder)
{
    if (tempFolder.isEmpty())
        return;
    EmptyFolder(tempFolder);
    EmptyFolder(downFolder);
    // Files are emptied before folders are removed; the download folder itself is only emptied,
    // never removed.
    RemoveOpenFolders(tempFolder);
    const QFileInfo history(QDir(tempFolder).filePath(kHistoryFolder));
    // A link named like the history folder is not followed into.
    if (history.isDir() && !history.isSymLink())
        QDir(history.absoluteFilePath()).removeRecursively();
}

bool CWorkingFolders::CopyIntoFolder(const QString &sourcePath, const QString &folder,
                                     const QString &name)
{
    if (!CPackageNames::IsSafeFileName(name))
        return false;
    // A photograph reached through a link is read from its target, which must be a file.
    const QFileInfo source(QFileInfo(sourcePath).canonicalFilePath());
    // A missing source or a broken link has an empty canonical path, and that is not a file.
    if (!source.isFile())
        return false;
    const QString target = CPackageNames::InFolder(folder, name);
    // QFile::copy refuses an existing target and puts the copy in place only when complete.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
        return false;
    if (!QFile::copy(source.filePath(), target))
        return false;
    // The copy takes the source's permissions; a read-only original (a card, a disc, an
    // unpacked read-only member) would make the working copy impossible to write edits back to.
    return QFile::setPermissions(target,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                     | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

bool CWorkingFolders::MakeThumbnail(CImgFile &photo)
{
    const QImage thumbnail = ScaleImageToFit(photo.workingPath, ThumbnailBox, ThumbnailBox);
    if (thumbnail.isNull())
        return false;
    photo.SetThumbnail(thumbnail);
    return true;
}

std::unique_ptr<CImgFile> CWorkingFolders::MakePhotoFromFile(const QString &sourcePath,
                                                             const QString &tempFolder,
                                                             const QDateTime &timeStamp)
{
    return MakePhotoFromFile(sourcePath, tempFolder, QFileInfo(sourcePath).fileName(), timeStamp);
}

QString CWorkingFolders::UniqueName(const QString &folder, const QString &name,
                                    const QStringList &taken)
{
    const auto isFree = [&](const QString &candidate) {
        const QFileInfo there(CPackageNames::InFolder(folder, candidate));
        return !there.exists() && !there.isSymLink()
            && !taken.contains(candidate, Qt::CaseInsensitive);
    };
    if (isFree(name))
        return name;
    const QFileInfo parts(name);
    const QString stem = parts.completeBaseName();
    const QString suffix = parts.suffix().isEmpty() ? QString() : QLatin1Char('.') + parts.suffix();
    for (int n = 2;; ++n) {
        // Example: "a.jpg" gives stem "a" and suffix ".jpg", then "a (2).jpg", "a (3).jpg";
        // "x.tar.gz" gives "x.tar (2).gz"; a name with no suffix gives "readme (2)". The loop has
        // no upper bound.
        QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
        if (isFree(candidate))
            return candidate;
    }
}

std::unique_ptr<CImgFile> CWorkingFolders::MakePhotoFromFile(const QString &sourcePath,
                                                             const QString &tempFolder,
                                                             const QString &copyName,
                                                             const QDateTime &timeStamp)
{
    const QString name = QFileInfo(sourcePath).fileName();
    // The mkpath result is not checked; a missing folder makes CopyIntoFolder fail instead.
    QDir().mkpath(tempFolder);
    if (!CopyIntoFolder(sourcePath, tempFolder, copyName))
        return nullptr;
    auto photo = std::make_unique<CImgFile>();
    photo->sourcePath = sourcePath;
    photo->workingPath = CPackageNames::InFolder(tempFolder, copyName);
    photo->fileName = name;
    photo->timeStamp = timeStamp;
    if (!MakeThumbnail(*photo)) {
        // An undecodable copy is removed so it does not block the name later.
        QFile::remove(photo->workingPath);
        return nullptr;
    }
    return photo;
}
