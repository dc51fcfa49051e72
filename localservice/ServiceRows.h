#pragma once

#include <QList>
#include <QString>

#include <optional>

// What every store writes the same way: the seed category tree and demo account, item numbers,
// times, viewer keys and search patterns.
class CServiceRows
{
public:
    // Item ids start above 100000 so they always read as six or more digits.
    static constexpr qint64 kFirstItemNo = 100001;
    // The demo account the README names; added once, never overwritten.
    static constexpr const char *kDemoUserId = "demo";
    static constexpr const char *kDemoPassword = "demo1234";
    static constexpr const char *kDemoPnsCd = "P0001";

    struct SeedCategory
    {
        QString id;
        QString parent;
        int type = 0; // 1 has sub-categories, 2 is a leaf
        QString name;
    };
    // A shop's product tree, three levels deep, in display order.
    static QList<SeedCategory> SeedCategories();

    // "yyyy-MM-dd hh:mm:ss", UTC, secondsAgo before now; such texts sort as the times do.
    static QString Now(int secondsAgo = 0);
    // A fresh random viewer key: 32 hexadecimal digits.
    static QString RandomKey();
    // LIKE pattern for "contains" with "\" as the escape: the text's own % and _ match only
    // themselves.
    static QString ContainsPattern(const QString &text);
    // The item number an item id names; nothing for anything but 1 … 18 decimal digits.
    static std::optional<qint64> ItemNo(const QString &itemId);
};
