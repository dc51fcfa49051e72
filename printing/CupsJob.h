#pragma once

#include <QString>
#include <QStringList>

// Hands a finished PDF document to a CUPS queue and reads the scheduler's answer: a queue that
// rejects jobs, or one that is stopped and would only hold the job, is a failure that carries
// the printer's own reason. Qt's print engine sends jobs without looking at that answer.
class CupsJob
{
public:
    enum class Outcome {
        Accepted, // the printer took the job
        Refused, // the queue does not accept jobs
        Stopped, // the queue accepted the job but is stopped; the job is cancelled again
        SendFailed, // the scheduler could not be reached or the document not sent
    };

    struct Result
    {
        Outcome outcome = Outcome::SendFailed;
        int jobId = 0;
        // Empty when accepted; otherwise the scheduler's words and the printer's reason.
        QString reason;

        bool Ok() const { return outcome == Outcome::Accepted; }
    };

    // Sends `pdfPath` to the queue `printer` as one job titled `title`. `options` are name and
    // value pairs of job options (copies, media, ...).
    static Result Send(const QString &printer, const QString &pdfPath, const QString &title,
                       const QStringList &options);
};
