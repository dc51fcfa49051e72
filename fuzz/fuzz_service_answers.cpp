// Fuzzes what the editor reads from the content service's XML answers (sign-in, categories, new
// item id, item list, upload); every reader gets the same bytes. Besides overruns and undefined
// behaviour, an answer must never yield what the readers promise to leave out: a category
// without id, name or known type, a listed item without its id, an empty item id, an upload
// that both succeeded and failed.
#include "ServiceApi.h"
#include "UpThread.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_service_answers: %s\n", what);
        std::abort();
    }
}

void ReadContentServiceAnswer(const QByteArray &bytes)
{
    CServiceAnswer answer;
    if (!ReadServiceXml(bytes, answer)) {
        Check(answer.root->IsNull(), "a refused answer left a root");
        return;
    }

    QString pnsCd, error;
    ReadLoginAnswer(answer, pnsCd, error);

    CCategoryArray categories;
    ReadCategories(answer, categories);
    for (const CCategory *category : categories)
        Check(!category->id.isEmpty() && !category->name.isEmpty()
                  && (category->type == 1 || category->type == 2),
              "a category the reader must leave out");

    QString itemId;
    if (ReadProductKey(answer, itemId))
        Check(!itemId.isEmpty(), "an empty item id accepted");

    COpenItemArray items;
    ReadItemList(answer, items);
    for (const COpenItem *item : items)
        Check(!item->itemId.isEmpty(), "a listed item without its id");
}

void ReadUploadAnswer(const QByteArray &bytes)
{
    CUploadResult result;
    QString error;
    const bool ok = CUpThread::ReadAnswer(bytes, result, error);
    Check(ok == (result.success == 1), "upload outcome and record disagree");
    Check(!ok || error.isEmpty(), "an error text on success");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ReadContentServiceAnswer(bytes);
    ReadUploadAnswer(bytes);
    return 0;
}
