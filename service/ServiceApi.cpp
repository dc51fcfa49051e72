/*
 * Performs the content service's XML actions. Each Get or Login action builds its URL, then
 * fetches and parses the answer with FetchServiceXml, then passes the parsed answer to a Read
 * function that pulls out its fields. The Read functions take an answer that is already parsed, so
 * they work the same on a body that never went over the network. Where NameIs is used, element
 * names match without regard to case or namespace prefix.
 */
#include "ServiceApi.h"

#include "ServiceKey.h"
#include "ServiceLog.h"
#include "ServiceUrls.h"
#include "UbHttpDown.h"
#include "XmlNodes.h"

namespace {

// The element's name without a namespace prefix, for the case-insensitive comparisons.
QString LocalName(const CXmlNodePtr &node)
{
    // Takes the part after the first colon: "ns:Item" gives "Item", and a name without a colon
    // stays whole.
    const QString name = node->GetName();
    const qsizetype colon = name.indexOf(u':');
    return colon >= 0 ? name.mid(colon + 1) : name;
}

bool NameIs(const CXmlNodePtr &node, QLatin1String name)
{
    return LocalName(node).compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

bool FetchServiceXml(const QString &url, CServiceAnswer &answer)
{
    // The answer is emptied first, so a failed fetch never leaves an earlier document or root
    // behind.
    answer.document.Close();
    answer.root = CXmlNode::Empty();
    // Requests go out uncached (no-cache headers in the client), so there is no cache entry
    // to remove first.
    CUbHttpDown http(QStringLiteral("VmEditor"));
    // These actions block the user-interface thread: an unreachable or silent host must not
    // hang the editor for minutes.
    http.SetTimeouts(15000, 30000);
    // The deadline bounds the whole request; the timeouts above bound only connecting and a stall
    // in the data.
    http.SetDeadline(ServiceApi::kRequestDeadlineMs);
    // true asks for a GET. OpenUrl returns once the headers are in and fails on a transport error
    // or a status outside 2xx.
    if (!http.OpenUrl(url, true))
        return false;
    // Reads in 1024-byte chunks into a buffer that starts at 10240 bytes and grows by 10240, with
    // no progress calls. ReadAll returns an empty buffer on any error, including a body over
    // kMaxAnswerBytes.
    const CUbHttpBuffer body = http.ReadAll(10240, 10240, false, 1024, ServiceApi::kMaxAnswerBytes);
    http.CloseRequest();
    return body && ReadServiceXml(body.toByteArray(), answer);
}

bool ReadServiceXml(const QByteArray &body, CServiceAnswer &answer)
{
    answer.document.Close();
    answer.root = CXmlNode::Empty();
    // A body of 0 or 1 bytes is refused before parsing.
    if (body.size() < 2)
        return false;
    // Answers are UTF-8; LoadBytes refuses a body that does not decode.
    if (!answer.document.LoadBytes(body))
        return false;
    answer.root = answer.document.GetRoot();
    // A document without a root is closed but still counts as parsed, so callers can get true with
    // a null root.
    if (answer.root->IsNull())
        answer.document.Close();
    return true;
}

bool ServiceLogin(const QString &host, const QString &userId, const QString &password,
                  QString &pnsCd, QString &error)
{
    // The key is derived from the id and password here, so only the derived key goes into the
    // request.
    return ServiceLoginWithKey(host, userId, MakeServiceKey(userId, password), pnsCd, error);
}

bool ServiceLoginWithKey(const QString &host, const QString &userId, const QString &serviceKey,
                         QString &pnsCd, QString &error)
{
    CServiceAnswer answer;
    // If the fetch fails, ReadLoginAnswer is skipped and error is left untouched.
    return FetchServiceXml(ServiceUrls::Login(host, userId, serviceKey), answer)
        && ReadLoginAnswer(answer, pnsCd, error);
}

bool ReadLoginAnswer(const CServiceAnswer &answer, QString &pnsCd, QString &error)
{
    const QString result = answer.root->GetChild(QStringLiteral("Result"))->GetString();
    // Any case of Success counts. Anything else, an empty Result included, is a refusal whose text
    // goes to error.
    if (result.compare(QLatin1String("Success"), Qt::CaseInsensitive) == 0) {
        pnsCd = answer.root->GetChild(QStringLiteral("PnsCd"))->GetString();
        return true;
    }
    error = result;
    return false;
}

bool GetCategories(const QString &host, const QString &parentId, const QString &pnsCd,
                   CCategoryArray &categories)
{
    // The list is emptied before the fetch, so a failed request returns an empty list rather than
    // an earlier one.
    categories.RemoveAll();
    CServiceAnswer answer;
    if (!FetchServiceXml(ServiceUrls::Categories(host, parentId, pnsCd), answer))
        return false;
    ReadCategories(answer, categories);
    return true;
}

void ReadCategories(const CServiceAnswer &answer, CCategoryArray &categories)
{
    categories.RemoveAll();
    const CXmlNodesPtr children = answer.root->GetChildren();
    for (int i = 0; i < children->GetCount(); ++i) {
        const CXmlNodePtr item = children->GetItem(i);
        if (!NameIs(item, QLatin1String("Item")))
            continue;
        // Missing attributes fall back to an empty string or -1, which the test below rejects, so
        // an entry needs all three.
        const QString id = item->GetAttribute(QStringLiteral("id"), QString());
        const int type = item->GetAttributeInt(QStringLiteral("type"), -1);
        const QString name = item->GetAttribute(QStringLiteral("name"), QString());
        if (id.isEmpty() || (type != 1 && type != 2) || name.isEmpty())
            continue;
        auto *category = new CCategory;
        category->name = name;
        category->id = id;
        category->type = type;
        categories.Append(category);
    }
}

bool GetProductKey(const QString &host, const QString &userId, const QString &password,
                   const QString &pnsCd, QString &itemId)
{
    return GetProductKeyWithServiceKey(host, userId, MakeServiceKey(userId, password), pnsCd,
                                       itemId);
}

bool GetProductKeyWithServiceKey(const QString &host, const QString &userId,
                                 const QString &serviceKey, const QString &pnsCd, QString &itemId)
{
    CServiceAnswer answer;
    return FetchServiceXml(ServiceUrls::ProductKey(host, userId, pnsCd, serviceKey), answer)
        && ReadProductKey(answer, itemId);
}

bool ReadProductKey(const CServiceAnswer &answer, QString &itemId)
{
    const CXmlNodePtr node = answer.root->GetChild(QStringLiteral("ItemId"));
    // A missing element and an empty one both fail, and itemId is written only on success.
    if (node->IsNull())
        return false;
    const QString id = node->GetString();
    if (id.isEmpty())
        return false;
    itemId = id;
    return true;
}

bool GetItemList(const QString &host, int page, const QString &pnsCd, const QString &search,
                 QChar visibility, COpenItemArray &items, const QString &serviceKey)
{
    items.Reset();
    CServiceAnswer answer;
    if (!FetchServiceXml(ServiceUrls::ItemList(host, pnsCd, search, page, ServiceApi::kItemPageSize,
                                               visibility, serviceKey),
                         answer))
        return false;
    ReadItemList(answer, items);
    return true;
}

void ReadItemList(const CServiceAnswer &answer, COpenItemArray &items)
{
    items.Reset();
    // One working record for the whole answer: a display field an item lacks keeps the value
    // of the item before it. What names the item (its id and keys) is each entry's own: an
    // entry without them is skipped, since choosing it would open another product.
    COpenItem working;
    // Pairs an element name with the COpenItem member it fills, so one loop serves several fields
    // through a pointer to member.
    struct TextField
    {
        const char *name;
        QString COpenItem::*field;
    };
    static const TextField kTexts[] = {
        {"itemNm", &COpenItem::itemNm}, {"thumbnail", &COpenItem::thumbnail},
        {"cateNm", &COpenItem::cateNm}, {"statusNm", &COpenItem::statusNm},
        {"regDtm", &COpenItem::regDtm},
    };
    static const TextField kIdentity[] = {
        {"itemId", &COpenItem::itemId},
        {"key1", &COpenItem::key1},
        {"key2", &COpenItem::key2},
        {"key3", &COpenItem::key3},
    };

    // Page counts and the list may come in any order among the root's children; a repeated count
    // element overwrites the earlier one.
    const CXmlNodesPtr children = answer.root->GetChildren();
    for (int i = 0; i < children->GetCount(); ++i) {
        const CXmlNodePtr child = children->GetItem(i);
        if (NameIs(child, QLatin1String("totCnt"))) {
            items.totCnt = child->GetInt();
        } else if (NameIs(child, QLatin1String("pageSize"))) {
            items.pageSize = child->GetInt();
        } else if (NameIs(child, QLatin1String("curPageNo"))) {
            items.curPageNo = child->GetInt();
        } else if (NameIs(child, QLatin1String("maxPage"))) {
            items.maxPage = child->GetInt();
        } else if (NameIs(child, QLatin1String("list"))) {
            const CXmlNodesPtr list = child->GetChildren();
            for (int j = 0; j < list->GetCount(); ++j) {
                const CXmlNodePtr entry = list->GetItem(j);
                // Only elements that are present overwrite working. If entry 1 has cateNm A and
                // entry 2 has no cateNm, both list A.
                for (const TextField &text : kTexts) {
                    const CXmlNodePtr node = entry->GetChild(QLatin1String(text.name));
                    if (!node->IsNull())
                        working.*text.field = node->GetString();
                }
                const CXmlNodePtr total = entry->GetChild(QStringLiteral("totCnt"));
                if (!total->IsNull())
                    working.totCnt = total->GetInt();
                const CXmlNodePtr photos = entry->GetChild(QStringLiteral("vmiCnt"));
                if (!photos->IsNull())
                    working.vmiCnt = photos->GetInt();
                bool named = true;
                for (const TextField &text : kIdentity) {
                    const CXmlNodePtr node = entry->GetChild(QLatin1String(text.name));
                    // named turns false at the first missing identity element and stays false.
                    // From then on every identity field is set empty, so no key from an earlier
                    // entry carries into this one.
                    named = named && !node->IsNull();
                    working.*text.field = named ? node->GetString() : QString();
                }
                // An entry with all four elements but an empty itemId is skipped too; empty keys
                // are accepted.
                if (!named || working.itemId.isEmpty()) {
                    qCWarning(lcService)
                        << "item list entry" << j << "without its id or keys skipped";
                    continue;
                }
                // A copy of working goes in, so later entries can go on changing working.
                items.Append(new COpenItem(working));
            }
        }
    }
}
