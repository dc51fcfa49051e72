#pragma once

#include "FacebookSettings.h"
#include "FacebookToken.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class CProduct;
class QUrl;
class QWidget;

// The calls PostToFacebook makes beyond the network; tests answer them.
struct FacebookPostSeams
{
    // Opens the sign-in page in a browser; false when none could be started. Default: the
    // desktop's browser.
    std::function<bool(const QUrl &url)> openBrowser;
};

// Announces an uploaded product on the social network: signs in when the holder has no token
// (the holder keeps it for later posts), posts the product page, its title, explanation and
// picture and the maker's site to the user's feed, asks who the user is, and registers the post
// as a comment of the item on the content service at serviceHost. True when the service answered
// the registration.
//
// A declined or failed sign-in posts nothing and says nothing. A feed post that fails (network,
// status outside 2xx) shows "error-1"; every later failure ends silently (lcSharing says why).
// An answer that rejects the token makes the holder forget it, so the next post signs in again.
// Requests to the network go over TLS only, checked against the settings' authorities.
bool PostToFacebook(QWidget *parent, const CProduct &product, const QString &serviceHost,
                    const FacebookSettings &settings, CFacebookToken &token,
                    const FacebookPostSeams &seams = {});

// The body of the network's user query for the token, read whole; nothing for an empty token,
// a failed request or a status outside 2xx. tokenRejected, when given, tells whether the answer
// rejected the token.
std::optional<QByteArray> FqlQuery(const FacebookSettings &settings, const QString &accessToken,
                                   const QString &query, bool *tokenRejected = nullptr);
