/*
 * Runs one PKCE sign-in. The constructor makes a fresh verifier and state and starts the listener
 * on a port the system picks. LoginUrl sends the verifier's challenge, the state and a redirect
 * built from that port. The listener's callback turns the browser's values into a code answer that
 * is checked against the state. ExchangeCode then posts the code with the same verifier and
 * redirect, so RedirectUri must give the same text both times, and it does for as long as the
 * listener keeps its port.
 */
#include "LoopbackSignIn.h"

#include "ServiceApi.h"
#include "SharingLog.h"
#include "UbHttpDown.h"

#include <QHostAddress>
#include <QOAuthHttpServerReplyHandler>
#include <QVariantMap>

namespace {

const char *const kReturnText = "<p>로그인 응답을 VmEditor에 전했습니다.</p><p>이 창을 닫고 "
                                "편집기로 돌아가셔도 됩니다.</p>";
// The largest token answer ExchangeCode reads from the network.
constexpr qint32 kMaxAnswerBytes = 64 * 1024;

} // namespace

CLoopbackSignIn::CLoopbackSignIn(const FacebookSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_verifier(FacebookApi::NewCodeVerifier())
    , m_state(FacebookApi::NewState())
    // The loopback interface only: nobody else on the network may answer for the browser.
    , m_listener(new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, this))
{
    m_listener->setCallbackPath(QLatin1String(FacebookApi::kLoopbackPath));
    m_listener->setCallbackText(QString::fromUtf8(kReturnText));
    if (!m_listener->isListening())
        qCWarning(lcSharing,
                  "no loopback port for the sign-in's answer: only a pasted address "
                  "can end it");
    connect(m_listener, &QOAuthHttpServerReplyHandler::callbackReceived, this,
            [this](const QVariantMap &values) {
                // The reply handler passes a map, but ReadCodeAnswer takes name-value pairs, so
                // each value is turned into a string first.
                QList<QPair<QString, QString>> query;
                for (auto it = values.begin(); it != values.end(); ++it)
                    query.append({it.key(), it.value().toString()});
                const FacebookApi::CodeAnswer answer = FacebookApi::ReadCodeAnswer(query, m_state);
                // An answer whose outcome is Waiting raises no signal, so the owner goes on
                // waiting for a later one.
                if (answer.outcome != FacebookApi::CodeAnswer::Outcome::Waiting)
                    emit answered(answer);
            });
}

CLoopbackSignIn::~CLoopbackSignIn() = default;

bool CLoopbackSignIn::IsListening() const
{
    return m_listener->isListening();
}

QString CLoopbackSignIn::RedirectUri() const
{
    return QStringLiteral("http://127.0.0.1:%1%2")
        .arg(m_listener->port())
        .arg(QLatin1String(FacebookApi::kLoopbackPath));
}

QString CLoopbackSignIn::LoginUrl() const
{
    return FacebookApi::CodeLoginUrl(m_settings, RedirectUri(), m_state,
                                     FacebookApi::CodeChallenge(m_verifier));
}

std::optional<QString> CLoopbackSignIn::ExchangeCode(const QString &code) const
{
    CUbHttpDown down(QStringLiteral("VmEditor"));
    down.SetTrustedCertificates(m_settings.caFile);
    down.SetDeadline(ServiceApi::kRequestDeadlineMs);
    for (const auto &[name, value] :
         FacebookApi::TokenArguments(m_settings, code, RedirectUri(), m_verifier))
        down.AddPostArg(name, value);
    // On failure only the status is logged; the body is never read, and no token text reaches the
    // log.
    if (!down.OpenUrl(FacebookApi::TokenUrl(m_settings), false)) {
        qCInfo(lcSharing, "the code exchange failed with status %d", down.StatusCode());
        return std::nullopt;
    }
    // A read that comes back false ends the exchange with nothing; otherwise ParseTokenAnswer
    // decides whether the body holds a token.
    const CUbHttpBuffer body = down.ReadAll(4096, 4096, false, 1024, kMaxAnswerBytes);
    if (!body)
        return std::nullopt;
    return FacebookApi::ParseTokenAnswer(body.toByteArray());
}
