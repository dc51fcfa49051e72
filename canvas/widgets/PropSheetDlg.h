#pragma once

#include "VmDialog.h"

#include <QList>

#include <functional>

class CBasePropInfo;
class CUbImgButton;
class QPushButton;

// Base of the style sheets shown in the properties window's sheet area: a plain child panel
// painted white, every child control on white. A sheet owns a record of its kind that mirrors
// its controls. A control change latches the clicked button, reads the controls into that
// record and emits styleChanged; the properties window applies the record. The sheet never
// touches the canvas.
class CPropSheetDlg : public CVmDialog
{
    Q_OBJECT
public:
    enum Kind { KindTextBox = 1, KindLine = 2 };
    enum Direction { ToControls = 0, FromControls = 1 };
    static constexpr int kAddId = 1078;

    explicit CPropSheetDlg(QWidget *parent = nullptr);

    // The sheet's kind: 1 text box, 2 line.
    virtual int GetType() const = 0;
    // Copies a record of the sheet's kind into the sheet's own (another kind is ignored).
    virtual void Bind(const CBasePropInfo &record) = 0;
    // ToControls shows the record; FromControls reads the controls into it. False, with nothing
    // done, for a record of another kind.
    virtual bool Exchange(int direction, CBasePropInfo &record) = 0;
    // The sheet's own record, as its controls show it after the last change.
    virtual const CBasePropInfo &Record() const = 0;

    // Sets the controls from the sheet's own record (after Bind).
    void ShowRecord() { Exchange(ToControls, OwnRecord()); }

    QPushButton *AddButton() const { return m_addButton; }

signals:
    void styleChanged();
    void addRequested();

protected:
    void Draw(QPainter &painter) override;
    bool event(QEvent *event) override;

    // A row of latching image buttons, one per id, strips firstImage, firstImage + 1 …
    QList<CUbImgButton *> MakeRow(const QList<int> &ids, int firstImage, const QList<int> &xs,
                                  int y, const QString &name);
    // Latches the row's button at index (none for an index outside the row).
    static void Latch(const QList<CUbImgButton *> &row, int index);
    static int LatchedIndex(const QList<CUbImgButton *> &row);
    void MakeAddButton(int x, int y);
    // A click on row button index: latch it, then let the sheet take the value.
    void ConnectRow(const QList<CUbImgButton *> &row, const std::function<void(int)> &take);
    // Reads the controls into the own record and reports the change.
    void Changed();
    virtual CBasePropInfo &OwnRecord() = 0;

private:
    QPushButton *m_addButton = nullptr;
};
