#pragma once

#include <QImage>
#include <QSize>

#include <memory>

// Memory for large pictures made one after another, on any threads (the photographs of a save):
// a picture made here gives its memory back when its last copy goes, and the next picture of the
// same size takes it over. Fresh pages for a 24-megapixel picture cost a tenth of its decode to
// fault in, and mapping and unmapping them stalls every other thread of the program meanwhile.
class CPictureMemory
{
public:
    // Holds at most `keep` unused blocks; more given back are freed.
    explicit CPictureMemory(int keep);
    ~CPictureMemory();
    CPictureMemory(const CPictureMemory &) = delete;
    CPictureMemory &operator=(const CPictureMemory &) = delete;

    // A picture with fresh metadata and undefined pixels, of a 32-bit `format`; null when the
    // size is empty, the format is not 32-bit or the memory cannot be had. It may outlive this
    // object: its memory is then freed when it goes.
    QImage NewPicture(QSize size, QImage::Format format);

    struct Blocks; // shared with the pictures still out

private:
    std::shared_ptr<Blocks> m_blocks;
};
