#include "EditorFixture.h"
#include "ScreenParts.h"
#include "app/AboutBox.h"
#include "base/ResourcePaths.h"
#include "controls/FlatSlider.h"
#include "engage/PromptPolicy.h"
#include "engage/RateUsSheet.h"
#include "l10n/PropertyListReader.h"
#include "screen/ScreenOffers.h"
#include "screen/SettingsPanel.h"
#include "support/ExportSteps.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <functional>

namespace {

QString tableText(const QString &table, const QString &key)
{
    const auto dict = PropertyListReader::readStringDictionary(
        ResourcePaths::resourcePath(QStringLiteral("l10n/%1.plist").arg(table)));
    return dict ? dict->value(key) : QString();
}

// The roles a user acts on: each needs a name to be found by.
bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Dial:
    case QAccessible::EditableText:
    case QAccessible::ScrollBar:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
    case QAccessible::PageTab:
        return true;
    default:
        return false;
    }
}

struct Found
{
    QString path;
    QAccessibleInterface *iface;
};

// Every interface under `iface` as assistive tools walk it: shown widgets, and the menus of the
// menu bar whether open or not.
void walk(QAccessibleInterface *iface, const QString &path, QList<Found> &found)
{
    if (!iface || !iface->isValid())
        return;
    QObject *object = iface->object();
    const QString here =
        path + QLatin1Char('/') +
        (object ? QString::fromLatin1(object->metaObject()->className()) +
                      (object->objectName().isEmpty() ? QString()
                                                      : QLatin1Char('#') + object->objectName())
                : QStringLiteral("?"));
    const bool menu =
        iface->role() == QAccessible::PopupMenu || iface->role() == QAccessible::MenuItem;
    if (iface->state().invisible && !menu)
        return;
    // A closed menu's items count as hidden; those the menu shows when open are walked.
    if (auto *action = qobject_cast<QAction *>(object); action && !action->isVisible())
        return;
    found.append({here, iface});
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), here, found);
}

// What a screen reader says a control is: a pop-up's name here is the item it shows, so it
// is named by the label it is labelled by; any other control by its name.
QString spokenName(QAccessibleInterface *iface)
{
    if (iface->role() == QAccessible::ComboBox) {
        const auto labels = iface->relations(QAccessible::Label);
        return labels.isEmpty() ? QString()
                                : labels.first().first->text(QAccessible::Name).trimmed();
    }
    return iface->text(QAccessible::Name).trimmed();
}

// The interactive controls under `iface` that assistive tools could not name.
QStringList unnamedUnder(QAccessibleInterface *iface)
{
    QList<Found> found;
    walk(iface, QString(), found);
    QStringList unnamed;
    for (const Found &item : found) {
        if (!isInteractive(item.iface->role()))
            continue;
        const QString name = spokenName(item.iface);
        if (name.isEmpty())
            unnamed << item.path;
    }
    return unnamed;
}

} // namespace

// What assistive tools find of the editor: a name for every control a user acts on, in the
// user's language, and the value a slider shows.
class TestAccessibility : public QObject
{
    Q_OBJECT
    EditorFixture f;
    QTemporaryDir dir;

    MainScreenVC *s() const { return f.screen(); }
    SettingsPanel *panel() const { return part<SettingsPanel>(s(), "vwSettingOptions"); }
    QList<Found> tree() const
    {
        QList<Found> found;
        walk(QAccessible::queryAccessibleInterface(f.window()), QString(), found);
        return found;
    }
    static QAccessibleInterface *of(QObject *object)
    {
        return QAccessible::queryAccessibleInterface(object);
    }

private Q_SLOTS:
    void initTestCase() { prepareTestEnvironment(); }
    void init()
    {
        f.launch();
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("photo.png"), {600, 400}, "PNG"));
        f.waitForIntakeRepaint();
    }
    void cleanup() { f.shutDown(); }

    void everyControlIsNamedInTheUsersLanguage_data()
    {
        QTest::addColumn<int>("languageTag");
        QTest::addColumn<QString>("table");
        QTest::newRow("English") << -1 << QStringLiteral("BrushVeil_EN");
        QTest::newRow("German") << 2 << QStringLiteral("BrushVeil_DE");
    }
    void everyControlIsNamedInTheUsersLanguage()
    {
        QFETCH(int, languageTag);
        QFETCH(QString, table);
        if (languageTag >= 0)
            f.app->languageActions().at(languageTag)->trigger();

        const QList<Found> found = tree();
        QStringList unnamed, tabbed;
        int sliders = 0, fields = 0, menuItems = 0;
        for (const Found &item : found) {
            const QAccessible::Role role = item.iface->role();
            if (!isInteractive(role))
                continue;
            const QString name = item.iface->text(QAccessible::Name);
            if (name.trimmed().isEmpty())
                unnamed << item.path;
            // A name is what is read aloud: the keys are the accelerator's to tell.
            if (name.contains(QLatin1Char('\t')))
                tabbed << item.path + QStringLiteral(" \"") + name + QLatin1Char('"');
            sliders += role == QAccessible::Slider;
            fields += role == QAccessible::EditableText;
            menuItems += role == QAccessible::MenuItem;
            if (role == QAccessible::Slider) {
                QVERIFY2(item.iface->valueInterface(), qPrintable(item.path));
                QVERIFY2(!item.iface->text(QAccessible::Value).isEmpty(), qPrintable(item.path));
            }
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
        QVERIFY2(tabbed.isEmpty(), qPrintable(tabbed.join(QLatin1Char('\n'))));
        // The walk did reach the panel's rows, the overlay's slider and the menus.
        QVERIFY2(sliders >= 17, qPrintable(QString::number(sliders)));
        QVERIFY2(fields >= 16, qPrintable(QString::number(fields)));
        QVERIFY2(menuItems >= 20, qPrintable(QString::number(menuItems)));

        // Names come from the language's table: a slider and its field by their label, the
        // controls without text by their own keys.
        using SliderTable::Slider;
        const QString blur = tableText(table, QStringLiteral("BLUR"));
        QVERIFY(!blur.isEmpty());
        QCOMPARE(of(panel()->slider(Slider::BlurAmount))->text(QAccessible::Name), blur);
        QCOMPARE(of(panel()->textField(Slider::BlurAmount))->text(QAccessible::Name), blur);
        const std::pair<const char *, const char *> named[] = {
            {"btnCloseWindow", "CLOSE_WINDOW"},
            {"btnMinimizeWindow", "MINIMIZE_WINDOW"},
            {"btnZoomWindow", "ZOOM_WINDOW"},
            {"btnAddPhoto", "ADD_IMAGE"},
            {"btnExport", "SAVE"},
            {"btnShareService", "SHARE"},
            {"btnPaint", "PAINT"},
            {"btnEraser", "ERASE"},
            {"colorPickerVignette", "VIGNETTE_COLOR"},
            {"paintView", "CANVAS"},
            {"vwBottom", "PHOTO_INFO"},
            {"scrollvwSettings", "SETTINGS_COLUMN"},
        };
        QCOMPARE(of(f.window())->text(QAccessible::Name), QStringLiteral("BrushVeil"));
        for (const auto &[outlet, key] : named) {
            QWidget *widget = part<QWidget>(s(), outlet);
            QVERIFY2(widget, outlet);
            QCOMPARE(of(widget)->text(QAccessible::Name), tableText(table, QLatin1String(key)));
        }
    }

    // The windows that open over the editor: each is walked as the main window is, in the
    // language the user switched to.
    void everyDialogControlIsNamed_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const char *dialog : {"savePanel", "aboutBox", "demoWin", "winRateUs"})
            QTest::newRow(dialog) << QString::fromLatin1(dialog);
    }
    void everyDialogControlIsNamed()
    {
        QFETCH(QString, dialog);
        f.app->languageActions().at(2)->trigger();
        QWidget *window = nullptr;
        if (dialog == QLatin1String("savePanel")) {
            window = ExportSteps::openSavePanel(f);
            // JPEG: the quality slider shows too.
            if (auto *format =
                    window ? window->findChild<QComboBox *>("btnPopupFileFormat") : nullptr)
                format->setCurrentIndex(s()->exportFlow()->formats().indexOf("jpeg"));
        } else {
            if (dialog == QLatin1String("aboutBox"))
                f.app->btnAboutApp->trigger();
            else if (dialog == QLatin1String("demoWin"))
                f.app->btnTipsApp->trigger();
            else {
                PromptPolicy::setPromptsAllowed(true);
                s()->offers()->offerRating();
                PromptPolicy::setPromptsAllowed(std::nullopt);
            }
            QTRY_VERIFY((window = f.window()->findChild<QWidget *>(dialog)) && window->isVisible());
        }
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        const QStringList unnamed = unnamedUnder(of(window));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
        window->close();
    }

    // The save panel's own choices read as their labels in the user's language, the pop-ups
    // and the slider with the value they show.
    void savePanelChoicesAreNamedInTheUsersLanguage()
    {
        f.app->languageActions().at(2)->trigger();
        const QString table = QStringLiteral("BrushVeil_DE");
        auto *panel = ExportSteps::openSavePanel(f);
        QVERIFY(panel);
        auto *format = panel->findChild<QComboBox *>("btnPopupFileFormat");
        auto *privacy = panel->findChild<QComboBox *>("btnPopupMetadata");
        auto *quality = panel->findChild<FlatSlider *>("sliderExportQuality");
        QVERIFY(format && privacy && quality);
        format->setCurrentIndex(s()->exportFlow()->formats().indexOf("jpeg"));
        QTRY_VERIFY(quality->isVisible());

        const std::pair<QWidget *, const char *> named[] = {
            {format, "FORMAT"},
            {privacy, "METADATA"},
            {quality, "QUALITY"},
            {panel->findChild<QCheckBox *>("chkKeepPeople"), "PRIVACY_KEEP_PEOPLE"},
            {panel->findChild<QCheckBox *>("chkOpenAfterSaving"), "OPEN_AFTER_SAVING"},
        };
        // The slider and the boxes by their names, the pop-ups by their labels; a name is read
        // with or without the label's colon.
        const auto withoutColon = [](QString text) {
            return text.endsWith(QLatin1Char(':')) ? text.chopped(1) : text;
        };
        for (const auto &[widget, key] : named) {
            QVERIFY2(widget, key);
            QCOMPARE(withoutColon(spokenName(of(widget))),
                     withoutColon(tableText(table, QLatin1String(key))));
        }
        QCOMPARE(of(quality)->text(QAccessible::Description),
                 tableText(table, QStringLiteral("LOW")) + QStringLiteral(" – ") +
                     tableText(table, QStringLiteral("HIGH")));
        QCOMPARE(of(privacy)->text(QAccessible::Value),
                 tableText(table, QStringLiteral("PRIVACY_KEEP_ALL")));
        // A key on the slider moves the value that is read out.
        const QString before = of(quality)->text(QAccessible::Value);
        QVERIFY(!before.isEmpty());
        quality->setFocus();
        QTRY_VERIFY(quality->hasFocus());
        QTest::keyClick(quality, Qt::Key_Left);
        QVERIFY(of(quality)->text(QAccessible::Value) != before);
        QCOMPARE(of(quality)->valueInterface()->currentValue().toFloat(), quality->value());
        panel->reject();
    }

    void everyMenuCommandIsReachableByKeyboard()
    {
        // Every command a menu offers now, submenus included.
        QSet<QAction *> offered;
        std::function<void(QMenu *)> collect = [&](QMenu *menu) {
            for (QAction *a : menu->actions()) {
                if (a->isSeparator() || !a->isVisible() || !a->isEnabled())
                    continue;
                if (a->menu())
                    collect(a->menu());
                else
                    offered << a;
            }
        };
        QMenuBar *bar = f.app->mainMenu();
        for (QAction *title : bar->actions())
            if (title->menu())
                collect(title->menu());
        QVERIFY(offered.size() >= 20);

        // F10, then only arrow keys (and Escape to leave a menu for the next title).
        auto popup = [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); };
        auto press = [&](Qt::Key k) { QTest::keyClick(QApplication::activePopupWidget(), k); };
        QSet<QAction *> reached;
        std::function<void(QMenu *)> goThrough = [&](QMenu *menu) {
            for (int i = 0; i <= menu->actions().size(); ++i) {
                press(Qt::Key_Down);
                QAction *at = menu->activeAction();
                if (!at || !at->menu()) {
                    if (at)
                        reached << at;
                    continue;
                }
                press(Qt::Key_Right);
                QTRY_VERIFY(popup() == at->menu());
                goThrough(at->menu());
                press(Qt::Key_Left);
                QTRY_VERIFY(popup() == menu);
            }
        };
        f.key(Qt::Key_F10);
        QTRY_VERIFY(popup());
        QSet<QMenu *> visited;
        while (popup() && !visited.contains(popup())) {
            QMenu *menu = popup();
            visited << menu;
            goThrough(menu);
            if (QTest::currentTestFailed())
                return;
            press(Qt::Key_Escape);
            QTRY_VERIFY(!popup());
            QTest::keyClick(bar, Qt::Key_Right);
            QTest::keyClick(bar, Qt::Key_Down);
            QTRY_VERIFY(popup());
        }
        QStringList missed;
        for (QAction *a : offered - reached)
            missed << a->text();
        QVERIFY2(missed.isEmpty(), qPrintable(missed.join(QStringLiteral(", "))));
    }

    void aSliderReportsTheValueItShowsAfterAKey_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("shown");
        using SliderTable::Slider;
        QTest::newRow("blur, whole numbers") << int(Slider::BlurAmount) << Qt::Key_Right << "61";
        // The screen shows the brush's diameter cut to whole points: 38.51 reads 38.
        QTest::newRow("brush size, cut") << int(Slider::BrushDiameter) << Qt::Key_Left << "38";
        QTest::newRow("vignette, two decimals") << int(Slider::Vignette) << Qt::Key_Right << "0.01";
    }
    void aSliderReportsTheValueItShowsAfterAKey()
    {
        QFETCH(int, row);
        QFETCH(Qt::Key, key);
        QFETCH(QString, shown);
        const auto id = SliderTable::Slider(row);
        FlatSlider *slider = panel()->slider(id);
        QAccessibleInterface *iface = of(slider);
        QCOMPARE(iface->role(), QAccessible::Slider);

        slider->setFocus();
        QTRY_VERIFY(slider->hasFocus());
        QTest::keyClick(slider, key);
        QCOMPARE(iface->text(QAccessible::Value), shown);
        QCOMPARE(panel()->textField(id)->text(), shown);
        QCOMPARE(iface->valueInterface()->currentValue().toFloat(), slider->value());
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_gui_accessibility.moc"
