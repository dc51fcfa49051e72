// Renders pictures of the editor's windows the way a user sees them, for looking at (the README
// and docs/screenshots), not for asserting anything: what the windows do is the tests' job.
//   vm-screenshots OUTDIR       (scripts/screenshots runs it on the offscreen platform)
// Writes main-window.png, canvas.png, login.png, popup.png, sliders.png and skin.png.
#include "DrComment.h"
#include "DrLine.h"
#include "DrTextBox.h"
#include "DrTextCtrl.h"
#include "LoginDlg.h"
#include "MainDlg.h"
#include "MainLayout.h"
#include "Skin.h"
#include "UbImgButton.h"
#include "UbSliderCtrl.h"
#include "VmEditCtrl.h"
#include "VmPopupDialog.h"
#include "VmThumbnailCtrl.h"
#include "ZoomSliderCtrl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {

// A picture with the look of a product photograph: a lit backdrop and a rounded object of the
// given colour with a highlight.
QImage ProductPhoto(int width, int height, QColor body)
{
    // Format_RGB32 has no alpha, so the backdrop fill covers every pixel and the saved JPEG holds
    // no transparency.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient backdrop(0, 0, 0, height);
    backdrop.setColorAt(0, QColor(238, 234, 228));
    backdrop.setColorAt(1, QColor(170, 160, 150));
    painter.fillRect(image.rect(), backdrop);
    // The object takes the middle half of the width and 60 % of the height; for 1600 × 1200 that
    // is an 800 × 720 box at (400, 240).
    const QRectF shape(width * 0.25, height * 0.2, width * 0.5, height * 0.6);
    // The highlight's centre sits 30 % into the object from its top-left corner, with a radius of
    // the object's width, so the lighter colour fades to the darker one towards the lower right.
    QRadialGradient light(shape.topLeft() + QPointF(shape.width() * 0.3, shape.height() * 0.3),
                          shape.width());
    light.setColorAt(0, body.lighter(150));
    light.setColorAt(1, body.darker(160));
    painter.setPen(Qt::NoPen);
    painter.setBrush(light);
    painter.drawRoundedRect(shape, width * 0.05, width * 0.05);
    return image;
}

// The leather bag the canvas picture shows: a lit backdrop, a soft shadow, a rounded body with
// a highlight and a stitched seam.
QImage LeatherBagPhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient backdrop(0, 0, 0, height);
    backdrop.setColorAt(0, QColor(236, 232, 226));
    backdrop.setColorAt(0.65, QColor(210, 204, 196));
    backdrop.setColorAt(1, QColor(160, 150, 140));
    painter.fillRect(image.rect(), backdrop);
    // For 3000 × 2000 the bag body is the box from (840, 440) to (2160, 1560); Canvas lays its
    // line along the bottom edge of this box.
    const QRectF body(width * 0.28, height * 0.22, width * 0.44, height * 0.56);
    // The shadow is centred 45 % of the body height below the body's centre and drawn as a flat
    // ellipse whose colour fades to fully transparent at its edge.
    QRadialGradient shadow(body.center() + QPointF(0, body.height() * 0.45), body.width() * 0.6);
    shadow.setColorAt(0, QColor(60, 50, 40, 150));
    shadow.setColorAt(1, QColor(60, 50, 40, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(body.center() + QPointF(0, body.height() * 0.45), body.width() * 0.6,
                        body.height() * 0.15);
    QLinearGradient leather(body.topLeft(), body.bottomRight());
    leather.setColorAt(0, QColor(150, 74, 40));
    leather.setColorAt(0.5, QColor(118, 52, 26));
    leather.setColorAt(1, QColor(70, 30, 16));
    painter.setBrush(leather);
    painter.drawRoundedRect(body, width * 0.04, width * 0.04);
    // The shine is drawn over the leather in the same rounded shape, a translucent white that
    // fades out so the body keeps its colour away from the highlight.
    QRadialGradient shine(body.topLeft() + QPointF(body.width() * 0.3, body.height() * 0.25),
                          body.width() * 0.35);
    shine.setColorAt(0, QColor(255, 255, 255, 90));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setBrush(shine);
    painter.drawRoundedRect(body, width * 0.04, width * 0.04);
    // The seam is at least 2 px wide and grows with the picture: 3000 / 200 gives 15 px.
    painter.setPen(QPen(QColor(220, 190, 120), std::max(2, width / 200)));
    painter.setBrush(Qt::NoBrush);
    // The seam is inset by 2 % of the width on every side, 60 px for 3000, with smaller corner
    // radii than the body.
    painter.drawRoundedRect(body.adjusted(width * 0.02, width * 0.02, -width * 0.02, -width * 0.02),
                            width * 0.03, width * 0.03);
    return image;
}

// Shows the widget and waits for the platform to expose it; false means it never became visible,
// and each caller then returns a null image.
bool Shown(QWidget *widget)
{
    widget->show();
    return QTest::qWaitForWindowExposed(widget);
}

// The main window with three photographs, a line, a text box and the comment panel open.
QImage MainWindow(const QString &scratch)
{
    // The session's temporary and download folders lie inside the scratch folder, so nothing is
    // written outside the run's temporary tree.
    MainSession session;
    session.tempFolder = QDir(scratch).filePath(QStringLiteral("__temp__"));
    session.downFolder = session.tempFolder + QStringLiteral("/__down__");
    QStringList files;
    const QColor bodies[] = {QColor(150, 74, 40), QColor(40, 90, 150), QColor(60, 130, 70)};
    for (int i = 0; i < 3; ++i) {
        files.append(QDir(scratch).filePath(QStringLiteral("photo%1.jpg").arg(i + 1)));
        // A photo that cannot be saved ends this picture with a null image, which main reports as
        // not rendered.
        if (!ProductPhoto(1600, 1200, bodies[i]).save(files.last(), "JPEG", 90))
            return {};
    }
    MainWindowSeams seams;
    // The seams answer with fixed values, the three saved files and a fixed comment text, so the
    // picture never waits on a user.
    seams.choosePhotoFiles = [&files](QWidget *) {
        return files;
    };
    seams.editCommentText = [](QWidget *, QString &text) {
        text = QString::fromUtf8("모서리 가죽이 조금 벗겨져 있습니다.");
        return true;
    };
    CMainDlg window(session, seams);
    if (!Shown(&window))
        return {};
    window.RunCommand(MainLayout::CmdAddPhotos);

    CVmEditCtrl *canvas = window.Canvas();
    // The line's ends are given in image pixels and mapped to widget coordinates, which the mouse
    // events need.
    const QPoint from = canvas->GetView().ToScreen(QPointF(420, 980)).toPoint();
    const QPoint to = canvas->GetView().ToScreen(QPointF(1180, 980)).toPoint();
    canvas->ArmLine();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    // The move is built by hand so its buttons state holds the left button, as in a drag; it goes
    // straight to the canvas between the press and the release.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), canvas->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    // AddTextBox opens an editor for the new box; without one there is nothing to type into, so
    // the picture is abandoned.
    if (!canvas->AddTextBox(canvas->TextBoxStyle()) || !canvas->Editor())
        return {};
    canvas->Editor()->insertPlainText(QString::fromUtf8("가죽 지갑, 가로 120 mm"));
    canvas->EndEdit();
    window.RunCommand(MainLayout::CmdText);
    // Pending events run before the grab so queued updates reach the picture.
    QCoreApplication::processEvents();
    return window.grab().toImage();
}

// The canvas with a photograph, a line, a text box, a comment and the crop tool.
QImage Canvas(const QString &scratch)
{
    const QString photo = QDir(scratch).filePath(QStringLiteral("bag.jpg"));
    if (!LeatherBagPhoto(3000, 2000).save(photo, "JPEG", 92))
        return {};
    // The comment icon is set only when the skin has that PNG; otherwise comments keep the icon
    // they already have.
    if (CSkin::Has(250, SkinKind::Png))
        CDrComment::SetIcon(CSkin::Png(250));

    CVmEditCtrl canvas;
    canvas.resize(900, 560);
    if (!Shown(&canvas) || !canvas.LoadImage(photo))
        return {};
    // The line runs along the bag body's bottom edge: x from 840 to 2160 is 28 % to 72 % of 3000,
    // and y 1560 is 78 % of 2000.
    auto *line = static_cast<CDrLine *>(canvas.Insert(std::make_unique<CDrLine>()));
    line->X1 = 840;
    line->Y1 = 1560;
    line->X2 = 2160;
    line->Y2 = 1560;
    line->Properties.Color = 0x2020E0; // red
    line->Properties.Thickness = 3;

    CTextBoxPropInfo props;
    props.BackColor = 0xFFFFFF;
    props.LineColor = 0x303030;
    props.Align = 2;
    if (!canvas.AddTextBox(props))
        return {};
    // AddTextBox leaves the new box selected, so the selection is that box.
    auto *box = static_cast<CDrTextBox *>(canvas.GetSelection());
    canvas.EndEdit();
    box->Text = QStringLiteral("가로 32 cm");
    // In image pixels the box sits 80 px below the line.
    box->X = 1200;
    box->Y = 1640;

    if (!canvas.AddComment())
        return {};
    auto *comment = static_cast<CDrComment *>(canvas.GetSelection());
    comment->SetText(QStringLiteral("모서리 긁힘 있음"));
    comment->X = 2050;
    comment->Y = 520;
    // Nothing is left selected when the crop tool is set and the canvas grabbed.
    canvas.Select(nullptr);
    canvas.SetTool(CVmEditCtrl::ToolCrop);
    return canvas.grab().toImage();
}

// The sign-in dialog filled in, with "remember" ticked.
QImage Login(const QString &)
{
    CLoginDlg dialog;
    // The fields are set before the dialog is shown, so the grab shows them filled in.
    dialog.m_userId = QStringLiteral("demo");
    dialog.m_password = QStringLiteral("demo1234");
    dialog.m_remember = true;
    return Shown(&dialog) ? dialog.grab().toImage() : QImage();
}

// A popup with a form and the confirm, cancel and a disabled button.
QImage Popup(const QString &)
{
    CVmPopupDialog popup;
    popup.SetTitle(QString::fromUtf8("상세정보"));
    popup.resize(400, 300);
    auto *label = new QLabel(QString::fromUtf8("상품명"), &popup);
    label->setGeometry(24, 48, 80, 22);
    auto *edit = new QLineEdit(QString::fromUtf8("가죽 지갑 (소)"), &popup);
    edit->setGeometry(104, 48, 270, 22);
    auto *note = new QLabel(QString::fromUtf8("실측 사진 12장 · 마지막 저장 2026-12-09"), &popup);
    note->setGeometry(24, 84, 350, 22);
    auto *ok = new CUbImgButton(&popup);
    // The two buttons straddle the centre of the 400 px face: OK's left edge at 200 − 56 − 3 =
    // 141, Cancel's at 200 + 3 = 203, both at y = 300 − 7 − 12 − 22 = 259.
    ok->SetBitmap(226, 400 / 2 - 56 - 3, 300 - 7 - 12 - 22);
    auto *cancel = new CUbImgButton(&popup);
    cancel->SetBitmap(225, 400 / 2 + 3, 300 - 7 - 12 - 22);
    auto *disabled = new CUbImgButton(&popup);
    disabled->SetBitmap(311, 24, 300 - 7 - 12 - 22);
    disabled->setEnabled(false);
    return Shown(&popup) ? popup.grab().toImage() : QImage();
}

// The effect slider and the zoom slider on a popup face.
QImage Sliders(const QString &)
{
    QWidget panel;
    QPalette palette = panel.palette();
    // A plain QWidget paints no background of its own, so the panel fills it with this colour
    // through autoFillBackground.
    palette.setColor(QPalette::Window, QColor(244, 244, 246));
    panel.setPalette(palette);
    panel.setAutoFillBackground(true);
    panel.resize(300, 110);
    auto *effect = new CUbSliderCtrl(&panel);
    effect->setGeometry(17, 20, 236, 16);
    // Position 30 of −100 to 100 puts the thumb 65 % of the way along the track.
    effect->SetRange(-100, 100);
    effect->SetPos(30);
    effect->SetTrackBitmaps(198, 196, 200);
    effect->SetFilledTrackBitmaps();
    effect->SetThumbBitmap(202);
    auto *zoom = new CZoomSliderCtrl(&panel);
    zoom->setGeometry(17, 60, 78, 15);
    zoom->SetTrackBitmaps(261, 262, 263);
    zoom->SetThumbBitmap(264);
    zoom->SetZoom(2.0);
    // The label shows the zoom as a whole percentage: 2.0 gives "200 %".
    auto *percent = new QLabel(QStringLiteral("%1 %").arg(int(zoom->GetZoom() * 100)), &panel);
    percent->setGeometry(105, 58, 60, 19);
    return Shown(&panel) ? panel.grab().toImage() : QImage();
}

// Every picture of the skin on one sheet, labelled with its number.
QImage SkinSheet(const QString &)
{
    const int width = 1400;
    // First pass places the pictures in rows, the second draws them.
    struct Placed
    {
        SkinEntry entry;
        QPoint at;
    };
    QList<Placed> placed;
    // Pictures start 6 px in from the left and top edges.
    int x = 6, y = 6, rowHeight = 0;
    for (const SkinEntry &e : CSkin::Entries()) {
        // A picture that would end within 6 px of the right edge starts a new row; at x = 1300 a
        // 100 px picture reaches 1406 > 1400 and wraps. Rows are 16 px apart to leave room for the
        // labels.
        if (x + e.width + 6 > width) {
            x = 6;
            y += rowHeight + 16;
            rowHeight = 0;
        }
        placed.append({e, QPoint(x, y)});
        // Each slot is at least 24 px wide, so a narrow picture still leaves room for its number,
        // plus an 8 px gap.
        x += std::max(e.width, 24) + 8;
        rowHeight = std::max(rowHeight, e.height);
    }
    // The height covers the last row plus 20 px for its labels, which are drawn 11 px below each
    // picture.
    QImage sheet(width, y + rowHeight + 20, QImage::Format_ARGB32);
    sheet.fill(QColor(208, 212, 218));
    QPainter p(&sheet);
    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);
    p.setPen(Qt::black);
    for (const Placed &item : placed) {
        const SkinEntry &e = item.entry;
        p.drawImage(item.at, CSkin::Picture(e.number, e.kind));
        // PNG entries get a "p" suffix and cursors a "c"; other kinds get none.
        const char *kind = e.kind == SkinKind::Png ? "p" : e.kind == SkinKind::Cursor ? "c" : "";
        p.drawText(item.at + QPoint(0, e.height + 11),
                   QString::number(e.number) + QLatin1String(kind));
    }
    p.end();
    return sheet;
}

} // namespace

int main(int argc, char **argv)
{
    // The pictures are the same on every machine: the offscreen platform, and settings read and
    // written in a private HOME, as in the tests.
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    // HOME and the XDG folders point into the scratch folder, so settings the editor reads or
    // writes never touch the user's own.
    const QByteArray home = scratch.path().toUtf8() + "/home";
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_RUNTIME_DIR", home + "/.runtime");
    // Qt wants the runtime folder to exist and be the owner's alone.
    const QString runtime = QString::fromUtf8(home + "/.runtime");
    // Owner-only read, write and execute; without the folder or these rights the run ends with 1.
    if (!QDir().mkpath(runtime)
        || !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return 1;
    QApplication app(argc, argv);
    // Test mode sends QStandardPaths locations to test folders as well.
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = QCoreApplication::arguments();
    // Exactly one argument, the output folder, is accepted; any other count prints the usage and
    // exits with 2.
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vm-screenshots OUTDIR\n");
        return 2;
    }
    const QDir out(args.at(1));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "vm-screenshots: no folder to write into\n");
        return 1;
    }
    // Each picture pairs an output file name with the function that renders it; every renderer
    // gets the scratch path, whether it uses it or not.
    const struct
    {
        const char *file;
        std::function<QImage(const QString &scratch)> render;
    } pictures[] = {
        {"main-window.png", MainWindow},
        {"canvas.png", Canvas},
        {"login.png", Login},
        {"popup.png", Popup},
        {"sliders.png", Sliders},
        {"skin.png", SkinSheet},
    };
    int failed = 0;
    for (const auto &picture : pictures) {
        const QString path = out.filePath(QLatin1String(picture.file));
        const QImage image = picture.render(scratch.path());
        // A null image or a failed save is reported and counted, and the remaining pictures are
        // still rendered.
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "vm-screenshots: %s not rendered\n", picture.file);
            ++failed;
            continue;
        }
        // Written paths go to standard output, one per line.
        std::printf("%s\n", qPrintable(path));
    }
    // Any failed picture makes the exit code 1.
    return failed == 0 ? 0 : 1;
}
