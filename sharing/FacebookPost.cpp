/*
 * Posts a product to the social network's feed and registers the post as a comment with the
 * editor's service. PostToFacebook signs in only when the token holds none, then posts the feed,
 * reads the post id, queries the user, and sends all of it to ServiceUrls::SocialComment; each
 * step ends the whole post on failure. An answer that rejects the token makes it forget the token,
 * so the next post signs in again. Every request runs synchronously on the calling thread under
 * ServiceApi::kRequestDeadlineMs.
 */
#include "FacebookPost.h"

#include "FacebookApi.h"
#include "FacebookLoginDlg.h"
#include "LoopbackSignIn.h"
#include "Product.h"
#include "ServiceApi.h"
#include "ServiceUrls.h"
#include "SharingLog.h"
#include "UbHttpDown.h"
#include "WindowPrompts.h"

namespace {

const char *const kFeedFailed = "error-1";
// Answers of the network are small; anything larger is not read.
constexpr qint32 kMaxAnswerBytes = 1024 * 1024;

void ShowMessage(QWidget *parent, const QString &text)
{
    CWindowPrompts(parent).Tell(text);
}

// A client for the network: TLS checked against the settings' authorities, a whole-request
// limit because the user-interface thread waits.
void Prepare(CUbHttpDown &down, const FacebookSettings &settings)
{
    down.SetTrustedCertificates(settings.caFile);
    down.SetDeadline(ServiceApi::kRequestDeadlineMs);
}

bool SignIn(QWidget *parent, const FacebookSettings &settings, CFacebookToken &token,
            const FacebookPostSeams &seams)
{
    // The listener is declared before the dialog, so it outlives it, as the dialog's constructor
    // needs.
    CLoopbackSignIn signIn(settings);
    CFacebookLoginDlg dialog(signIn, seams.openBrowser, parent);
    // An accepted dialog without a token also counts as no sign-in and leaves the token unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.AccessToken().isEmpty()) {
        qCInfo(lcSharing, "no post: the sign-in did not give an access token");
        return false;
    }
    token.Set(dialog.AccessToken(), dialog.Code());
    return true;
}

} // namespace

std::optional<QByteArray> FqlQuery(const FacebookSettings &settings, const QString &accessToken,
                                   const QString &query, bool *tokenRejected)
{
    // tokenRejected is optional; when given it is cleared first, so every early return leaves it
    // false unless a rejection was seen.
    if (tokenRejected)
        *tokenRejected = false;
    const QString url = FacebookApi::UserQueryUrl(settings, accessToken, query);
    // An empty token gives an empty address, so no request is made.
    if (url.isEmpty())
        return std::nullopt;
    CUbHttpDown down(QStringLiteral("UbHttpDown"));
    Prepare(down, settings);
    if (!down.OpenUrl(url, true)) {
        // The address carries the token: only the status is told.
        qCInfo(lcSharing, "the user query failed with status %d", down.StatusCode());
        if (tokenRejected)
            *tokenRejected = FacebookApi::IsTokenRejected(down.StatusCode(), QByteArray());
        return std::nullopt;
    }
    const CUbHttpBuffer body = down.ReadAll(20480, 20480, true, 1024, kMaxAnswerBytes);
    if (!body)
        return std::nullopt;
    const QByteArray answer = body.toByteArray();
    // A readable answer can still reject the token, for example {"error":{"code":190}} under 200;
    // the body is returned anyway.
    if (tokenRejected)
        *tokenRejected = FacebookApi::IsTokenRejected(down.StatusCode(), answer);
    return answer;
}

bool PostToFacebook(QWidget *parent, const CProduct &product, const QString &serviceHost,
                    const FacebookSettings &settings, CFacebookToken &token,
                    const FacebookPostSeams &seams)
{
    if (!settings.IsUsable()) {
        qCInfo(lcSharing, "no post: the [Facebook] settings name no usable app id and hosts");
        return false;
    }
    // A stored token is used without checking it; a rejection later in this call drops it.
    if (!token.HasToken() && !SignIn(parent, settings, token, seams))
        return false;

    FacebookApi::FeedPost post;
    post.accessToken = token.AccessToken();
    post.link = product.publication.vmiUrl;
    post.name = product.header.title;
    post.description = product.header.explanation;
    post.source = product.publication.vmiPath;
    post.caption = settings.caption;

    QByteArray feedAnswer;
    {
        // Scoped so this client is released before the user query opens its own.
        CUbHttpDown down(QStringLiteral("VmEditor"));
        Prepare(down, settings);
        for (const auto &[name, value] : FacebookApi::FeedArguments(post))
            down.AddPostArg(name, value);
        if (!down.OpenUrl(FacebookApi::FeedUrl(settings), false)) {
            qCInfo(lcSharing, "the feed post failed with status %d", down.StatusCode());
            // Only a 400 or 401 drops the token, because the body is empty here; other failures
            // keep it.
            if (FacebookApi::IsTokenRejected(down.StatusCode(), QByteArray()))
                token.Forget();
            ShowMessage(parent, QString::fromLatin1(kFeedFailed));
            return false;
        }
        const CUbHttpBuffer body = down.ReadAll(10240, 10240, false, 1024, kMaxAnswerBytes);
        if (!body) {
            qCInfo(lcSharing, "the feed answer could not be read");
            return false;
        }
        feedAnswer = body.toByteArray();
    }
    // Status 200 is passed so only an error object in the body can count as a rejection here.
    if (FacebookApi::IsTokenRejected(200, feedAnswer)) {
        qCInfo(lcSharing, "the feed post was refused: the access token is no longer valid");
        token.Forget();
        return false;
    }
    const std::optional<QString> postId = FacebookApi::ParseFeedAnswer(feedAnswer);
    if (!postId) {
        qCInfo(lcSharing, "the feed answer holds no post id");
        return false;
    }

    bool rejected = false;
    const std::optional<QByteArray> profile = FqlQuery(
        settings, token.AccessToken(), QLatin1String(FacebookApi::kUserQuery), &rejected);
    // A rejected user query drops the token even though the feed post already went out.
    if (rejected)
        token.Forget();
    if (!profile)
        return false;
    const std::optional<FacebookApi::SocialUser> user = FacebookApi::ParseUserQuery(*profile);
    if (!user) {
        qCInfo(lcSharing, "the user query answered no user");
        return false;
    }

    const QString url = ServiceUrls::SocialComment(serviceHost, product.header.itemId, user->email,
                                                   user->name, *postId, user->picture);
    // An empty address means a value was too long, so the registration is skipped.
    if (url.isEmpty()) {
        qCInfo(lcSharing, "no comment registration: a value is too long to send");
        return false;
    }
    CUbHttpDown down(QStringLiteral("VmEditor"));
    down.SetDeadline(ServiceApi::kRequestDeadlineMs);
    if (!down.OpenUrl(url, true)) {
        qCInfo(lcSharing, "the comment registration failed with status %d", down.StatusCode());
        return false;
    }
    // The registration counts as done once its answer has been read, whatever it says.
    return static_cast<bool>(down.ReadAll(10240, 10240, false, 1024, kMaxAnswerBytes));
}
