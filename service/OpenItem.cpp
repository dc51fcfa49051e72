/*
 * Maps the list's status name to a Publication by exact, case-sensitive comparison with three
 * fixed names.
 */
#include "OpenItem.h"

Publication COpenItem::PublicationOf() const
{
    if (statusNm == QString::fromUtf8("공개"))
        return Publication::Public;
    if (statusNm == QString::fromUtf8("비공개"))
        return Publication::Private;
    return statusNm == QString::fromUtf8("임시저장") ? Publication::Temporary
                                                     : Publication::Unknown;
}
