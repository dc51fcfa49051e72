/*
 * Exchanges every field with another product, or empties the product back to NoProduct with no
 * photographs, no current photo and no changes.
 */
#include "Product.h"

#include <utility>

void CProduct::Swap(CProduct &other)
{
    std::swap(state, other.state);
    std::swap(header, other.header);
    std::swap(photos, other.photos);
    std::swap(currentPhoto, other.currentPhoto);
    std::swap(modified, other.modified);
    std::swap(publication, other.publication);
}

void CProduct::Clear()
{
    photos.RemoveAll();
    header.Reset();
    publication.Reset();
    state = NoProduct;
    currentPhoto = -1;
    modified = false;
}
