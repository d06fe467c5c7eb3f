/*
 * Measures pictures grabbed from the running editor as grey levels: the mean stands for the
 * ground, the brightest pixel for the text on it, and the spread from darkest to brightest for how
 * plain an area is. Each test brings a widget on screen, grabs it or the whole window, and holds
 * the numbers against fixed limits. Widget geometry is in logical points and a grab in device
 * pixels, so each crop is multiplied by the grab's device pixel ratio first.
 */
#include "EditorFixture.h"
#include "ScreenParts.h"
#include "app/AboutBox.h"
#include "screen/RedactionStylePicker.h"
#include "screen/SettingsPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <algorithm>

// The editor's dark look as users see it: the windows it opens over the screen, its title bar,
// and the ground around the photo, read from the drawn pixels.
class TestLook : public QObject
{
    Q_OBJECT
    EditorFixture f;
    // Shared by the tests of this run, and removed with its files when the test object goes.
    QTemporaryDir dir;

    // The extremes start reversed so that the first pixel replaces both. An area without pixels
    // leaves them at 255 and 0 with a mean of 0, so callers need an area that overlaps the
    // picture.
    struct Tones
    {
        double mean = 0; // grey level, 0 to 255
        int darkest = 255, brightest = 0;
    };
    // The area is in the picture's own pixels and is clipped to it; a null rectangle, the default,
    // means the whole picture.
    static Tones tones(const QImage &picture, const QRect &area = {})
    {
        const QImage image = picture.convertToFormat(QImage::Format_RGB32);
        const QRect r = area.isNull() ? image.rect() : area & image.rect();
        Tones t;
        // 64 bits, because white pixels add 255 each and a signed 32-bit sum would overflow after
        // about 8.4 million of them, which a large window on a dense screen can reach.
        qint64 sum = 0;
        // QRect's bottom() and right() are the last row and column inside it, hence the <= in both
        // loops.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                // qGray weighs the channels 11, 16 and 5 out of 32 for red, green and blue, so
                // pure red counts as 87 and white as 255.
                const int grey = qGray(image.pixel(x, y));
                sum += grey;
                t.darkest = std::min(t.darkest, grey);
                t.brightest = std::max(t.brightest, grey);
            }
        t.mean = r.isEmpty() ? 0 : double(sum) / (qint64(r.width()) * r.height());
        return t;
    }
    // Calls `find` again and again for up to ten seconds, since a window may be created some time
    // after the click or trigger that asks for it. It then waits for the window to be exposed, so
    // that a grab shows it drawn. Null means one of the two waits ran out.
    QWidget *visible(const std::function<QWidget *()> &find)
    {
        QWidget *w = nullptr;
        // The order matters: `w` is set inside the first wait, and the second may use it only once
        // the first has succeeded.
        if (!QTest::qWaitFor([&] { return (w = find()) && w->isVisible(); }, 10000) ||
            !QTest::qWaitForWindowExposed(w))
            return nullptr;
        return w;
    }

private Q_SLOTS:
    void initTestCase()
    {
        prepareTestEnvironment();
        QVERIFY(dir.isValid());
    }
    void init()
    {
        // Emptied before the launch, so that values stored by an earlier test do not reach this
        // one.
        QSettings().clear();
        f.launch();
    }
    void cleanup() { f.shutDown(); }

    // What opens over the editor is drawn dark with light text, as the screen is.
    void windowsOverTheEditorAreDark_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("About box") << "about";
        QTest::newRow("File menu") << "menu";
        QTest::newRow("message") << "message";
        QTest::newRow("open panel") << "panel";
        QTest::newRow("format pop-up of the save panel") << "popup";
    }
    void windowsOverTheEditorAreDark()
    {
        QFETCH(QString, window);
        QWidget *shown = nullptr;
        if (window == "about") {
            f.app->btnAboutApp->trigger();
            shown = visible([&] { return f.app->aboutBox(); });
        } else if (window == "menu") {
            QMenuBar *bar = f.app->mainMenu();
            QMenu *file = bar->findChild<QMenu *>("menuFile");
            // actionGeometry() is in the menu bar's coordinates, the same ones mouseClick() takes,
            // so this presses the middle of the menu's title.
            QTest::mouseClick(bar, Qt::LeftButton, {},
                              bar->actionGeometry(file->menuAction()).center());
            shown = visible([&] { return file; });
        } else if (window == "message") {
            // A photo that cannot be opened is told in a message.
            QFile notAPhoto(dir.filePath("not-a-photo.jpg"));
            QVERIFY(notAPhoto.open(QIODevice::WriteOnly) && notAPhoto.write("text, not a photo"));
            // Closed before the path is handed over, so that the text is on disk when the editor
            // reads it.
            notAPhoto.close();
            f.screen()->photoDraggedWithPath(notAPhoto.fileName());
            shown = visible([&] { return f.window()->findChild<QMessageBox *>(); });
        } else if (window == "panel") {
            f.app->btnOpenOnMenu->trigger();
            shown = visible([&] { return f.window()->findChild<QFileDialog *>("openPanel"); });
        } else {
            // The photo goes in and its intake is waited for before the export button is clicked.
            f.screen()->photoDraggedWithPath(writeTestPhoto(dir.filePath("look.png"), {160, 120}));
            f.waitForIntakeRepaint();
            QTest::mouseClick(::part<QWidget>(f.screen(), "btnExport"), Qt::LeftButton);
            QWidget *panel =
                visible([&] { return f.window()->findChild<QFileDialog *>("savePanel"); });
            QVERIFY(panel);
            QTest::mouseClick(panel->findChild<QComboBox *>("btnPopupFileFormat"), Qt::LeftButton);
            // The list of a combo box opens in a window of its own, so it is looked up as the
            // active pop-up and not among the panel's children.
            shown = visible([] { return QApplication::activePopupWidget(); });
        }
        QVERIFY(shown);
        const Tones drawn = tones(shown->grab().toImage());
        // Light text raises the mean only a little: with a tenth of the pixels at 230 on a ground
        // of 40 it is 23 + 36 = 59, still under the limit.
        QVERIFY2(drawn.mean < 90, qPrintable(QString::number(drawn.mean)));
        // Its texts stand out from the dark ground.
        QVERIFY2(drawn.brightest > 180, qPrintable(QString::number(drawn.brightest)));
        if (window == "about") {
            // Its link as well.
            const Tones link = tones(f.app->aboutBox()->helpLink()->grab().toImage());
            // Measured by itself, because in the picture of the whole box the brighter texts would
            // hide a link too dark to read.
            QVERIFY2(link.brightest > 130, qPrintable(QString::number(link.brightest)));
        }
        // A menu or pop-up left open would go on taking the mouse.
        shown->close();
    }

    // The title and the menu titles in the title bar stand out from its dark ground.
    void titleBarTextsStandOut_data()
    {
        QTest::addColumn<QString>("part");
        QTest::newRow("application's name") << "lblAppTitle";
        QTest::newRow("menu titles") << "mainMenu";
    }
    void titleBarTextsStandOut()
    {
        QFETCH(QString, part);
        // The leading :: is needed here: QFETCH has declared a local string called part, which
        // hides the function template.
        auto *bar = ::part<QWidget>(f.screen(), "vwTopContainer");
        auto *text = ::part<QWidget>(f.screen(), qPrintable(part));
        QVERIFY(bar && text && text->isVisible());
        // The whole window, with the layers beneath the title bar.
        const QImage drawn = f.window()->grab().toImage();
        const qreal ratio = drawn.devicePixelRatio();
        // Both rectangles are mapped to the window, because the picture is of the window. At a
        // ratio of 2, a part at (10, 4) sized 100 x 20 is read from (20, 8) sized 200 x 40.
        const QRect title(bar->mapTo(f.window(), QPoint(0, 0)), bar->size());
        // The ground is a patch of 8 by 8 points at the middle of the bar's width, 4 points below
        // its top edge, away from the texts.
        const Tones ground = tones(
            drawn, QRect(QPoint(title.center().x(), title.top() + 4) * ratio, QSize(8, 8) * ratio));
        const QRect at(text->mapTo(f.window(), QPoint(0, 0)), text->size());
        const Tones texts = tones(drawn, QRect(at.topLeft() * ratio, at.size() * ratio));
        QVERIFY2(ground.mean < 90, qPrintable(QString::number(ground.mean)));
        // Relative to the ground: on a ground of 40 the brightest text pixel has to be above 190.
        QVERIFY2(texts.brightest - ground.mean > 150,
                 qPrintable(QString("%1 on %2").arg(texts.brightest).arg(ground.mean)));
    }

    // The settings panel's own fields are drawn as the dialogs' are: a dark ground with light
    // text, at rest, open, with the value selected, or turned off.
    void settingsFieldsAreDark_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("state");
        QTest::newRow("style pop-up") << "style"
                                      << "rest";
        QTest::newRow("style pop-up, open") << "style"
                                            << "open";
        QTest::newRow("halo-free box") << "box"
                                       << "rest";
        QTest::newRow("halo-free box, ticked") << "box"
                                               << "ticked";
        QTest::newRow("value field") << "value"
                                     << "rest";
        QTest::newRow("value field, selected") << "value"
                                               << "focus";
        QTest::newRow("value field, off") << "value"
                                          << "off";
    }
    void settingsFieldsAreDark()
    {
        QFETCH(QString, field);
        QFETCH(QString, state);
        f.screen()->photoDraggedWithPath(writeTestPhoto(dir.filePath("look.png"), {160, 120}));
        f.waitForIntakeRepaint();
        SettingsPanel *panel = f.screen()->settingsPanel();
        // The casts give the branches of the conditional one common type.
        QWidget *shown = field == "style" ? static_cast<QWidget *>(panel->stylePicker()->popUp())
                         : field == "box" ? static_cast<QWidget *>(panel->haloFreeBox())
                                          : panel->textField(SliderTable::Slider::BlurAmount);
        QVERIFY(shown && shown->isVisible());
        if (auto *box = qobject_cast<QCheckBox *>(shown)) {
            // The box itself, where the tick goes (its label is the panel's own text).
            if (state == "ticked") {
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
                QTRY_VERIFY(box->isChecked());
            }
            QStyleOptionButton option;
            // The style works out the indicator's place from the option's rectangle and direction,
            // which initFrom() copies from the box.
            option.initFrom(box);
            const QRect indicator =
                box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            const QImage drawn = box->grab().toImage();
            const qreal ratio = drawn.devicePixelRatio();
            const Tones t =
                tones(drawn, QRect(indicator.topLeft() * ratio, indicator.size() * ratio));
            QVERIFY2(t.mean < 90, qPrintable(QString::number(t.mean)));
            // The tick stands out.
            if (state == "ticked")
                QVERIFY2(t.brightest - t.mean > 100,
                         qPrintable(QString("%1 on %2").arg(t.brightest).arg(t.mean)));
            // The checks below grab the whole widget, which for a check box would include its
            // label.
            return;
        }
        if (state == "focus") {
            // A double click selects the value.
            auto *edit = qobject_cast<QLineEdit *>(shown);
            QVERIFY(edit);
            QTest::mouseDClick(edit, Qt::LeftButton, {}, edit->rect().center());
            QTRY_VERIFY(edit->hasFocus() && edit->hasSelectedText());
        } else if (state == "off") {
            // Switched off directly on the widget, so this looks at how a disabled field is drawn
            // and not at when the panel disables it.
            shown->setEnabled(false);
        } else if (state == "open") {
            QTest::mouseClick(shown, Qt::LeftButton);
            // From here on `shown` is the opened list, so the grab and the close at the end apply
            // to it and not to the button.
            shown = visible([] { return QApplication::activePopupWidget(); });
            QVERIFY(shown);
        }
        const Tones t = tones(shown->grab().toImage());
        QVERIFY2(t.mean < 90, qPrintable(QString::number(t.mean)));
        // The text stands out (dimmed where the field is off).
        const int contrast = state == "off" ? 60 : 150;
        QVERIFY2(t.brightest - t.mean > contrast,
                 qPrintable(QString("%1 on %2").arg(t.brightest).arg(t.mean)));
        if (state == "open")
            shown->close();
    }

    // Around the fitted photo the screen shows its own plain ground, never a copy of the photo
    // (which would show what the painted regions hide).
    void surroundShowsNoCopyOfThePhoto()
    {
        // Narrow and tall, so that the fitted photo leaves ground at its sides. The squares of 6
        // pixels alternate between grey levels 87 and 255; even a copy showing through at 5 %
        // would differ by about 8 from square to square, twice what the check at the end allows.
        QImage stripes(240, 900, QImage::Format_RGB32);
        for (int y = 0; y < stripes.height(); ++y)
            for (int x = 0; x < stripes.width(); ++x)
                stripes.setPixel(x, y, (x / 6 + y / 6) % 2 ? qRgb(255, 255, 255) : qRgb(255, 0, 0));
        const QString photo = dir.filePath("stripes.png");
        QVERIFY(stripes.save(photo));
        f.screen()->photoDraggedWithPath(photo);
        f.waitForIntakeRepaint();
        QWidget *canvas = f.screen()->paintView();
        QWidget *area = ::part<QWidget>(f.screen(), "vwPreviewContainer");
        QVERIFY(canvas && area);
        const QRect frame(canvas->mapTo(f.window(), QPoint(0, 0)), canvas->size());
        const QRect around(area->mapTo(f.window(), QPoint(0, 0)), area->size());
        // Makes sure there is a strip to measure: more than 40 points of ground, less 4 at either
        // side, leaves over 30.
        QVERIFY2(frame.left() - around.left() > 40, "the photo fills the width");
        const QImage drawn = f.window()->grab().toImage();
        const qreal ratio = drawn.devicePixelRatio();
        // Kept 4 points away from the photo and from the area's edge, so that smoothed or drawn
        // borders do not count as ground.
        const QRect left(QPoint(around.left() + 4, frame.top() + 4) * ratio,
                         QPoint(frame.left() - 4, frame.bottom() - 4) * ratio);
        const Tones surround = tones(drawn, left);
        QVERIFY2(surround.brightest - surround.darkest <= 4,
                 qPrintable(QString("%1 to %2").arg(surround.darkest).arg(surround.brightest)));
    }
};

QTEST_MAIN(TestLook)
#include "tst_gui_look.moc"
