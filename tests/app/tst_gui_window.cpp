#include "DesktopProcess.h"
#include "EditorFixture.h"
#include "ScreenParts.h"
#include "app/MainWindow.h"
#include "app/WindowChrome.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "controls/IMGButton.h"
#include "controls/VisualEffectView.h"
#include "controls/WindowResizeGrips.h"
#include "controls/WindowSystem.h"
#include "support/XTestPointer.h"

#include <QScreen>
#include <QSignalSpy>
#include <optional>

using namespace NotificationNames;

namespace {
// Notes when the application has taken a press of the X server's pointer.
struct PressWatch : QObject
{
    bool pressed = false;
    bool moved = false;
    PressWatch() { qApp->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            pressed = true;
        else if (event->type() == QEvent::MouseMove && pressed)
            moved = true;
        return false;
    }
};

QWidget *below(QWidget *widget)
{
    const QObjectList siblings = widget->parentWidget()->children();
    const qsizetype i = siblings.indexOf(widget);
    return i > 0 ? qobject_cast<QWidget *>(siblings.at(i - 1)) : nullptr;
}
} // namespace

class TestWindow : public QObject
{
    Q_OBJECT
    EditorFixture f;
    DesktopProcess desktop;
    DesktopProcess manager;

    // Set for the run under a window manager (BV_TEST_WINDOW_MANAGER names it).
    QString windowManager;

    // Starts the editor, after a compositor if one is asked for.
    void launchWith(const QString &compositor = {})
    {
        if (!compositor.isEmpty()) {
            if (!DesktopProcess::available(compositor))
                QSKIP(qPrintable(compositor + " is not installed (make test installs it)"));
            QVERIFY(desktop.start(compositor, {"-n"},
                                  [] { return WindowSystem::compositingActive(); }));
        }
        f.launch();
    }
    QPoint globalCentreOf(QWidget *w) const { return w->mapToGlobal(w->rect().center()); }

    // Presses the X server's pointer, moves it until done() and releases it. A first step, if
    // given, goes alone and is waited for, as a hand's first movement would be. A window manager
    // takes over only once it has the application's request, so the pointer keeps moving around
    // the end point until done() holds.
    void drag(QPoint from, QPoint to, const std::function<bool()> &done,
              std::optional<QPoint> firstStep = std::nullopt)
    {
        // A window manager ending the previous move may still hold the pointer.
        QTRY_VERIFY(XTestPointer::isFree());
        XTestPointer::moveTo(from);
        QTRY_VERIFY(QCursor::pos() == from);
        PressWatch watch;
        XTestPointer::press();
        // Released on every way out, so that a failed step leaves no button held.
        const std::unique_ptr<void, void (*)(void *)> releaseLater(
            &watch, [](void *) { XTestPointer::release(); });
        QTRY_VERIFY(watch.pressed);
        if (firstStep) {
            XTestPointer::moveTo(from + *firstStep);
            QTRY_VERIFY(watch.moved);
        }
        for (int i = 1; i <= 4; ++i)
            XTestPointer::moveTo(from + (to - from) * i / 4);
        for (int i = 0; i < 50 && !done(); ++i) {
            XTestPointer::moveTo(to + QPoint(1, 1));
            XTestPointer::moveTo(to);
            if (QTest::qWaitFor(done, 100))
                break;
        }
    }
    void drag(QPoint from, QPoint to, QWidget *w, QSize expected)
    {
        drag(from, to, [&] { return w->size() == expected; });
    }
    void doubleClick(QPoint at)
    {
        QTRY_VERIFY(XTestPointer::isFree());
        XTestPointer::moveTo(at);
        QTRY_VERIFY(QCursor::pos() == at);
        for (int i = 0; i < 2; ++i) {
            XTestPointer::press();
            XTestPointer::release();
        }
        QTRY_VERIFY(XTestPointer::isFree());
    }

private Q_SLOTS:
    void initTestCase()
    {
        prepareTestEnvironment();
        // One run of these tests is without a window manager, one under a window manager that
        // is started here, before the first window.
        windowManager = qEnvironmentVariable("BV_TEST_WINDOW_MANAGER");
        if (windowManager.isEmpty())
            return;
        if (!DesktopProcess::available(windowManager))
            QSKIP(qPrintable(windowManager + " is not installed (make test installs it)"));
        QVERIFY(manager.start(windowManager, {"--sm-disable"},
                              [] { return WindowSystem::windowManagerRunning(); }));
    }
    void cleanupTestCase() { manager.stop(); }
    void cleanup()
    {
        f.shutDown();
        desktop.stop();
    }

    void effectLayersAreSizedForTheVisibleScreen_data()
    {
        QTest::addColumn<QSizeF>("visible");
        QTest::addColumn<QSize>("created");
        QTest::newRow("1440 x 900") << QSizeF(1440, 900) << QSize(1300, 830);
        QTest::newRow("1920 x 1080") << QSizeF(1920, 1080) << QSize(1664, 992);
        QTest::newRow("small screen: at least 1300 wide") << QSizeF(1000, 600) << QSize(1300, 560);
    }
    void effectLayersAreSizedForTheVisibleScreen()
    {
        QFETCH(QSizeF, visible);
        QFETCH(QSize, created);
        QCOMPARE(WindowChrome::firstEffectLayerFrame(visible), QRectF(QPointF(0, 0), created));

        MainWinController controller;
        controller.setVisibleScreenSizeOverride(visible);
        controller.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(controller.windowMain()));
        auto *screen = qobject_cast<MainScreenVC *>(controller.screenObject());
        QWidget *view = screen->view();
        VisualEffectView *content = controller.effectLayers().content;
        VisualEffectView *header = controller.effectLayers().header;
        QVERIFY(content && header);

        // Made at the given size against the window's first size; since then it has followed
        // the view, bottom edge on the view's bottom edge.
        QTRY_COMPARE(view->size(), controller.windowMain()->size());
        QCOMPARE(content->size() - view->size(), created - MainWindow::kInitialSize);
        QCOMPARE(content->geometry().bottom(), view->height() - 1);
        QCOMPARE(content->x(), 0);
        QCOMPARE(below(part<ImageView>(screen, "imageVwBG")), content);
        QCOMPARE(content->cornerRadius(), 5.0);
        // The white content panel lies beneath everything.
        QCOMPARE(view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).first(),
                 part<QWidget>(screen, "mainBG"));
        QVERIFY(part<QWidget>(screen, "mainBG")->isVisible());

        // The header's layer covers the lower half of the title area, under the header.
        QCOMPARE(below(part<QWidget>(screen, "headerBG")), header);
        QCOMPARE(header->geometry(),
                 QRect(0, 30, part<QWidget>(screen, "vwTopContainer")->width(), 60));

        const QSize before = content->size();
        controller.windowMain()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        controller.windowMain()->resize(controller.windowMain()->size() + QSize(40, 20));
        QTRY_COMPARE(content->size(), before + QSize(40, 20));
        QCOMPARE(content->geometry().bottom(), view->height() - 1);
        QTRY_COMPARE(header->width(), part<QWidget>(screen, "vwTopContainer")->width());
    }

    void theWindowResizesFromItsCorner()
    {
        if (!XTestPointer::available())
            QSKIP("no XTEST: the X server's pointer cannot be driven");
        launchWith();
        if (QTest::currentTestFailed())
            return;
        QMainWindow *w = f.window();
        QCOMPARE(WindowSystem::windowManagerRunning(), !windowManager.isEmpty());
        // Under a window manager the decorations stay the application's own.
        QTRY_VERIFY(w->frameGeometry() == w->geometry());
        const QSize before = w->size();
        QWidget *corner =
            f.controller()->windowMain()->resizeGrips()->grip(Qt::BottomEdge | Qt::RightEdge);
        QVERIFY(corner && corner->isVisible());
        const QPoint start = globalCentreOf(corner);
        drag(start, start + QPoint(60, 40), w, before + QSize(60, 40));
        QTRY_COMPARE(w->size(), before + QSize(60, 40));
        // Not below the minimum size.
        const QPoint now = globalCentreOf(corner);
        drag(now, now - QPoint(1000, 1000), w, MainWindow::kMinimumSize);
        QTRY_COMPARE(w->size(), MainWindow::kMinimumSize);
        QCOMPARE(w->frameGeometry(), w->geometry());
    }

    void draggingTheTitleAreaMovesTheWindow()
    {
        if (!XTestPointer::available())
            QSKIP("no XTEST: the X server's pointer cannot be driven");
        launchWith();
        if (QTest::currentTestFailed())
            return;
        QMainWindow *w = f.window();
        const QPoint before = w->pos();
        const QPoint start = globalCentreOf(part<QLabel>(f.screen(), "lblAppTitle"));
        // The move is recognised after a first step of the drag distance; a window manager moves
        // the window from there, the window by itself from the press.
        const QPoint firstStep(QApplication::startDragDistance() / 2 + 1,
                               QApplication::startDragDistance() / 2 + 1);
        const QPoint expected =
            before + QPoint(50, 30) - (windowManager.isEmpty() ? QPoint() : firstStep);
        drag(
            start, start + QPoint(50, 30), [&] { return w->pos() == expected; }, firstStep);
        QTRY_COMPARE(w->pos(), expected);
        QVERIFY(!w->isMaximized());
    }

    void aDoubleClickOnTheTitleAreaZooms()
    {
        if (!XTestPointer::available())
            QSKIP("no XTEST: the X server's pointer cannot be driven");
        launchWith();
        if (QTest::currentTestFailed())
            return;
        QMainWindow *w = f.window();
        const QRect user = w->geometry();
        QLabel *title = part<QLabel>(f.screen(), "lblAppTitle");
        doubleClick(globalCentreOf(title));
        QTRY_VERIFY(w->isMaximized());
        QTRY_COMPARE(w->geometry(), w->screen()->availableGeometry());
        // The resize edges step aside while maximised.
        QVERIFY(!f.controller()->windowMain()->resizeGrips()->grip(Qt::RightEdge)->isVisible());
        doubleClick(globalCentreOf(title));
        QTRY_VERIFY(!w->isMaximized());
        QTRY_COMPARE(w->geometry(), user);
    }

    void f11TogglesFullScreen()
    {
        launchWith();
        if (QTest::currentTestFailed())
            return;
        QMainWindow *w = f.window();
        const QRect user = w->geometry();
        int ends = 0;
        QObject context;
        NotificationCenter::defaultCenter().addObserver(notificationWindowEndResizing, &context,
                                                        [&](const QVariantMap &) { ++ends; });
        w->activateWindow();
        QTRY_VERIFY(w->isActiveWindow());
        QTest::keyClick(w, Qt::Key_F11);
        QTRY_VERIFY(w->isFullScreen());
        QTRY_COMPARE(w->geometry(), w->screen()->geometry());
        QVERIFY(ends >= 1);
        QTest::keyClick(w, Qt::Key_F11);
        QTRY_VERIFY(!w->isFullScreen());
        QTRY_COMPARE(w->geometry(), user);
        QVERIFY(ends >= 2);
    }

    void ownWindowButtonsFollowTheMouse()
    {
        f.launch();
        IMGButton *minimize = part<IMGButton>(f.screen(), "btnMinimizeWindow");
        const QPoint c = minimize->rect().center();
        auto pixel = [&](QPoint p) { return minimize->grab().toImage().pixel(p); };
        QTest::mouseMove(f.window(), QPoint(600, 300));
        QTRY_VERIFY(!minimize->isMouseHover());
        const int normal = qRed(pixel(c));
        QCOMPARE(normal, 0xfe); // "min-normal": a plain yellow disc
        QTest::mouseMove(minimize, c);
        QTRY_VERIFY(minimize->isMouseHover());
        QVERIFY(qRed(pixel(c)) < normal - 80); // "min-hover": its dark bar across the centre
        // Held: disabled, with no disabled images of its own; the hover cap stays on top.
        QTest::mousePress(minimize, Qt::LeftButton, {}, c);
        QVERIFY(!minimize->isEnabled());
        QVERIFY(qRed(pixel(c)) < normal - 80);
        QVERIFY(minimize->pattern_En().isEmpty());
        QTest::mouseMove(minimize, QPoint(60, 40));
        QTest::mouseRelease(minimize, Qt::LeftButton, {}, QPoint(60, 40));
        QVERIFY(minimize->isEnabled());
        QVERIFY(!minimize->isChecked());

        // A completed click on zoom: the window zooms and the button shows its pressed image.
        IMGButton *zoom = part<IMGButton>(f.screen(), "btnZoomWindow");
        QTest::mouseMove(zoom, zoom->rect().center());
        QTest::mouseClick(zoom, Qt::LeftButton, {}, zoom->rect().center());
        QTRY_VERIFY(f.window()->isMaximized());
        QVERIFY(zoom->isChecked());
        const QRgb pressed = zoom->grab().toImage().pixel(7, 2);
        QCOMPARE(QColor(pressed).name(), QString("#1aab29"));
    }

    void theTitleAreaShowsTheArrowWhateverTheTool()
    {
        f.launch();
        MainScreenVC *s = f.screen();
        s->settingsController()->selectTool(part<IMGButton>(s, "btnPaint"));
        const QList<QWidget *> parts{part<QWidget>(s, "vwTopContainer"),
                                     part<QWidget>(s, "headerBG"), part<QLabel>(s, "lblAppTitle")};
        for (QWidget *part : parts) {
            // Below the window's top resize edge.
            const QPoint at = part->mapToGlobal(QPoint(part->width() / 2, 8));
            QWidget *under = QApplication::widgetAt(at);
            QVERIFY(under);
            QCOMPARE(under->cursor().shape(), Qt::ArrowCursor);
        }
    }

    void translucentOnlyWhereACompositorRuns_data()
    {
        QTest::addColumn<QString>("compositor");
        QTest::newRow("no compositor") << QString();
        QTest::newRow("xcompmgr") << QStringLiteral("xcompmgr");
    }
    void translucentOnlyWhereACompositorRuns()
    {
        QFETCH(QString, compositor);
        launchWith(compositor);
        if (QTest::currentTestFailed())
            return;
        const bool composited = !compositor.isEmpty();
        QCOMPARE(f.window()->testAttribute(Qt::WA_TranslucentBackground), composited);
        VisualEffectView *content = f.controller()->effectLayers().content;
        QTRY_COMPARE(content->drawsTranslucent(), composited);
        // The header's layer is the one nothing covers: it shows the desktop or the opaque
        // dark material, never the window's black.
        VisualEffectView *header = f.controller()->effectLayers().header;
        const QImage look = f.window()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QPoint at = header->mapTo(f.window(), QPoint(header->width() / 2, 10));
        const QRgb p = look.pixel(at);
        if (composited)
            QVERIFY2(qAlpha(p) < 255, qPrintable(QString::number(qAlpha(p))));
        else
            QCOMPARE(qAlpha(p), 255);
    }
};

QTEST_MAIN(TestWindow)
#include "tst_gui_window.moc"
