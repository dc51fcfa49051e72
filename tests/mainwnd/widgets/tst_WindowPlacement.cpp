// Under a real window manager: the main window knows where the window system put it, so what it
// opens at a point of its own (the canvas menu, a combo's list) opens there. Run through
// tests/common/with-window-manager; on any other platform the test says so and skips.

#include "MainDlg.h"
#include "VmEditCtrl.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <optional>

namespace {

// The window's top-left corner as the X server has it (not as Qt believes it).
std::optional<QPoint> ServerPosition(const QWidget &widget)
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"),
               {QStringLiteral("-id"), QString::number(widget.winId())});
    if (!info.waitForFinished(5000))
        return std::nullopt;
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    const auto x
        = QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")).match(out);
    const auto y
        = QRegularExpression(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")).match(out);
    if (!x.hasMatch() || !y.hasMatch())
        return std::nullopt;
    return QPoint(x.captured(1).toInt(), y.captured(1).toInt());
}

MainSession SessionIn(const QTemporaryDir &dir)
{
    MainSession session;
    session.tempFolder = dir.filePath(QStringLiteral("__temp__"));
    session.downFolder = session.tempFolder + QStringLiteral("/__down__");
    return session;
}

TEST(WindowPlacement, PopupsOpenWhereTheWindowReallyIs)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11 with a window manager (tests/common/with-window-manager)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CMainDlg window(SessionIn(dir));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window manager places and frames the window; the window must learn where.
    std::optional<QPoint> placed;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            placed = ServerPosition(window);
            return placed && window.mapToGlobal(QPoint(0, 0)) == *placed;
        },
        5000));
    ASSERT_TRUE(placed);

    // A menu asked for at a point of the canvas opens at that point of the screen.
    const QPoint click = window.Canvas()->geometry().center();
    QMenu menu(&window);
    menu.addAction(QStringLiteral("menu"));
    menu.popup(window.mapToGlobal(click));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    EXPECT_EQ(ServerPosition(menu), *placed + click);
    menu.close();

    // A combo's list opens over or under its combo, never elsewhere.
    auto *combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
    combo->setGeometry(QRect(click, QSize(120, 24)));
    combo->show();
    combo->showPopup();
    QWidget *list = combo->view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    const std::optional<QPoint> listAt = ServerPosition(*list);
    ASSERT_TRUE(listAt);
    EXPECT_LE(std::abs(listAt->x() - (placed->x() + click.x())), 2);
    EXPECT_LE(std::abs(listAt->y() - (placed->y() + click.y())), 80);
    combo->hidePopup();
}

// Opening a product closes the list of products and shows the download's progress, which a quick
// download hides again before the window manager has focused it (here: it never takes the focus).
// The keys of the window the user is left with must work without a click.
TEST(WindowPlacement, ShortcutsWorkAfterAModalWindowClosedBeforeItWasFocused)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11 with a window manager (tests/common/with-window-manager)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CMainDlg window(SessionIn(dir));
    window.setWindowModality(Qt::ApplicationModal); // as the editor runs it
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAction *zoomIn = nullptr;
    for (QAction *action : window.actions()) {
        if (action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Equal)))
            zoomIn = action;
    }
    ASSERT_NE(zoomIn, nullptr);

    // Our own popups are frameless; message boxes and progress dialogs are framed.
    for (const Qt::WindowFlags flags :
         {Qt::WindowFlags(Qt::Dialog | Qt::FramelessWindowHint), Qt::WindowFlags(Qt::Dialog)}) {
        SCOPED_TRACE(flags.testFlag(Qt::FramelessWindowHint) ? "frameless" : "framed");
        QDialog list(&window, flags);
        list.resize(300, 200);
        QTimer::singleShot(0, &list, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&list));
            list.accept();
        });
        list.exec();
        QDialog progress(&window, flags | Qt::WindowDoesNotAcceptFocus);
        progress.resize(300, 100);
        QTimer::singleShot(60, &progress, &QDialog::accept);
        progress.exec();

        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 2000));
        QSignalSpy triggered(zoomIn, &QAction::triggered);
        QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
        EXPECT_EQ(triggered.count(), 1);
    }
}

} // namespace
