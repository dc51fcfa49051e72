#pragma once

#include <QString>
#include <QStringList>

class CLocalService;

// Sample products for the demo account, so a fresh service has something to browse: a leather
// bag, a mug, a wall shelf with a ruler and a backpack, each with two or three photographs drawn
// here (some measured, so the real-size view has a scale), Korean titles and explanations,
// categories of the service's own category table, and the backpack private.
//
// Each product is made exactly as the editor makes one: an item id from the product key action,
// the package built by the editor's save sequence (description, renditions, archive) and sent
// with the editor's upload client to the upload action, whose answer is checked as the editor
// checks it. The requests go to a loopback server of the seed's own, bound to 127.0.0.1 and a
// free port for the length of the seed, so nothing listens on the service's public address
// meanwhile.
class CDemoSeed
{
public:
    static constexpr const char *kDemoUserId = "demo";

    struct Outcome
    {
        bool ok = false;
        int stored = 0; // products stored by this run; 0 when the demo account had some already
        QString error; // what went wrong, when not ok
    };

    // Stores the sample products unless the demo account already has uploaded products (so a
    // second seed adds nothing). The service must be open and not yet given its addresses
    // (SetAddresses): the seed's own server answers only under its loopback address.
    static Outcome Seed(CLocalService &service);

    static int ProductCount();
    static QStringList Titles();
};
