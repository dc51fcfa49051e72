#include "PrinterComboBox.h"

#include <QPrinterInfo>
#include <QSignalBlocker>

const char *const CPrinterComboBox::kPdfEntry = "PDF 파일";

namespace {

// Marks the PDF entry; a printer's entry carries nothing, so a queue that happens to be called
// like the entry's text is still a printer.
constexpr int kPdfRole = Qt::UserRole + 1;

} // namespace

CPrinterComboBox::CPrinterComboBox(QWidget *parent)
    : QComboBox(parent)
{ }

void CPrinterComboBox::FillPrinters()
{
    FillPrinters(QPrinterInfo::availablePrinterNames(), QPrinterInfo::defaultPrinterName());
}

void CPrinterComboBox::FillPrinters(const QStringList &names, const QString &defaultName)
{
    {
        const QSignalBlocker quiet(this);
        clear();
        for (const QString &name : names)
            addItem(name);
        if (names.isEmpty()) {
            addItem(QString::fromUtf8(kPdfEntry));
            setItemData(0, true, kPdfRole);
            setCurrentIndex(0);
        } else {
            // Without a default (or with one no longer installed) the first printer is chosen, so
            // Print always has somewhere to go.
            setCurrentIndex(0);
            if (!defaultName.isEmpty()) {
                for (int i = 0; i < count(); ++i) {
                    if (itemText(i).compare(defaultName, Qt::CaseInsensitive) == 0) {
                        setCurrentIndex(i);
                        break;
                    }
                }
            }
        }
    }
    emit currentIndexChanged(currentIndex());
}

bool CPrinterComboBox::IsPdfEntry(int index) const
{
    return index >= 0 && index < count() && itemData(index, kPdfRole).toBool();
}

QString CPrinterComboBox::SelectedPrinter() const
{
    const int index = currentIndex();
    if (index < 0 || IsPdfEntry(index))
        return QString();
    return itemText(index);
}
