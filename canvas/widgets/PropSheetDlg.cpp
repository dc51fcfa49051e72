/*
 * Provides the machinery both sheets share: button rows built from id lists, latching one button
 * per row, and the add button. A row button click takes one path: it latches the button, passes
 * its index to the sheet's own setter, and then Changed reads every control into the sheet's
 * record through Exchange and emits styleChanged. Every child widget that is not an image button
 * is given a white window colour as it is polished.
 */
#include "PropSheetDlg.h"

#include "UbImgButton.h"

#include <QChildEvent>
#include <QPainter>
#include <QPushButton>

CPropSheetDlg::CPropSheetDlg(QWidget *parent)
    : CVmDialog(parent, Qt::Widget)
{
    // QDialog makes itself a window when given no window type; a sheet lives inside its parent.
    setWindowFlags(Qt::Widget);
}

void CPropSheetDlg::Draw(QPainter &painter)
{
    painter.fillRect(rect(), Qt::white);
}

bool CPropSheetDlg::event(QEvent *event)
{
    // ChildPolished arrives for each child once its style is applied, so labels and lists added
    // after construction also get white. Image buttons are left to their own pictures.
    if (event->type() == QEvent::ChildPolished) {
        auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child());
        if (child && !qobject_cast<CUbImgButton *>(child)) {
            QPalette palette = child->palette();
            palette.setColor(QPalette::Window, Qt::white);
            child->setPalette(palette);
        }
    }
    return CVmDialog::event(event);
}

QList<CUbImgButton *> CPropSheetDlg::MakeRow(const QList<int> &ids, int firstImage,
                                             const QList<int> &xs, int y, const QString &name)
{
    QList<CUbImgButton *> row;
    for (int i = 0; i < ids.size(); ++i) {
        auto *button = new CUbImgButton(this);
        // Buttons are named by position, such as colour0 to colour7 for an eight-button row.
        button->setObjectName(name + QString::number(i));
        button->SetControlId(ids.at(i));
        button->setFocusPolicy(Qt::NoFocus);
        // Button i takes image firstImage + i at xs[i], so xs must have at least as many entries
        // as ids.
        button->SetBitmap(firstImage + i, xs.at(i), y);
        row.append(button);
    }
    return row;
}

void CPropSheetDlg::Latch(const QList<CUbImgButton *> &row, int index)
{
    for (int i = 0; i < row.size(); ++i)
        row.at(i)->SetLatched(i == index);
}

// Returns the first latched button's index, or -1 when none is latched.
int CPropSheetDlg::LatchedIndex(const QList<CUbImgButton *> &row)
{
    for (int i = 0; i < row.size(); ++i) {
        if (row.at(i)->IsLatched())
            return i;
    }
    return -1;
}

void CPropSheetDlg::MakeAddButton(int x, int y)
{
    m_addButton = new QPushButton(QStringLiteral("추가"), this);
    m_addButton->setObjectName(QStringLiteral("add"));
    m_addButton->setProperty("controlId", kAddId);
    m_addButton->setGeometry(x, y, 66, 24);
    connect(m_addButton, &QPushButton::clicked, this, &CPropSheetDlg::addRequested);
}

void CPropSheetDlg::ConnectRow(const QList<CUbImgButton *> &row,
                               const std::function<void(int)> &take)
{
    for (int i = 0; i < row.size(); ++i) {
        // The row is captured as a copy, so the handler does not depend on the caller's list
        // staying alive.
        connect(row.at(i), &QAbstractButton::clicked, this, [this, row, i, take] {
            Latch(row, i);
            take(i);
            Changed();
        });
    }
}

void CPropSheetDlg::Changed()
{
    Exchange(FromControls, OwnRecord());
    emit styleChanged();
}
