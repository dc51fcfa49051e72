/*
 * Maps a registry-style key path, SOFTWARE then an organisation, an application and optional
 * subkeys, onto a per-user INI file through QSettings, with the subkeys as a group. Open must
 * succeed before any read or write; otherwise reads give nullopt and writes false. Each write
 * first runs PrepareWrite, which gives the file owner-only access, then sets the value and runs
 * Flush, which syncs, reports the outcome and resets the permissions. A failed sync marks the
 * object stale, and the next write starts on a new QSettings object. Calibration is stored as
 * C-locale decimal strings and read back with ParseDecimalC.
 */
#include "UbRegConfig.h"

#include "ToolkitLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Read and write for the owner alone, the same access as mode 0600.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Makes sure the settings file exists with owner-only access before anything is written into
// it, so the saved password is never readable by others, not even for a moment.
void PrepareOwnerOnlyFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    // An existing path only has its permissions corrected, and only when it is a regular file.
    if (info.exists()) {
        if (info.isFile() && info.permissions() != kOwnerOnly)
            QFile::setPermissions(fileName, kOwnerOnly);
        return;
    }
    QDir().mkpath(info.absolutePath());
    // Creating the file with mode 0600, without O_TRUNC, makes it owner-only from its first moment
    // and leaves the content of a file that appears meanwhile untouched.
    const int fd
        = ::open(QFile::encodeName(fileName).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

// Skips C whitespace and takes at most one sign itself, then parses with from_chars, which ignores
// the locale and stops at the first character it cannot use: " -1.5mm" gives -1.5, while "abc" or
// "+-2" give 0.0.
double ParseDecimalC(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    while (p < end
           && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars would accept a second sign; atof does not.
    if (p < end && (*p == '+' || *p == '-'))
        return 0.0;
    double value = 0.0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec != std::errc())
        return 0.0;
    return negative ? -value : value;
}

CUbRegConfig::CUbRegConfig() = default;

CUbRegConfig::~CUbRegConfig()
{
    Close();
}

bool CUbRegConfig::Open(const QString &keyPath, bool create)
{
    // Closing first means a failed Open leaves the object closed; m_keyPath is still set to the
    // new path.
    Close();
    m_keyPath = keyPath;

    // Either slash separates parts, and empty parts are skipped: "SOFTWARE\Org\App\View\Grid"
    // gives organisation "Org", application "App" and group "View/Grid".
    QStringList parts
        = keyPath.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
    if (parts.size() < 3 || parts.at(0).compare(QLatin1String("SOFTWARE"), Qt::CaseInsensitive))
        return false;
    const QString &organisation = parts.at(1);
    const QString &application = parts.at(2);
    const QString group = parts.mid(3).join(QLatin1Char('/'));

    auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                organisation, application);
    if (settings->status() != QSettings::NoError)
        return false;
    // Without create, a top-level key counts as present when its file exists or holds any key, and
    // a subkey only when its group holds a key.
    if (!create) {
        // A key exists once something is stored in it.
        bool exists;
        if (group.isEmpty()) {
            exists = QFileInfo::exists(settings->fileName()) || !settings->allKeys().isEmpty();
        } else {
            settings->beginGroup(group);
            exists = !settings->allKeys().isEmpty();
            settings->endGroup();
        }
        if (!exists)
            return false;
    }
    // The new settings object and group are stored only after every check has passed.
    m_settings = std::move(settings);
    m_group = group;
    return true;
}

void CUbRegConfig::Close()
{
    m_settings.reset();
    m_group.clear();
    m_stale = false;
}

QString CUbRegConfig::FileName() const
{
    return m_settings ? m_settings->fileName() : QString();
}

QString CUbRegConfig::FullName(const QString &valueName) const
{
    return m_group.isEmpty() ? valueName : m_group + QLatin1Char('/') + valueName;
}

// After a failed flush, a new QSettings object is built for the same organisation and application;
// m_group is kept.
void CUbRegConfig::PrepareWrite()
{
    if (m_stale) {
        const QString organisation = m_settings->organizationName();
        const QString application = m_settings->applicationName();
        m_settings.reset();
        m_settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                 organisation, application);
        m_stale = false;
    }
    PrepareOwnerOnlyFile(m_settings->fileName());
}

bool CUbRegConfig::Flush()
{
    m_settings->sync();
    const bool ok = m_settings->status() == QSettings::NoError;
    const QString fileName = m_settings->fileName();
    if (!ok)
        qCInfo(lcToolkit) << "settings not written:" << fileName << m_settings->status();
    // The permissions are set again after every sync, whether or not it succeeded.
    if (QFileInfo(fileName).isFile())
        QFile::setPermissions(fileName, kOwnerOnly);
    // QSettings keeps its first error for good; the next write starts on a fresh object so it
    // reports its own outcome.
    m_stale = !ok;
    return ok;
}

std::optional<QString> CUbRegConfig::ReadString(const QString &valueName) const
{
    if (!m_settings)
        return std::nullopt;
    const QVariant value = m_settings->value(FullName(valueName));
    if (!value.isValid())
        return std::nullopt;
    const int type = value.typeId();
    // Only strings, byte arrays and integers read as text; a value of any other type reads as
    // absent.
    if (type != QMetaType::QString && type != QMetaType::QByteArray && type != QMetaType::Int
        && type != QMetaType::UInt && type != QMetaType::LongLong && type != QMetaType::ULongLong)
        return std::nullopt;
    QString text = value.toString();
    // The data would not fit the reader's buffer.
    if (text.size() * 2 > kMaxStringBytes)
        return std::nullopt;
    // The text is cut at the first embedded NUL character, if there is one.
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

bool CUbRegConfig::WriteString(const QString &valueName, const QString &text)
{
    if (!m_settings)
        return false;
    PrepareWrite();
    m_settings->setValue(FullName(valueName), text);
    return Flush();
}

bool CUbRegConfig::RemoveValue(const QString &valueName)
{
    if (!m_settings)
        return false;
    PrepareWrite();
    m_settings->remove(FullName(valueName));
    return Flush();
}

std::optional<quint32> CUbRegConfig::ReadDword(const QString &valueName) const
{
    if (!m_settings)
        return std::nullopt;
    const QVariant value = m_settings->value(FullName(valueName));
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    // The accepted range spans both int32 and uint32, and a negative value wraps: -1 reads as
    // 0xFFFFFFFF.
    if (!ok || number < -2147483648LL || number > 4294967295LL)
        return std::nullopt;
    return static_cast<quint32>(number);
}

bool CUbRegConfig::WriteDword(const QString &valueName, quint32 value)
{
    if (!m_settings)
        return false;
    PrepareWrite();
    // Stored as an unsigned 64-bit number, so the value always reads back as non-negative.
    m_settings->setValue(FullName(valueName), static_cast<qulonglong>(value));
    return Flush();
}

bool CUbRegConfig::LoadCalibration(double &pixelPerMilliX, double &pixelPerMilliY) const
{
    // Both outputs are zeroed first, so every false return leaves them 0.0.
    pixelPerMilliX = 0.0;
    pixelPerMilliY = 0.0;
    const std::optional<QString> textX = ReadString(QLatin1String(kPixelPerMilliX));
    const std::optional<QString> textY = ReadString(QLatin1String(kPixelPerMilliY));
    if (!textX || !textY)
        return false;
    const double x = ParseDecimalC(*textX);
    const double y = ParseDecimalC(*textY);
    // An infinite density would turn every real-size view into nonsense; treat it as unset.
    if (!(x > 0.0) || !(y > 0.0) || !std::isfinite(x) || !std::isfinite(y))
        return false;
    pixelPerMilliX = x;
    pixelPerMilliY = y;
    return true;
}

bool CUbRegConfig::SaveCalibration(double pixelPerMilliX, double pixelPerMilliY)
{
    // QString::asprintf never uses the user's locale, so the decimal point is always ".".
    if (!WriteString(QLatin1String(kPixelPerMilliX), QString::asprintf("%f", pixelPerMilliX)))
        return false;
    return WriteString(QLatin1String(kPixelPerMilliY), QString::asprintf("%f", pixelPerMilliY));
}
