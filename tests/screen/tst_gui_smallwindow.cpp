#include "EditorFixture.h"
#include "ScreenParts.h"
#include "controls/IMGButton.h"
#include "screen/SettingsPanel.h"

#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

// The editor on small screens: a 1280 x 720 one at single scale and, run again with
// QT_SCALE_FACTOR=2, a 1920 x 1080 one at double (960 x 540 points). The window fits, and at
// its smallest every control is there, side by side, the settings column scrolling.
class TestSmallWindow : public QObject
{
    Q_OBJECT
    EditorFixture f;
    QTemporaryDir dir;

    MainScreenVC *s() const { return f.screen(); }
    QRect inWindow(const QWidget *w) const
    {
        return QRect(w->mapTo(f.window(), QPoint()), w->size());
    }
    // The shown children of `parent` lie inside it and clear of each other; layers behind them
    // (covering the whole parent, or letting the mouse through) do not count.
    void verifySideBySide(QWidget *parent)
    {
        QList<QWidget *> shown;
        for (QWidget *child : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const bool layer = child->testAttribute(Qt::WA_TransparentForMouseEvents) ||
                               child->geometry().contains(parent->rect());
            if (child->isVisible() && !child->size().isEmpty() && !layer)
                shown << child;
        }
        QVERIFY(shown.size() >= 3);
        for (int i = 0; i < shown.size(); ++i) {
            const QString name = shown[i]->objectName();
            QVERIFY2(parent->rect().contains(shown[i]->geometry()), qPrintable(name));
            for (int j = i + 1; j < shown.size(); ++j)
                QVERIFY2(!shown[i]->geometry().intersects(shown[j]->geometry()),
                         qPrintable(name + QStringLiteral(" and ") + shown[j]->objectName()));
        }
    }
    void wheel(QWidget *viewport, int notch)
    {
        const QPoint at = viewport->rect().center();
        QWheelEvent event(at, viewport->mapToGlobal(at), {}, QPoint(0, notch), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }

private Q_SLOTS:
    void initTestCase() { prepareTestEnvironment(); }
    void init()
    {
        f.launch();
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("photo.png"), {1200, 800}, "PNG"));
        f.waitForIntakeRepaint();
    }
    void cleanup() { f.shutDown(); }

    void theSmallestWindowFitsAndShowsEveryControl_data()
    {
        QTest::addColumn<QSize>("visible");
        // A desktop's top panel takes its share of the screen.
        QTest::newRow("1280 x 720 with a panel") << QSize(1280, 720 - 32);
        QTest::newRow("this screen") << QSize();
    }
    void theSmallestWindowFitsAndShowsEveryControl()
    {
        QFETCH(QSize, visible);
        if (visible.isEmpty())
            visible = f.window()->screen()->availableGeometry().size();
        else
            f.controller()->setVisibleScreenSizeOverride(QSizeF(visible));
        f.controller()->placeWindow();
        QMainWindow *w = f.window();
        const QSize minimum = w->minimumSize();
        QVERIFY2(minimum.width() <= visible.width() && minimum.height() <= visible.height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(minimum.width()).arg(minimum.height())));
        QTRY_VERIFY(w->width() <= visible.width() && w->height() <= visible.height());

        w->resize(minimum);
        QTRY_COMPARE(w->size(), minimum);
        QWidget *column = part<QWidget>(s(), "vwRightContainer");
        QTRY_COMPARE(inWindow(column).bottom(),
                     inWindow(part<QWidget>(s(), "vwBottomContainer")).top() - 1);

        // The title bar: the window buttons, every menu's title and the photo's actions.
        QWidget *title = part<QWidget>(s(), "vwTopContainer");
        QVERIFY(part<IMGButton>(s(), "btnMinimizeWindow")->isVisible());
        verifySideBySide(title);
        QMenuBar *bar = f.app->mainMenu();
        for (QAction *menu : bar->actions())
            QVERIFY2(bar->rect().contains(bar->actionGeometry(menu)), qPrintable(menu->text()));
        // The information bar.
        verifySideBySide(part<QWidget>(s(), "vwBottom"));
        // The settings column scrolls, each row as wide as the column shows.
        auto *area = part<QScrollArea>(s(), "scrollvwSettings");
        QScrollBar *scroll = area->verticalScrollBar();
        QTRY_VERIFY(scroll->maximum() > 0 && scroll->isVisible());
        SettingsPanel *panel = s()->settingsPanel();
        QVERIFY2(panel->width() <= area->viewport()->width() &&
                     panel->minimumSizeHint().width() <= area->viewport()->width(),
                 qPrintable(QString::number(panel->minimumSizeHint().width())));
        for (int i = 0; i < 40 && scroll->value() < scroll->maximum(); ++i)
            wheel(area->viewport(), -120);
        QCOMPARE(scroll->value(), scroll->maximum());
        const QRect apply = panel->applyButton()->geometry().translated(panel->pos());
        QVERIFY(area->viewport()->rect().contains(apply));
        // Room is left for the photo.
        QVERIFY(part<QWidget>(s(), "vwPreviewContainer")->width() >= 400);
    }

    void theMinimiseButtonSpringsBack()
    {
        auto *button = part<IMGButton>(s(), "btnMinimizeWindow");
        QWidget *away = part<QWidget>(s(), "lblAppTitle");
        const QImage idle = button->grab().toImage();
        QTest::mouseMove(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(f.window()->isMinimized());
        f.window()->showNormal();
        QTRY_VERIFY(!f.window()->isMinimized());
        QTest::mouseMove(away);
        QVERIFY(!button->isChecked());
        QTRY_COMPARE(button->grab().toImage(), idle);
    }
};

QTEST_MAIN(TestSmallWindow)
#include "tst_gui_smallwindow.moc"
