#pragma once

#include "FacebookApi.h"
#include "FacebookSettings.h"

#include <QObject>
#include <QString>

#include <optional>

class QOAuthHttpServerReplyHandler;

// One sign-in to the social network as a desktop application does it: the sign-in page in the
// system browser, its answer sent to "http://127.0.0.1:<port>/vmeditor/signin" where this
// object listens (on the loopback interface only, on a port the system picks) for as long as
// it lives, and the code exchanged for a token with the PKCE verifier that never left it. The
// browser is shown a Korean page saying the user can return to the editor.
class CLoopbackSignIn : public QObject
{
    Q_OBJECT
public:
    explicit CLoopbackSignIn(const FacebookSettings &settings, QObject *parent = nullptr);
    ~CLoopbackSignIn() override;

    // False when no loopback port could be opened: only a pasted address can answer then.
    bool IsListening() const;
    QString RedirectUri() const;
    QString LoginUrl() const;
    const QString &State() const { return m_state; }

    // Exchanges a code of this sign-in for an access token over TLS (blocking, bounded by the
    // service deadline). Nothing when the request failed or the network refused the code.
    std::optional<QString> ExchangeCode(const QString &code) const;

signals:
    // An answer reached the loopback address (any outcome but Waiting).
    void answered(const FacebookApi::CodeAnswer &answer);

private:
    FacebookSettings m_settings;
    QString m_verifier;
    QString m_state;
    QOAuthHttpServerReplyHandler *m_listener = nullptr;
};
