#pragma once

#include <QComboBox>
#include <QStringList>

// The printers of this machine in the order the system reports them, the default printer
// selected (names compared without regard to case), else the first. With no printer installed the
// list offers one entry, "PDF 파일", which prints into a PDF file, so printing always has somewhere
// to go.
class CPrinterComboBox : public QComboBox
{
    Q_OBJECT
public:
    static const char *const kPdfEntry; // "PDF 파일"

    explicit CPrinterComboBox(QWidget *parent = nullptr);

    // Fills the list from the system's printers. currentIndexChanged is emitted once at the end.
    void FillPrinters();
    // The same from given names and default printer name (empty for none). When the default is
    // not among the names the first printer is selected.
    void FillPrinters(const QStringList &names, const QString &defaultName);

    // Whether an entry stands for the PDF file rather than a printer.
    bool IsPdfEntry(int index) const;
    // The selected printer's name; empty for none or for the PDF entry.
    QString SelectedPrinter() const;
};
