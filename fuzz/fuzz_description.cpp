// Fuzzes the reader of the product description, the XML inside a downloaded package: the input
// is "100.vmd" in a package folder that holds four small photographs, as a download leaves it.
// Besides overruns and undefined behaviour, what was read must survive being written and read
// again: the same header texts, categories, photographs and annotations. Nothing may appear
// outside the working folder.
#include "ProductDescription.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

const QString kItemId = QStringLiteral("100");
constexpr int kPhotos = 4;

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_description: %s\n", what);
        std::abort();
    }
}

struct Scratch
{
    QTemporaryDir root;
    QString package, again, temp;
    Scratch()
    {
        Check(root.isValid(), "no scratch folder");
        package = root.filePath(QStringLiteral("package"));
        again = root.filePath(QStringLiteral("again"));
        temp = root.filePath(QStringLiteral("temp"));
        for (const QString &folder : {package, again, temp})
            Check(QDir().mkpath(folder), "no folder");
        QImage photo(24, 16, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        for (int n = 1; n <= kPhotos; ++n) {
            const QString name
                = QStringLiteral("%1_%2.vmi").arg(kItemId).arg(n, 4, 10, QChar(u'0'));
            Check(photo.save(QDir(package).filePath(name), "PNG")
                      && photo.save(QDir(again).filePath(name), "PNG"),
                  "no photograph");
        }
    }
};

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Scratch scratch;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Check(Write(QDir(scratch.package).filePath(kItemId + QStringLiteral(".vmd")), bytes),
          "cannot write the description");

    CProduct product;
    if (!CProductDescription::ReadDescription(product, scratch.package, kItemId, scratch.temp))
        return 0;
    Check(product.state == CProduct::OpenedProduct, "a product read is not in the opened state");
    Check(product.Count() <= kPhotos, "more photographs than the package holds");

    // Written out and read again, from a folder of its own.
    const QString text = CProductDescription::WriteDescription(product, ScreenCalibration());
    Check(CProductDescription::SaveDescriptionFile(
              QDir(scratch.again).filePath(kItemId + QStringLiteral(".vmd")), text),
          "cannot save the description");
    CProduct again;
    Check(CProductDescription::ReadDescription(again, scratch.again, kItemId, scratch.temp),
          "a description written from one read does not read back");
    const CItemInfo &a = product.header, &b = again.header;
    Check(a.itemId == b.itemId && a.title == b.title && a.link == b.link && a.tag == b.tag
              && a.explanation == b.explanation && a.htmlDescription == b.htmlDescription,
          "a header text changed on the way through");
    Check(a.categories.Count() == b.categories.Count(), "categories changed on the way through");
    Check(product.Count() == again.Count(), "photographs changed on the way through");
    for (int i = 0; i < product.Count(); ++i)
        Check(product.PhotoAt(i)->annotations.Count() == again.PhotoAt(i)->annotations.Count(),
              "annotations changed on the way through");

    const QStringList beside
        = QDir(scratch.root.path())
              .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    Check(beside.size() == 3, "a file appeared beside the working folders");
    return 0;
}
