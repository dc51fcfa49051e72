/*
 * Produces the values every store writes alike. A fixed table becomes the seed category list, and
 * times are formatted as UTC text. Viewer keys come from the system random source, and user text
 * is escaped for LIKE searches. Item ids are checked before being read as numbers. The functions
 * share no state and can be called in any order.
 */
#include "ServiceRows.h"

#include <QByteArray>
#include <QDateTime>
#include <QRandomGenerator>

QList<CServiceRows::SeedCategory> CServiceRows::SeedCategories()
{
    struct Row
    {
        const char *id;
        const char *parent;
        int type;
        const char *name;
    };
    // Roots have "0" as their parent, and every other row's parent is its own id minus the last
    // two digits.
    static const Row rows[] = {
        {"10", "0", 1, "패션의류"},
        {"1010", "10", 1, "여성의류"},
        {"101010", "1010", 2, "원피스"},
        {"101020", "1010", 2, "블라우스"},
        {"101030", "1010", 2, "니트"},
        {"1020", "10", 1, "남성의류"},
        {"102010", "1020", 2, "셔츠"},
        {"102020", "1020", 2, "바지"},
        {"102030", "1020", 2, "아우터"},
        {"20", "0", 1, "패션잡화"},
        {"2010", "20", 1, "가방"},
        {"201010", "2010", 2, "숄더백"},
        {"201020", "2010", 2, "백팩"},
        {"201030", "2010", 2, "지갑"},
        {"2020", "20", 1, "신발"},
        {"202010", "2020", 2, "운동화"},
        {"202020", "2020", 2, "구두"},
        {"2030", "20", 2, "시계·주얼리"},
        {"30", "0", 1, "가구·인테리어"},
        {"3010", "30", 1, "가구"},
        {"301010", "3010", 2, "소파"},
        {"301020", "3010", 2, "책상"},
        {"301030", "3010", 2, "수납장"},
        {"3020", "30", 1, "조명"},
        {"302010", "3020", 2, "스탠드"},
        {"302020", "3020", 2, "천장등"},
        {"40", "0", 1, "디지털·가전"},
        {"4010", "40", 1, "카메라"},
        {"401010", "4010", 2, "디지털카메라"},
        {"401020", "4010", 2, "렌즈"},
        {"4020", "40", 1, "음향기기"},
        {"402010", "4020", 2, "헤드폰"},
        {"402020", "4020", 2, "스피커"},
        {"50", "0", 2, "공예·수집"},
    };
    QList<SeedCategory> out;
    for (const Row &row : rows)
        out.append({QString::fromUtf8(row.id), QString::fromUtf8(row.parent), row.type,
                    QString::fromUtf8(row.name)});
    return out;
}

QString CServiceRows::Now(int secondsAgo)
{
    return QDateTime::currentDateTimeUtc()
        .addSecs(-secondsAgo)
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString CServiceRows::RandomKey()
{
    // Four 32-bit words give 16 bytes, which toHex writes as 32 hexadecimal digits.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

QString CServiceRows::ContainsPattern(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        // A backslash is escaped too, so it cannot act as the escape. For example, "50%_off"
        // becomes "%50\%\_off%".
        if (c == u'%' || c == u'_' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

std::optional<qint64> CServiceRows::ItemNo(const QString &itemId)
{
    // Eighteen digits stay below 2^63, so toLongLong cannot overflow. Leading zeros still pass, so
    // "007" gives 7.
    if (itemId.isEmpty() || itemId.size() > 18)
        return std::nullopt;
    for (const QChar c : itemId) {
        // Only ASCII 0–9 is accepted, so a sign, a space or any other character gives nothing.
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return itemId.toLongLong();
}
