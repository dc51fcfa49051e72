#pragma once

#include <QDateTime>
#include <QString>

// One version of a photograph's working copy: the file the canvas decoded its picture from.
// While the working copy still holds that version the origin simply names it. Before the
// working copy is replaced, an origin that undo steps still need is stashed: the file gets a
// second name in the history folder (a hard link, no copy) which from then on belongs to the
// origin and is removed when the last step needing it goes.
class CPixelOrigin
{
public:
    explicit CPixelOrigin(QString path);
    ~CPixelOrigin();
    CPixelOrigin(const CPixelOrigin &) = delete;
    CPixelOrigin &operator=(const CPixelOrigin &) = delete;

    const QString &Path() const { return m_path; }
    bool IsStashed() const { return m_stashed; }
    // Bytes of a stashed file (0 while the working copy holds this version).
    qint64 StashedBytes() const { return m_stashed ? m_bytes : 0; }
    // True while the file at `path` is still the version this origin was made for.
    bool Describes(const QString &path) const;
    // Keeps the file in `folder` under a name of its own; false (nothing kept) on failure.
    bool Stash(const QString &folder);

private:
    QString m_path;
    qint64 m_bytes = 0;
    QDateTime m_modified;
    bool m_stashed = false;
};
