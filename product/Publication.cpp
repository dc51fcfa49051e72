/*
 * Maps a product's visibility between its stored number, its Publication value and the
 * description's one-letter tempSave flag. Unknown is the fallback for any number or flag not
 * recognised.
 */
#include "Publication.h"

Publication PublicationFromNumber(qint64 number)
{
    switch (number) {
    case 1:
        return Publication::Public;
    case 2:
        return Publication::Private;
    case 3:
        return Publication::Temporary;
    default:
        return Publication::Unknown;
    }
}

char TempSaveFlag(Publication publication)
{
    switch (publication) {
    case Publication::Public:
        return 'Y';
    case Publication::Private:
        return 'N';
    case Publication::Temporary:
    case Publication::Unknown:
        break;
    }
    // Temporary and Unknown both fall through to 'T', so reading 'T' back always yields Temporary,
    // never Unknown.
    return 'T';
}

Publication PublicationFromTempSave(const QString &flag)
{
    if (flag == QLatin1String("Y"))
        return Publication::Public;
    if (flag == QLatin1String("N"))
        return Publication::Private;
    return flag == QLatin1String("T") ? Publication::Temporary : Publication::Unknown;
}
