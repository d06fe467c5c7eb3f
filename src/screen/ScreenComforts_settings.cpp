// Remembered settings on the screen: the window, the panel, the panels' folders and format,
// and File > Open Recent.
#include "controls/FlatSlider.h"
#include "controls/IMGButton.h"
#include "controls/ImageView.h"
#include "document/EditorDocument.h"
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"
#include "screen/ExportProgressView.h"
#include "screen/PreviewController.h"
#include "screen/RememberedSettings.h"
#include "screen/ScreenComforts.h"
#include "screen/ScreenState.h"
#include "screen/SettingsPanel.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>

using SliderTable::Slider;

// Brings the stored settings back in a fixed sequence: window placement, panel, overlay, export
// quality. Each part is optional; a setting with no stored value leaves what the screen already
// has.
void ScreenComforts::restoreRemembered()
{
    // Without a window only the placement and the event filter are skipped; the other settings are
    // still restored.
    if (QMainWindow *window = m_s.window()) {
        const QByteArray geometry = RememberedSettings::bytes(RememberedSettings::kWindowGeometry);
        // Empty bytes mean that nothing is stored, so they skip restoreGeometry and give no
        // warning. Only bytes that Qt refuses to apply are reported.
        if (!geometry.isEmpty() && !window->restoreGeometry(geometry))
            qWarning("Settings: %s cannot be applied; the window keeps its placement",
                     RememberedSettings::kWindowGeometry);
        // Installed after restoreGeometry, so the move and resize it causes do not pass through
        // this object's filter.
        window->installEventFilter(this);
    }
    restorePanel();
    restoreOverlay();
    if (const auto quality = RememberedSettings::number(RememberedSettings::kExportQuality, 0, 1)) {
        // The choice is read, changed and written back whole, so that its other fields keep their
        // values.
        ExportChoice choice = m_s.document->exportChoice();
        choice.quality = float(*quality);
        m_s.document->setExportChoice(choice);
    }
}

void ScreenComforts::rememberWindow()
{
    m_rememberWindow.stop();
    // A hidden or absent window writes nothing, which leaves the last stored placement in force.
    if (QMainWindow *window = m_s.window(); window && window->isVisible())
        RememberedSettings::setValue(RememberedSettings::kWindowGeometry, window->saveGeometry());
}

// Reads back what rememberPanel writes. The result is true as soon as one value was found;
// controls without a stored value are left as they are.
bool ScreenComforts::restorePanel()
{
    bool restored = false;
    SettingsPanel *panel = m_s.panel;
    for (std::size_t i = 0; i < SliderTable::rows.size(); ++i) {
        const SliderTable::Row &row = SliderTable::rows[i];
        const Slider id = SliderTable::sliderAt(i);
        // The lookup is given the row's own limits, so the range comes from the same table that
        // names the slider.
        if (const auto v = RememberedSettings::sliderValue(row.slider, row.minimum, row.maximum)) {
            panel->slider(id)->setValue(float(*v));
            panel->showValue(id);
            restored = true;
        }
    }
    if (const auto colour = RememberedSettings::color(RememberedSettings::kVignetteColor)) {
        panel->setVignetteColor(*colour);
        restored = true;
    }
    if (const auto haloFree = RememberedSettings::flag(RememberedSettings::kHaloFree)) {
        panel->setHaloFreeOn(*haloFree);
        restored = true;
    }
    return restored;
}

// Stores all rows of the table, the vignette colour and the halo-free switch, whether or not they
// were changed.
void ScreenComforts::rememberPanel()
{
    const SettingsPanel *panel = m_s.panel;
    for (std::size_t i = 0; i < SliderTable::rows.size(); ++i)
        RememberedSettings::setSliderValue(SliderTable::rows[i].slider,
                                           panel->value(SliderTable::sliderAt(i)));
    // HexRgb gives the form #rrggbb and drops alpha: a half-transparent pure red is stored as
    // #ff0000.
    RememberedSettings::setValue(RememberedSettings::kVignetteColor,
                                 panel->vignetteColor().name(QColor::HexRgb));
    RememberedSettings::setValue(RememberedSettings::kHaloFree, panel->isHaloFreeOn());
}

// The folder is checked on disk at each call. If none is stored, or it no longer exists, the
// result is an empty string and the stored value stays untouched.
QString ScreenComforts::openFolder() const
{
    const auto folder = RememberedSettings::text(RememberedSettings::kLastOpenFolder);
    return folder && QFileInfo(*folder).isDir() ? *folder : QString();
}

// Same check as openFolder, but the caller's fallback takes the place of a missing folder.
QString ScreenComforts::exportFolder(const QString &fallback) const
{
    const auto folder = RememberedSettings::text(RememberedSettings::kLastExportFolder);
    return folder && QFileInfo(*folder).isDir() ? *folder : fallback;
}

// Index 0 stands for "nothing stored" and "no match" as well as for a real match on the first
// entry. An empty list gives 0 too, so the caller must not index it blindly.
int ScreenComforts::exportFormatIndex(const QStringList &extensions) const
{
    const auto format = RememberedSettings::text(RememberedSettings::kExportFormat);
    if (!format)
        return 0;
    for (int i = 0; i < extensions.size(); ++i) {
        // Formats are compared, not extension texts: exportFinished stores the result of the same
        // formatForExtension call.
        if (RememberedSettings::formatForExtension(extensions.at(i)) == *format)
            return i;
    }
    return 0;
}

QMenu *ScreenComforts::buildRecentMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("menuOpenRecent"));
    menu->setTitle(m_s.text("OPEN_RECENT"));
    // Filled as it opens, so files removed since show disabled.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillRecentMenu(menu); });
    // Filled once here too, so the menu has its actions before it is first opened.
    fillRecentMenu(menu);
    return menu;
}

void ScreenComforts::fillRecentMenu(QMenu *menu)
{
    // Clearing deletes the actions the menu owns together with their connections, so refilling
    // does not pile up entries.
    menu->clear();
    const QStringList files = RememberedSettings::recentFiles();
    for (const QString &file : files) {
        QAction *item = menu->addAction(QDir::toNativeSeparators(file));
        item->setObjectName(QStringLiteral("recentFile"));
        // The data keeps the path as stored, while the visible text uses the platform's
        // separators.
        item->setData(file);
        item->setEnabled(QFileInfo(file).isFile());
        // The path is captured by value because the list it comes from ends with this call.
        connect(item, &QAction::triggered, this, [this, file] { m_s.takeIn(file); });
    }
    menu->addSeparator();
    QAction *clear = menu->addAction(m_s.text("CLEAR_RECENT"));
    clear->setObjectName(QStringLiteral("clearRecent"));
    clear->setEnabled(!files.isEmpty());
    connect(clear, &QAction::triggered, this, [] { RememberedSettings::clearRecentFiles(); });
    // The submenu stays enabled even with no files: a disabled one could not be opened, and
    // opening is what refills it.
    menu->setEnabled(true);
}
