/*
 * Drives the life of a sheet: the first show runs the subclass's OnInitDialog once and lays the
 * sheet out, later resizes lay it out again, each paint pass lets the subclass change the clip
 * before Draw, and Finish emits closed at most once.
 */
#include "VmSheetDlg.h"

#include "UbImgButton.h"

#include <QPaintEvent>
#include <QPainter>

CVmSheetDlg::CVmSheetDlg(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    // The sheet paints every pixel itself: no background erase before the paint pass.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

bool CVmSheetDlg::EnsureInitialised()
{
    // Runs only once; later calls return the stored result, even when OnInitDialog returned false.
    if (!m_initialised) {
        m_initResult = OnInitDialog();
        m_initialised = true;
        Layout();
    }
    return m_initResult;
}

void CVmSheetDlg::showEvent(QShowEvent *event)
{
    EnsureInitialised();
    QDialog::showEvent(event);
}

void CVmSheetDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Resizes before the first show skip Layout, because OnInitDialog has not run yet.
    if (m_initialised)
        Layout();
}

void CVmSheetDlg::paintEvent(QPaintEvent *event)
{
    QRegion clip = event->region();
    AdjustClip(clip);
    QPainter painter(this);
    painter.setClipRegion(clip);
    Draw(painter);
}

CUbImgButton *CVmSheetDlg::MakeButton(int id, int strip, int x, int y)
{
    auto *button = new CUbImgButton(this);
    button->SetControlId(id);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    button->setFocusPolicy(Qt::NoFocus);
    button->SetBitmap(strip, x, y);
    m_buttons.append(button);
    return button;
}

void CVmSheetDlg::Finish(bool confirmed)
{
    if (m_finished)
        return;
    m_finished = true;
    emit closed(confirmed);
}
