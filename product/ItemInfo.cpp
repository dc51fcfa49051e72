/*
 * Copy construction and assignment both go through CopyFrom, so a field added to the header needs
 * a line there as well as in Reset. KeepServiceFieldsOf overwrites three fields from another
 * header and leaves the rest unchanged.
 */
#include "ItemInfo.h"

CItemInfo::CItemInfo(const CItemInfo &other)
{
    CopyFrom(other);
}

CItemInfo &CItemInfo::operator=(const CItemInfo &other)
{
    CopyFrom(other);
    return *this;
}

void CItemInfo::Reset()
{
    title.clear();
    link.clear();
    tag.clear();
    explanation.clear();
    itemId.clear();
    htmlDescription.clear();
    categories.RemoveAll();
    saveOptionsSet = 0;
    codes.clear();
    publication = Publication::Unknown;
    varimetButton = 0;
    miniViewer = 0;
    embeddingViewer = 0;
    cclUse = 0;
    cclProfit = 0;
    cclChange = 0;
}

void CItemInfo::CopyFrom(const CItemInfo &other)
{
    // Assigning a header to itself returns at once, so the categories are never copied onto
    // themselves.
    if (&other == this)
        return;
    title = other.title;
    link = other.link;
    tag = other.tag;
    explanation = other.explanation;
    itemId = other.itemId;
    htmlDescription = other.htmlDescription;
    categories.CopyFrom(other.categories);
    saveOptionsSet = other.saveOptionsSet;
    codes = other.codes;
    publication = other.publication;
    varimetButton = other.varimetButton;
    miniViewer = other.miniViewer;
    embeddingViewer = other.embeddingViewer;
    cclUse = other.cclUse;
    cclProfit = other.cclProfit;
    cclChange = other.cclChange;
}

void CItemInfo::KeepServiceFieldsOf(const CItemInfo &current)
{
    // Only these three fields come across; codes and the other save options keep this header's
    // values.
    itemId = current.itemId;
    saveOptionsSet = current.saveOptionsSet;
    publication = current.publication;
}
