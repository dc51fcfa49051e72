#include "OpenItem.h"

int COpenItem::PublicationType() const
{
    if (statusNm == QString::fromUtf8("공개"))
        return 1;
    if (statusNm == QString::fromUtf8("비공개"))
        return 2;
    return statusNm == QString::fromUtf8("임시저장") ? 3 : 0;
}
