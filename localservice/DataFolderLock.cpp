/*
 * Takes an exclusive, non-blocking flock on the file service.lock inside the data folder and keeps
 * the descriptor open until the object is destroyed, whose close releases the lock. When another
 * process holds it, the holder's process id is read back from the file for the message; once the
 * lock is taken, the file is rewritten with this process's id.
 */
#include "DataFolderLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

CDataFolderLock::~CDataFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CDataFolderLock::Acquire(const QString &folder, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create the folder %1").arg(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("service.lock"));
    // O_NOFOLLOW refuses a symbolic link in place of the lock file, and O_CLOEXEC keeps the
    // descriptor, and so the lock, out of any child program started later.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail(QStringLiteral("cannot open %1: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting; errno is saved
    // first because pread and close can change it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        // At most 31 bytes are read into the zeroed 32, so the text always ends in a zero byte for
        // fromLatin1.
        char holder[32] = {};
        const ssize_t n = ::pread(fd, holder, sizeof holder - 1, 0);
        ::close(fd);
        if (why != EWOULDBLOCK)
            return fail(QStringLiteral("cannot lock %1: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(why))));
        const QString pid = n > 0 ? QString::fromLatin1(holder).trimmed() : QString();
        return fail(
            QStringLiteral("another vm-localservice%1 is using the data folder %2; "
                           "stop it first, or give this one a data folder of its own")
                .arg(pid.isEmpty() ? QString() : QStringLiteral(" (process %1)").arg(pid), folder));
    }
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    // The id is written only after the lock is held, and the file is truncated first so a shorter
    // id leaves no digits of an earlier, longer one behind.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), pid.size(), 0) != pid.size()) {
        // The lock holds all the same; only the message of a refused process lacks the id.
    }
    m_fd = fd;
    return true;
}
