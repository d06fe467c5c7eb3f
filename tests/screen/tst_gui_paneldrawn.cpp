#include "DesktopProcess.h"
#include "EditorFixture.h"
#include "ScreenParts.h"
#include "controls/FlatSlider.h"
#include "controls/WindowSystem.h"
#include "screen/SettingsPanel.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

// The settings column as the X server shows it after what a user does: every row drawn, none
// twice, in a maximised window, with and without a compositor.
class TestPanelDrawn : public QObject
{
    Q_OBJECT
    EditorFixture f;
    DesktopProcess compositor;
    QTemporaryDir dir;
    QString photo, mask;

    MainScreenVC *s() const { return f.screen(); }
    SettingsPanel *panel() const { return part<SettingsPanel>(s(), "vwSettingOptions"); }
    QScrollArea *scrollArea() const { return part<QScrollArea>(s(), "scrollvwSettings"); }

    // The window's pixels as the X server has them, not as the widgets would draw them now.
    QImage onScreen() const
    {
        return f.window()
            ->screen()
            ->grabWindow(f.window()->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // What the server shows once every update asked for has been drawn: two grabs alike.
    QImage settledOnScreen() const
    {
        QImage last = onScreen(), now;
        // A picture that keeps changing is compared as it is at the end.
        (void)QTest::qWaitFor(
            [&] {
                QCoreApplication::sendPostedEvents();
                now = onScreen();
                const bool same = now == last;
                last = now;
                return same;
            },
            5000);
        return now;
    }
    struct Row
    {
        QString name;
        QRect whole, field;
    };
    // The settings column's rows that the viewport shows whole: label, slider and field, in
    // window coordinates.
    QList<Row> visibleRows() const
    {
        QWidget *viewport = scrollArea()->viewport();
        const QRect visible(viewport->mapTo(f.window(), QPoint()), viewport->size());
        auto inWindow = [&](QWidget *w) {
            return QRect(w->mapTo(f.window(), QPoint()), w->size());
        };
        QList<Row> rows;
        for (std::size_t i = 0; i < SliderTable::rows.size(); ++i) {
            const SliderTable::Slider id = SliderTable::sliderAt(i);
            if (!SliderTable::rows[i].shown)
                continue;
            const QRect field = inWindow(panel()->textField(id));
            const QRect whole =
                inWindow(panel()->label(id)) | inWindow(panel()->slider(id)) | field;
            if (visible.contains(whole))
                rows.append({panel()->label(id)->text(), whole, field});
        }
        return rows;
    }
    // Pixels of `area` that differ visibly between two pictures of one size.
    static int differing(const QImage &a, const QImage &b, const QRect &area)
    {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                n += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                         std::abs(qBlue(p) - qBlue(q)) >
                     24;
            }
        return n;
    }
    // Every visible row shows on the server what the widgets draw afresh (as after a resize).
    void verifyEveryRowDrawn(const QImage &shown)
    {
        const QList<Row> rows = visibleRows();
        QVERIFY2(rows.size() >= 6, qPrintable(QString::number(rows.size())));
        const QImage full = f.window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), full.size());
        QStringList wrong;
        for (const Row &row : rows) {
            // Drawn afresh the row is there: its field's dark box shows.
            QImage box(row.field.size(), QImage::Format_RGB32);
            box.fill(QColor(0x1f, 0x1f, 0x25));
            QVERIFY2(differing(full.copy(row.field), box, box.rect()) <
                         box.width() * box.height() / 2,
                     qPrintable(row.name));
            const int off = differing(shown, full, row.whole);
            const int all = row.whole.width() * row.whole.height();
            if (off > all / 50)
                wrong << QStringLiteral("%1 (%2 of %3 pixels)").arg(row.name).arg(off).arg(all);
        }
        if (!wrong.isEmpty()) {
            const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
            const QString saved =
                QDir::temp().filePath(QStringLiteral("tst_gui_paneldrawn-") + tag);
            shown.save(saved + QStringLiteral("-shown.png"));
            full.save(saved + QStringLiteral("-drawn.png"));
            wrong << QStringLiteral("pictures at ") + saved + QStringLiteral("-*.png");
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        prepareTestEnvironment();
        // A steady caret, so that the edited field looks the same in every grab.
        QApplication::setCursorFlashTime(0);
        photo = writeTestPhoto(dir.filePath("photo.png"), {1500, 1000}, "PNG");
        QImage m(1500, 1000, QImage::Format_RGB32);
        m.fill(Qt::black);
        QPainter(&m).fillRect(300, 200, 600, 400, Qt::white);
        mask = dir.filePath("mask.png");
        QVERIFY(m.save(mask));
    }
    void cleanup()
    {
        f.shutDown();
        compositor.stop();
    }

    void everyRowStaysDrawn_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("composited");
        for (const char *action : {"value edit", "mask load", "wheel scroll"}) {
            QTest::newRow(action) << QString::fromLatin1(action) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, composited").arg(action)))
                << QString::fromLatin1(action) << true;
        }
    }
    void everyRowStaysDrawn()
    {
        QFETCH(QString, action);
        QFETCH(bool, composited);
        if (composited) {
            if (!DesktopProcess::available(QStringLiteral("xcompmgr")))
                QSKIP("xcompmgr is not installed (make test installs it)");
            QVERIFY(compositor.start(QStringLiteral("xcompmgr"), {"-n"},
                                     [] { return WindowSystem::compositingActive(); }));
        }
        f.launch();
        QCOMPARE(f.window()->testAttribute(Qt::WA_TranslucentBackground), composited);
        s()->photoDraggedWithPath(photo);
        f.waitForIntakeRepaint();
        f.window()->showMaximized();
        const QSize screen = f.window()->screen()->availableGeometry().size();
        QTRY_COMPARE(f.window()->size(), screen);
        QTRY_VERIFY(scrollArea()->verticalScrollBar()->maximum() > 0);
        settledOnScreen();

        if (action == QLatin1String("value edit")) {
            QLineEdit *field = panel()->textField(SliderTable::Slider::BlurAmount);
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field, QStringLiteral("40"));
            QTest::keyClick(field, Qt::Key_Return);
            QTRY_COMPARE(panel()->value(SliderTable::Slider::BlurAmount), 40.0f);
        } else if (action == QLatin1String("mask load")) {
            s()->view()->setFocus();
            f.key(Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
            QFileDialog *open = nullptr;
            QTRY_VERIFY((open = f.window()->findChild<QFileDialog *>("loadMaskPanel")) &&
                        open->isVisible());
            open->findChild<QLineEdit *>("fileNameEdit")->setText(mask);
            const quint64 before = s()->previewController()->shownRequest();
            static_cast<QDialog *>(open)->accept();
            QVERIFY(f.waitForPreviewAfter(before));
        } else {
            QWidget *viewport = scrollArea()->viewport();
            QScrollBar *bar = scrollArea()->verticalScrollBar();
            const QPoint at = viewport->rect().center();
            // Three notches down and one back up, as a hand on a wheel does.
            for (int notch : {-120, -120, -120, 120}) {
                const int was = bar->value();
                QWheelEvent wheel(at, viewport->mapToGlobal(at), {}, QPoint(0, notch), Qt::NoButton,
                                  {}, Qt::NoScrollPhase, false);
                QApplication::sendEvent(viewport, &wheel);
                QVERIFY(bar->value() != was);
            }
        }
        f.waitForPreviewIdle();
        verifyEveryRowDrawn(settledOnScreen());
    }
};

QTEST_MAIN(TestPanelDrawn)
#include "tst_gui_paneldrawn.moc"
