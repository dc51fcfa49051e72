#pragma once

#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QtConcurrent>

#include <atomic>
#include <functional>

// Work that takes long runs on a worker thread under a window-modal progress dialog with
// Cancel, shown at once. The window takes no input until the worker has ended: Cancel makes
// the work's progress callback answer false from then on, and the dialog stays (without its
// button, saying that it is stopping) until the work has wound down, so no command reaches
// what the worker is still reading.
class CWorkerProgress
{
public:
    static const char *const CancelText; // "취소"
    static const char *const StoppingText; // "작업을 멈추고 있습니다."

    // `work` runs on the worker with a callback (done, total) that updates the dialog and
    // returns false once the user cancelled. `labelFor`, when given, names the step `done` is
    // in (work of several steps under one dialog).
    template<typename Result>
    static Result Run(QWidget *window, const QString &label, int total,
                      const std::function<Result(const std::function<bool(int, int)> &)> &work,
                      const QString &stoppingText = QString(),
                      const std::function<QString(int done)> &labelFor = {})
    {
        QProgressDialog progress(label, QString::fromUtf8(CancelText), 0, total, window);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        progress.setValue(0);
        progress.show();

        std::atomic_bool cancelled {false};
        // QProgressDialog hides itself on Cancel while the worker is still busy: it comes back.
        const QString stopping
            = stoppingText.isEmpty() ? QString::fromUtf8(StoppingText) : stoppingText;
        QObject::connect(&progress, &QProgressDialog::canceled, &progress,
                         [&cancelled, &progress, stopping] {
                             cancelled = true;
                             progress.setCancelButton(nullptr);
                             progress.setLabelText(stopping);
                             progress.show();
                         });
        QPointer<QProgressDialog> shown(&progress);
        const std::function<bool(int, int)> report
            = [&cancelled, &labelFor, shown](int done, int all) {
                  // Called on the worker: the dialog is updated on its own thread, and not at all
                  // once it is gone (then Run has returned, so nothing it holds is touched).
                  QMetaObject::invokeMethod(
                      shown.data(),
                      [&cancelled, &labelFor, shown, done, all] {
                          if (!shown)
                              return;
                          shown->setMaximum(all);
                          shown->setValue(done);
                          if (labelFor && !cancelled.load())
                              shown->setLabelText(labelFor(done));
                      },
                      Qt::QueuedConnection);
                  return !cancelled.load();
              };

        QFutureWatcher<Result> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(QtConcurrent::run([&work, &report] { return work(report); }));
        if (!watcher.isFinished())
            loop.exec();
        return watcher.result();
    }
};
