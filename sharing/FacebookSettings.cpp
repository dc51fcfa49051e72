/*
 * Reads the [Facebook] section over the built-in defaults and checks the result before a post.
 * Load trims each entry it finds and notes whether any host entry differs from its current value,
 * and only after all the hosts are read does it choose the trust file. IsUsable reads nothing else
 * and only judges the loaded fields.
 */
#include "FacebookSettings.h"

#include "EmbedCodes.h"
#include "LoadConfiguration.h"
#include "UbIniFile.h"

#include <QDir>
#include <QStandardPaths>

FacebookSettings FacebookSettings::Load(const QString &exeFolder)
{
    const CUbIniFile file(QDir(exeFolder).filePath(QLatin1String(kConfigurationFileName)));
    const QString section = QLatin1String(kSection);
    FacebookSettings settings;
    bool hostsChanged = false;
    auto read = [&](const char *key, QString &value, bool isHost) {
        if (const std::optional<QString> text = file.GetString(section, QLatin1String(key))) {
            const QString trimmed = text->trimmed();
            hostsChanged = hostsChanged || (isHost && trimmed != value);
            value = trimmed;
        }
    };
    read("AppId", settings.appId, false);
    read("WebHost", settings.webHost, true);
    read("GraphHost", settings.graphHost, true);
    read("ApiHost", settings.apiHost, true);
    read("Caption", settings.caption, false);
    if (const std::optional<QString> caFile = file.GetString(section, QStringLiteral("CaFile"))) {
        settings.caFile = caFile->trimmed();
    } else if (!hostsChanged) {
        settings.caFile = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + u'/' + QLatin1String(kLocalCertificate);
    }
    return settings;
}

bool FacebookSettings::IsUsable() const
{
    // Length first: "12345" fails here before any digit is looked at.
    if (appId.size() != 15)
        return false;
    for (const QChar c : appId) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return CEmbedCodes::IsSafeHost(webHost) && CEmbedCodes::IsSafeHost(graphHost)
        && CEmbedCodes::IsSafeHost(apiHost);
}
