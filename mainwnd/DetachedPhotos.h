#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <utility>
#include <vector>

class CImgFile;

// Photographs an undo step has taken out of the product (a deleted one, or added ones taken
// back). Owned here while they are out: they and their working copies go with the last step
// that could put them back.
class CDetachedPhotos
{
public:
    explicit CDetachedPhotos(std::vector<CImgFile *> photos);
    ~CDetachedPhotos();
    CDetachedPhotos(const CDetachedPhotos &) = delete;
    CDetachedPhotos &operator=(const CDetachedPhotos &) = delete;

    // Only while they are out: in the product, their files are the product's.
    qint64 Bytes() const;
    // Out of the product from now on; notes which files are theirs.
    void Detach();
    // Back in the product: the product owns them and their files again.
    void Attach() { m_detached = false; }

    const std::vector<CImgFile *> &Photos() const { return m_photos; }

private:
    std::vector<CImgFile *> m_photos;
    std::vector<std::pair<qint64, QDateTime>> m_held;
    bool m_detached = false;
};
