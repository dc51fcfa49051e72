#pragma once

#include <QString>

// Where the editor finds the social network and which application it signs in as: the
// [Facebook] section of "VmEditor.ini". Hosts are bare "name[:port]" values, no scheme: every
// request to them goes over TLS. Without a section, everything points at the stand-in of the
// bundled local service, whose certificate the setup script makes in the service's data folder.
//
//   [Facebook]
//   AppId=100000000000001        ; the application's id, 15 digits
//   WebHost=127.0.0.1:18251      ; the sign-in dialog and its redirect page
//   GraphHost=127.0.0.1:18251    ; the feed post
//   ApiHost=127.0.0.1:18251      ; the user query
//   Caption=http://127.0.0.1:18250/   ; the maker's web site, shown under each post
//   CaFile=/path/cert.pem        ; authorities to trust instead of the system's
struct FacebookSettings
{
    static constexpr const char *kSection = "Facebook";
    static constexpr const char *kDefaultAppId = "100000000000001";
    static constexpr const char *kDefaultHost = "127.0.0.1:18251";
    static constexpr const char *kDefaultCaption = "http://127.0.0.1:18250/";
    // The stand-in's certificate, relative to the per-user data folder.
    static constexpr const char *kLocalCertificate = "VmEditor/localservice/social-cert.pem";

    QString appId = QString::fromLatin1(kDefaultAppId);
    QString webHost = QString::fromLatin1(kDefaultHost);
    QString graphHost = QString::fromLatin1(kDefaultHost);
    QString apiHost = QString::fromLatin1(kDefaultHost);
    QString caption = QString::fromLatin1(kDefaultCaption);
    // Empty: the system's authorities.
    QString caFile;

    // The settings of "VmEditor.ini" in exeFolder. A CaFile entry wins; without one, the local
    // stand-in's certificate is trusted only while all three hosts are the default ones, so a
    // section naming the real network is checked against the system's authorities.
    static FacebookSettings Load(const QString &exeFolder);

    // Whether the app id is 15 digits and every host a plain host name or address with an
    // optional port; a post with other settings is not attempted.
    bool IsUsable() const;
};
