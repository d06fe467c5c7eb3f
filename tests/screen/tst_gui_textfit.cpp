/*
 * Finds texts cut off on the editing screen in the first five items of the language menu. Each
 * data row launches the editor afresh, triggers one language, then loads a photo. Once the
 * settings column is visible, clippedTexts walks that column and the top bar, returning a line for
 * each label or button that is too small or sticks out. An empty list passes; otherwise the joined
 * lines become the failure message.
 */
#include "EditorFixture.h"
#include "ScreenParts.h"
#include "controls/HighlightButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QTemporaryDir>

namespace {
// Texts of the widget's visible labels and buttons that do not fit them, or that run past the
// widget's right edge.
QStringList clippedTexts(QWidget *root)
{
    QStringList clipped;
    auto check = [&](QWidget *w, const QString &text, int needed, bool fits) {
        // This is one past the widget's last column, so ending flush passes: in a root 250 wide, a
        // button 60 wide at x 190 gives 250, while at x 191 it gives 251 and is listed even if its
        // text fits.
        const int right = w->mapTo(root, QPoint(w->width(), 0)).x();
        if (!fits || right > root->width())
            clipped << QStringLiteral("%1 (%2 of %3)").arg(text).arg(needed).arg(w->width());
    };
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        const QRect area = label->contentsRect();
        if (label->wordWrap()) {
            // Wrapped text grows downwards, so its height at the present width decides; an
            // unwrapped label is judged by the width of its line.
            const int height = label->heightForWidth(area.width());
            check(label, label->text(), height, height <= area.height());
        } else {
            const int width = label->fontMetrics().horizontalAdvance(label->text());
            check(label, label->text(), width, width <= area.width());
        }
    }
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(root) || button->text().isEmpty())
            continue;
        // A coloured hover button draws its title itself, 4 points in from each side; any
        // other button needs what its style asks for.
        auto *coloured = qobject_cast<HighlightButton *>(button);
        // A title 52 wide needs 60 here, so a coloured button of 60 passes and one of 59 is
        // listed. The cast is null for other button classes, hence the test before the tag is
        // read.
        const int width = coloured && coloured->tag() == HighlightButton::kTagColoured
                              ? button->fontMetrics().horizontalAdvance(button->text()) + 8
                              : button->sizeHint().width();
        check(button, button->text(), width, width <= button->width());
    }
    return clipped;
}
} // namespace

class TestTextFit : public QObject
{
    Q_OBJECT
    EditorFixture f;
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() { prepareTestEnvironment(); }
    void cleanup() { f.shutDown(); }

    void everyLanguageFitsThePanel_data()
    {
        QTest::addColumn<int>("language"); // the language menu's item
        // The rows are positions in languageActions(), 0 to 4, and at() requires each of them to
        // exist.
        for (int i = 0; i < 5; ++i)
            QTest::newRow(qPrintable(QString::number(i))) << i;
    }
    void everyLanguageFitsThePanel()
    {
        QFETCH(int, language);
        f.launch();
        QAction *item = f.app->languageActions().at(language);
        item->trigger();
        f.screen()->photoDraggedWithPath(
            writeTestPhoto(dir.filePath("fit.jpg"), {900, 600}, "JPEG"));
        f.waitForIntakeRepaint();
        QWidget *panel = part<QWidget>(f.screen(), "vwRightContainer");
        QTRY_VERIFY(panel->isVisible());
        const QStringList clipped = clippedTexts(panel);
        QVERIFY2(clipped.isEmpty(), qPrintable(item->text() + ": " + clipped.join("; ")));
        QVERIFY2(clippedTexts(part<QWidget>(f.screen(), "vwTopContainer")).isEmpty(),
                 qPrintable(clippedTexts(part<QWidget>(f.screen(), "vwTopContainer")).join("; ")));
    }
};

QTEST_MAIN(TestTextFit)
#include "tst_gui_textfit.moc"
