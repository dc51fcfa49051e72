/*
 * Pools pixel blocks for 32-bit pictures. NewPicture takes an unused block of exactly the needed
 * byte size, or allocates one, and wraps it in a QImage whose cleanup, GiveBack, puts it back on
 * the shared list under its mutex. Blocks is shared by the owner and by every picture still out,
 * so it outlives whichever goes last, and the destructor marks it closed so blocks returned later
 * are freed.
 */
#include "PictureMemory.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

struct CPictureMemory::Blocks
{
    std::mutex mutex;
    std::vector<std::pair<size_t, std::unique_ptr<uchar[]>>> unused; // byte size, memory
    size_t keep = 0;
    bool closed = false; // the owner is gone: blocks given back are freed
};

namespace {

// What a picture made here carries to its cleanup.
struct Lent
{
    std::shared_ptr<CPictureMemory::Blocks> blocks;
    size_t bytes;
    std::unique_ptr<uchar[]> memory;
};

void GiveBack(void *info)
{
    std::unique_ptr<Lent> lent(static_cast<Lent *>(info));
    CPictureMemory::Blocks &blocks = *lent->blocks;
    // The lock is declared after lent, so it is released before lent's destruction frees the block
    // and perhaps drops the last reference to the Blocks that owns this mutex.
    const std::lock_guard lock(blocks.mutex);
    if (!blocks.closed && blocks.unused.size() < blocks.keep)
        blocks.unused.emplace_back(lent->bytes, std::move(lent->memory));
}

} // namespace

CPictureMemory::CPictureMemory(int keep)
    : m_blocks(std::make_shared<Blocks>())
{
    m_blocks->keep = size_t(std::max(keep, 0));
}

CPictureMemory::~CPictureMemory()
{
    const std::lock_guard lock(m_blocks->mutex);
    m_blocks->closed = true;
    m_blocks->unused.clear();
}

QImage CPictureMemory::NewPicture(QSize size, QImage::Format format)
{
    if (size.isEmpty() || QImage::toPixelFormat(format).bitsPerPixel() != 32)
        return {};
    // Rows carry no padding, so blocks match by byte size alone: 6000 x 4000 gives 24000 bytes a
    // line and 96,000,000 in all, and a 4000 x 6000 picture can reuse that block.
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    const auto bytes = size_t(bytesPerLine) * size_t(size.height());
    auto lent = std::make_unique<Lent>();
    lent->blocks = m_blocks;
    lent->bytes = bytes;
    {
        const std::lock_guard lock(m_blocks->mutex);
        auto &unused = m_blocks->unused;
        for (auto it = unused.begin(); it != unused.end(); ++it) {
            if (it->first == bytes) {
                lent->memory = std::move(it->second);
                unused.erase(it);
                break;
            }
        }
    }
    if (!lent->memory)
        lent->memory.reset(new (std::nothrow) uchar[bytes]);
    if (!lent->memory)
        return {};
    uchar *pixels = lent->memory.get();
    QImage picture(pixels, size.width(), size.height(), bytesPerLine, format, GiveBack, lent.get());
    if (picture.isNull())
        return {};
    // Released only once the picture exists; on any earlier return the unique_ptr frees the block
    // here.
    static_cast<void>(lent.release()); // the picture's cleanup owns it now
    return picture;
}
