/*
 * Hands a PDF file to a CUPS queue and sorts the scheduler's answer into an outcome. Send creates
 * the job with its options, streams the file in 64 KiB chunks, finishes the document, then reads
 * the printer's and the job's state over IPP. Each helper makes one request to the local scheduler
 * on the default connection. ReadPrinterState gathers the printer's message and reasons, and
 * Reason joins them to the scheduler's last error text. A job is cancelled again when its document
 * did not arrive whole or when the queue is stopped and would only hold it.
 */
#include "CupsJob.h"

#include "PrintLog.h"

#include <QFile>

#include <cups/cups.h>
#include <memory>

namespace {

// Lets IppPointer free a response with ippDelete on every return path of the functions that read
// one.
struct IppDeleter
{
    void operator()(ipp_t *ipp) const { ippDelete(ipp); }
};
using IppPointer = std::unique_ptr<ipp_t, IppDeleter>;

struct OptionsDeleter
{
    // cupsFreeOptions needs the number of options as well as the array, so the deleter carries it;
    // Send raises it while options are added.
    int count = 0;
    void operator()(cups_option_t *options) const { cupsFreeOptions(count, options); }
};

// The text of the last failed CUPS request on this thread, decoded as UTF-8.
QString LastCupsError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

// Builds the ipp URI of the named queue on localhost at the scheduler's port, with every part
// encoded.
QByteArray PrinterUri(const QByteArray &printer)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", printer.constData());
    return QByteArray(uri);
}

// What the printer says about itself: whether it is stopped, and its message and reasons for
// the user (set by whoever stopped it or by its driver).
struct PrinterState
{
    // The defaults (running, accepting, no reason) stand when the scheduler gives no answer, so a
    // failed query never turns a send failure into a refusal.
    bool stopped = false;
    bool accepting = true;
    QString reason;
};

// Asks only for the four attributes it reads; cupsDoRequest consumes the request, and the answer
// is freed by IppPointer.
PrinterState ReadPrinterState(const QByteArray &printer)
{
    PrinterState state;
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri(printer).constData());
    static const char *const kWanted[] = {"printer-state", "printer-state-message",
                                          "printer-state-reasons", "printer-is-accepting-jobs"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(kWanted)), nullptr, kWanted);
    const IppPointer answer(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    if (!answer)
        return state;
    if (ipp_attribute_t *attribute = ippFindAttribute(answer.get(), "printer-state", IPP_TAG_ENUM))
        state.stopped = ippGetInteger(attribute, 0) == IPP_PSTATE_STOPPED;
    if (ipp_attribute_t *attribute
        = ippFindAttribute(answer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        state.accepting = ippGetBoolean(attribute, 0);
    // Collects the message first, then each reason except "none", joined with ", ": an empty
    // message with the reasons "none" alone gives an empty reason.
    QStringList words;
    if (ipp_attribute_t *attribute
        = ippFindAttribute(answer.get(), "printer-state-message", IPP_TAG_TEXT)) {
        const QString message = QString::fromUtf8(ippGetString(attribute, 0, nullptr));
        if (!message.isEmpty())
            words.append(message);
    }
    if (ipp_attribute_t *attribute
        = ippFindAttribute(answer.get(), "printer-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(attribute); ++i) {
            const QString reason = QString::fromUtf8(ippGetString(attribute, i, nullptr));
            if (reason != QLatin1String("none"))
                words.append(reason);
        }
    }
    state.reason = words.join(QStringLiteral(", "));
    return state;
}

// Asks for the single attribute job-state; no answer, or none with that attribute, counts as
// completed.
ipp_jstate_t ReadJobState(const QByteArray &printer, int jobId)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri(printer).constData());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "job-state");
    const IppPointer answer(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    ipp_attribute_t *attribute
        = answer ? ippFindAttribute(answer.get(), "job-state", IPP_TAG_ENUM) : nullptr;
    // Not known: the job may be gone already because it finished.
    return attribute ? ipp_jstate_t(ippGetInteger(attribute, 0)) : IPP_JSTATE_COMPLETED;
}

// The scheduler's words, then the printer's reason when it gave one.
QString Reason(const QString &said, const PrinterState &state)
{
    // The printer's reason is added only when it is not already in the scheduler's text: "Printer
    // stopped" with "paused" gives "Printer stopped (paused)", an empty text gives "paused".
    if (state.reason.isEmpty() || said.contains(state.reason))
        return said;
    return said.isEmpty() ? state.reason : said + QStringLiteral(" (") + state.reason + ')';
}

} // namespace

// Each failure path fills outcome and reason and returns at once; only the final path reports
// Accepted.
CupsJob::Result CupsJob::Send(const QString &printer, const QString &pdfPath, const QString &title,
                              const QStringList &options)
{
    Result result;
    const QByteArray name = printer.toUtf8();
    QFile document(pdfPath);
    // An empty queue name or an unreadable file ends here with the default SendFailed outcome and
    // the file's error text.
    if (name.isEmpty() || !document.open(QIODevice::ReadOnly)) {
        qCWarning(lcPrinting) << "no document" << pdfPath << "for" << printer;
        result.reason = document.errorString();
        return result;
    }
    OptionsDeleter deleter;
    cups_option_t *rawOptions = nullptr;
    // Options come in name and value pairs; a trailing name without a value is ignored: {"copies",
    // "2", "media"} adds only copies=2.
    for (qsizetype i = 0; i + 1 < options.size(); i += 2)
        deleter.count
            = cupsAddOption(options.at(i).toUtf8().constData(),
                            options.at(i + 1).toUtf8().constData(), deleter.count, &rawOptions);
    // Built after the loop, so the deleter copied into it holds the final count.
    const std::unique_ptr<cups_option_t, OptionsDeleter> jobOptions(rawOptions, deleter);

    // A job id of 0 means the scheduler created no job.
    result.jobId = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), title.toUtf8().constData(),
                                 deleter.count, jobOptions.get());
    if (result.jobId == 0) {
        const ipp_status_t status = cupsLastError();
        const QString said = LastCupsError();
        const PrinterState state = ReadPrinterState(name);
        // Refused when either the scheduler's error or the printer itself says jobs are not
        // accepted; any other failure is SendFailed.
        result.outcome = status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS || !state.accepting
            ? Outcome::Refused
            : Outcome::SendFailed;
        result.reason = Reason(said, state);
        qCWarning(lcPrinting) << "the queue" << printer << "did not take the job:" << result.reason;
        return result;
    }
    // The last-document flag 1 makes this file the job's only document; HTTP_STATUS_CONTINUE means
    // the data may follow.
    bool sent = cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), result.jobId,
                                  title.toUtf8().constData(), CUPS_FORMAT_PDF, 1)
        == HTTP_STATUS_CONTINUE;
    // An empty chunk (a failed read) or a refused write sets sent to false and stops the loop.
    while (sent && !document.atEnd()) {
        const QByteArray chunk = document.read(64 * 1024);
        sent = !chunk.isEmpty()
            && cupsWriteRequestData(CUPS_HTTP_DEFAULT, chunk.constData(), size_t(chunk.size()))
                == HTTP_STATUS_CONTINUE;
    }
    // Finishing also reads the answer when sending stopped halfway.
    const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
    const QString said = LastCupsError();
    // Any status above the last successful IPP code counts as a failure, as does a send that
    // stopped early.
    if (!sent || finished > IPP_STATUS_OK_CONFLICTING) {
        const PrinterState state = ReadPrinterState(name);
        result.outcome = state.accepting ? Outcome::SendFailed : Outcome::Refused;
        result.reason = Reason(said, state);
        qCWarning(lcPrinting) << "the document did not reach" << printer << ":" << result.reason;
        // The created job is cancelled so that no partial job stays on the queue.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), result.jobId, 0);
        return result;
    }
    // The printer is read before the job, so a stopped queue can be matched with a job that is
    // still waiting.
    const PrinterState state = ReadPrinterState(name);
    const ipp_jstate_t jobState = ReadJobState(name, result.jobId);
    // The scheduler dropped the job; only the printer's reason is given, which may be empty.
    if (jobState == IPP_JSTATE_ABORTED || jobState == IPP_JSTATE_CANCELED) {
        result.outcome = Outcome::SendFailed;
        result.reason = Reason(QString(), state);
        qCWarning(lcPrinting) << "the job on" << printer << "was dropped:" << result.reason;
        return result;
    }
    // States below completed that remain here are pending, held, processing or stopped.
    if (state.stopped && jobState < IPP_JSTATE_COMPLETED) {
        // A stopped queue holds jobs until someone starts it again; the user is told now and
        // the job does not come out unexpectedly later.
        result.outcome = Outcome::Stopped;
        result.reason = state.reason;
        qCWarning(lcPrinting) << "the queue" << printer << "is stopped:" << result.reason;
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), result.jobId, 0);
        return result;
    }
    // Reached when the job is completed or when it waits on a queue that is not stopped.
    result.outcome = Outcome::Accepted;
    return result;
}
