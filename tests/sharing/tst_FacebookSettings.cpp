// The [Facebook] section of "VmEditor.ini": the defaults point at the local stand-in and trust
// its certificate; naming other hosts stops trusting it.
#include "FacebookSettings.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes the given bytes as VmEditor.ini into a fresh temporary folder and loads the settings from
// that folder. A null array writes no file at all, so Load sees a folder without the INI. The
// folder is removed only when the function returns, after Load has read it.
FacebookSettings LoadWith(const QByteArray &ini)
{
    QTemporaryDir folder;
    if (!ini.isNull()) {
        QFile file(folder.filePath(QStringLiteral("VmEditor.ini")));
        // A short write counts as a failure too, so a test never goes on quietly with a partial
        // file. ADD_FAILURE marks the test failed but still lets the load run.
        if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
            ADD_FAILURE() << "cannot write the INI file";
    }
    return FacebookSettings::Load(folder.path());
}

QString LocalCertificate()
{
    // The expected default certificate is the constant file name joined with one slash onto the
    // generic writable data location.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/'
        + QLatin1String(FacebookSettings::kLocalCertificate);
}

TEST(FacebookSettings, WithoutTheFileEverythingIsLocal)
{
    // QByteArray() is null, so no file is written. All three hosts fall back to the default host,
    // and the local certificate is trusted.
    const FacebookSettings settings = LoadWith(QByteArray());
    EXPECT_EQ(settings.webHost, QLatin1String(FacebookSettings::kDefaultHost));
    EXPECT_EQ(settings.graphHost, QLatin1String(FacebookSettings::kDefaultHost));
    EXPECT_EQ(settings.apiHost, QLatin1String(FacebookSettings::kDefaultHost));
    EXPECT_EQ(settings.caFile, LocalCertificate());
    EXPECT_TRUE(settings.IsUsable());
}

TEST(FacebookSettings, OtherHostsUseTheSystemAuthorities)
{
    // The two literals join, so the entry reads AppId=123456789012345. The expected values show
    // three things: the section name and the key match whatever their case, spaces around "=" are
    // dropped, and the [setup] section is ignored.
    const FacebookSettings settings
        = LoadWith("[setup]\nWebSite=x\n[FACEBOOK]\nwebhost = www.social.example\nAppId="
                   "123456789012345\nCaption=http://maker.example/");
    EXPECT_EQ(settings.webHost, QStringLiteral("www.social.example"));
    EXPECT_EQ(settings.graphHost, QLatin1String(FacebookSettings::kDefaultHost));
    EXPECT_EQ(settings.appId, QStringLiteral("123456789012345"));
    EXPECT_EQ(settings.caption, QStringLiteral("http://maker.example/"));
    // Only webHost was named, yet caFile comes back empty, while graphHost keeps the default host.
    EXPECT_TRUE(settings.caFile.isEmpty());
}

TEST(FacebookSettings, CaFileEntryWins)
{
    // An explicit CaFile entry is taken as written, even with a non-default GraphHost that would
    // otherwise leave caFile empty.
    EXPECT_EQ(LoadWith("[Facebook]\nGraphHost=g.example\nCaFile=/etc/x.pem\n").caFile,
              QStringLiteral("/etc/x.pem"));
}

struct UsableRow
{
    const char *name;
    const char *appId;
    const char *host;
    bool usable;
};

class UsableTest : public ::testing::TestWithParam<UsableRow>
{
};

TEST_P(UsableTest, ChecksAppIdAndHosts)
{
    const UsableRow &row = GetParam();
    // Only appId and graphHost are set, on top of a default-constructed FacebookSettings.
    FacebookSettings settings;
    settings.appId = QString::fromLatin1(row.appId);
    settings.graphHost = QString::fromLatin1(row.host);
    EXPECT_EQ(settings.IsUsable(), row.usable);
}

// Each instance is named after its row, so a failing case reports as Table/UsableTest.ShortAppId.
// A five-digit app id is rejected where the fifteen-digit one passes.
INSTANTIATE_TEST_SUITE_P(
    Table, UsableTest,
    ::testing::Values(UsableRow {"Plain", "123456789012345", "graph.example", true},
                      UsableRow {"ShortAppId", "12345", "graph.example", false},
                      // A scheme or path in a host would send the token somewhere else.
                      UsableRow {"Scheme", "123456789012345", "http://graph.example", false},
                      UsableRow {"Path", "123456789012345", "graph.example/x", false},
                      UsableRow {"UserPart", "123456789012345", "a@graph.example", false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
