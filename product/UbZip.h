#pragma once

#include <QList>
#include <QString>

#include <memory>

struct ZipWriterState;
struct ZipPreparedEntry;

// Writes a zip archive: Create, AddFile any number of times, Close. Entries are deflated (raw
// deflate, level 8) unless their name marks them as an archive already; every local header
// carries the final CRC and sizes, so no data descriptors are written.
class CUbZip
{
public:
    CUbZip();
    virtual ~CUbZip();
    CUbZip(const CUbZip &) = delete;
    CUbZip &operator=(const CUbZip &) = delete;

    // Creates the archive file, replacing any file of that name.
    bool Create(const QString &archivePath);
    // Appends the whole content of `sourcePath` under `entryName` (backslashes become slashes).
    bool AddFile(const QString &entryName, const QString &sourcePath);

    struct Source
    {
        QString entryName;
        QString sourcePath;
    };
    // The same archive bytes as AddFile for each source in order, the members compressed at once
    // on other threads (a few at a time, at most 48 MiB of them; a larger member is streamed).
    // Stops at the first failure (LastError tells which), keeping the members added before it.
    bool AddFiles(const QList<Source> &sources);

    // One member read and compressed in memory, on any thread, for AddPrepared; a failure is
    // kept in it and reported by AddPrepared.
    static std::shared_ptr<ZipPreparedEntry> Prepare(const QString &entryName,
                                                     const QString &sourcePath);
    // Writes a prepared member next: the same bytes AddFile writes for it.
    bool AddPrepared(const ZipPreparedEntry &entry);

    // Writes the central directory and the end record once and closes the file.
    bool Close();

    // Result code of the last operation (0 on success).
    int LastError() const { return m_lastError; }

private:
    // Ok while the archive is open for another member, else why not.
    int CanTakeMember() const;
    int AddFileImpl(const QString &entryName, const QString &sourcePath);
    int AddPreparedImpl(const ZipPreparedEntry &entry);
    int CloseImpl();

    std::unique_ptr<ZipWriterState> m_writer;
    bool m_closed = false; // the last archive's directory is written; AddFile gives 0x50000
    int m_lastError = 0;
};
