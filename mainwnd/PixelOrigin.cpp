#include "PixelOrigin.h"

#include "MainWndLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUuid>

#include <unistd.h>
#include <utility>

CPixelOrigin::CPixelOrigin(QString path)
    : m_path(std::move(path))
{
    const QFileInfo info(m_path);
    m_bytes = info.size();
    m_modified = info.lastModified();
}

CPixelOrigin::~CPixelOrigin()
{
    if (m_stashed)
        QFile::remove(m_path);
}

bool CPixelOrigin::Describes(const QString &path) const
{
    if (m_stashed || path != m_path)
        return false;
    const QFileInfo info(path);
    return info.exists() && info.size() == m_bytes && info.lastModified() == m_modified;
}

bool CPixelOrigin::Stash(const QString &folder)
{
    if (m_stashed)
        return true;
    if (!QDir().mkpath(folder))
        return false;
    const QString target = folder + QLatin1Char('/')
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('.')
        + QFileInfo(m_path).suffix();
    // A second name for the same file (a copy where the file system has no links): the
    // working copy stays where it is until its replacement is renamed over it.
    if (::link(QFile::encodeName(m_path).constData(), QFile::encodeName(target).constData()) != 0
        && !QFile::copy(m_path, target)) {
        qCWarning(lcMainWnd) << "cannot keep the earlier picture" << m_path << "for undo";
        return false;
    }
    m_path = target;
    m_stashed = true;
    return true;
}
