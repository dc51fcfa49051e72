#pragma once

#include <QString>

// A lock on a service data folder, held while the process runs: one service process (or one
// demo seeding) per folder, as a second one would remove what the first is storing. The lock
// is the kernel's on the file "service.lock" in the folder, so it ends with the process however
// the process ends; the file names the holder's process id for the message.
class CDataFolderLock
{
public:
    CDataFolderLock() = default;
    ~CDataFolderLock();
    CDataFolderLock(const CDataFolderLock &) = delete;
    CDataFolderLock &operator=(const CDataFolderLock &) = delete;

    // Takes the lock (creating the folder when missing); false with the reason when another
    // process holds it or the folder cannot be used.
    bool Acquire(const QString &folder, QString *error);

private:
    int m_fd = -1;
};
