#pragma once

#include <QString>

// The social network's access token of this run, and the authorisation code that came with it.
// Kept in memory only, never written anywhere and never logged; the owner keeps one for the
// whole process, so later posts reuse the sign-in. A token the network rejects is forgotten,
// so the next post signs in again.
class CFacebookToken
{
public:
    bool HasToken() const { return !m_accessToken.isEmpty(); }
    const QString &AccessToken() const { return m_accessToken; }
    const QString &Code() const { return m_code; }

    void Set(const QString &accessToken, const QString &code)
    {
        m_accessToken = accessToken;
        m_code = code;
    }
    void Forget()
    {
        m_accessToken.clear();
        m_code.clear();
    }

private:
    QString m_accessToken;
    QString m_code;
};
