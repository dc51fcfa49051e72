/*
 * Holds photographs taken out of a product and, once detached, deletes them and their working
 * files on destruction. Detach notes each file's size and modification time; a file is removed
 * only while both still match.
 */
#include "DetachedPhotos.h"

#include "ImgFile.h"

#include <QFile>
#include <QFileInfo>

CDetachedPhotos::CDetachedPhotos(std::vector<CImgFile *> photos)
    : m_photos(std::move(photos))
{ }

CDetachedPhotos::~CDetachedPhotos()
{
    // Attached photos and their files are the product's, so nothing is deleted.
    if (!m_detached)
        return;
    for (size_t i = 0; i < m_photos.size(); ++i) {
        // Only the file it held: an opened product may since have put another one there.
        const QFileInfo file(m_photos[i]->workingPath);
        if (i < m_held.size() && file.exists() && file.size() == m_held[i].first
            && file.lastModified() == m_held[i].second)
            QFile::remove(m_photos[i]->workingPath);
        delete m_photos[i];
    }
}

qint64 CDetachedPhotos::Bytes() const
{
    if (!m_detached)
        return 0;
    qint64 bytes = 0;
    // An estimate: file size, thumbnail bytes and 1024 per annotation, so three annotations add
    // 3072.
    for (const CImgFile *photo : m_photos)
        bytes += QFileInfo(photo->workingPath).size() + photo->thumbnail.sizeInBytes()
            + photo->annotations.Count() * 1024;
    return bytes;
}

void CDetachedPhotos::Detach()
{
    m_detached = true;
    m_held.clear();
    for (const CImgFile *photo : m_photos) {
        const QFileInfo file(photo->workingPath);
        m_held.emplace_back(file.size(), file.lastModified());
    }
}
