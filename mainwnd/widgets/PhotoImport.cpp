/*
 * Copies the given files into the temporary folder on the thread pool, each job writing only its
 * own slot of made, while a local event loop keeps the caller's window responsive until the work
 * finishes or is cancelled. A cancel removes every copy already made; otherwise the made photos
 * and the failed paths are returned in input order.
 */
#include "PhotoImport.h"

#include "WorkingFolders.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QtConcurrent/QtConcurrentMap>

#include <numeric>

CPhotoImport::Result CPhotoImport::Run(const QStringList &paths, const QString &tempFolder,
                                       QWidget *parent)
{
    Result result;
    // An empty list creates no folder and returns an empty, uncancelled result.
    if (paths.isEmpty())
        return result;
    QDir().mkpath(tempFolder);
    QStringList copyNames;
    // Each name is chosen against the names already picked, so two files called a.jpg get
    // different copy names.
    for (const QString &path : paths)
        copyNames.append(
            CWorkingFolders::UniqueName(tempFolder, QFileInfo(path).fileName(), copyNames));

    // Each job fills only its own element, so `made` needs no lock.
    std::vector<std::unique_ptr<CImgFile>> made(static_cast<size_t>(paths.size()));
    // The map runs over indices rather than paths so each job knows which slot of made and
    // copyNames is its own.
    std::vector<int> indices(made.size());
    std::iota(indices.begin(), indices.end(), 0);
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    std::unique_ptr<QProgressDialog> progress;
    if (parent) {
        progress = std::make_unique<QProgressDialog>(
            QString::fromUtf8("사진을 추가하는 중입니다..."), QString::fromUtf8("취소"), 0,
            int(paths.size()), parent);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(ProgressDelayMs);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        QObject::connect(&watcher, &QFutureWatcher<void>::progressValueChanged, progress.get(),
                         &QProgressDialog::setValue);
        // Cancel stops jobs that have not started; jobs already running still finish.
        QObject::connect(progress.get(), &QProgressDialog::canceled, &watcher,
                         &QFutureWatcher<void>::cancel);
    }
    watcher.setFuture(QtConcurrent::map(indices, [&](int i) {
        const auto at = static_cast<size_t>(i);
        made[at] = CWorkingFolders::MakePhotoFromFile(paths.at(i), tempFolder, copyNames.at(i),
                                                      QDateTime::currentDateTime());
    }));
    if (progress)
        progress->setValue(0); // starts the dialog's delay
    // The future may have finished before exec; without this check the loop would wait for a
    // finished signal that has already been sent.
    if (!watcher.isFinished())
        loop.exec();
    // The jobs write to made by reference, so the function must not return while any of them still
    // runs, even after a cancel.
    watcher.waitForFinished();

    if (watcher.isCanceled()) {
        // A cancelled step changes nothing: the copies already made go again.
        for (const auto &photo : made) {
            if (photo)
                QFile::remove(photo->workingPath);
        }
        result.cancelled = true;
        return result;
    }
    // A null slot means that file could not be made and its path is reported as failed.
    for (size_t i = 0; i < made.size(); ++i) {
        if (made[i])
            result.photos.push_back(std::move(made[i]));
        else
            result.failed.append(paths.at(qsizetype(i)));
    }
    return result;
}
