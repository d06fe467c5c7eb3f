// The mask overlay's switch and opacity, the painted region's outline and the before/after
// compare: the View menu's commands, the bar under the photo, and what they remember.
#include "controls/IMGButton.h"
#include "controls/ImageView.h"
#include "document/EditorDocument.h"
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"
#include "screen/ExportProgressView.h"
#include "screen/MaskOutline.h"
#include "screen/OverlayBar.h"
#include "screen/PreviewController.h"
#include "screen/RememberedSettings.h"
#include "screen/ScreenComforts.h"
#include "screen/ScreenState.h"
#include "screen/SettingsPanel.h"

#include <QCursor>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <algorithm>
#include <cmath>
#include <utility>

using Command = ScreenActions::Command;

namespace {

// The command's first key as its menu shows it.
QString keyText(Command command)
{
    for (const ScreenActions::Entry &entry : ScreenActions::entries())
        if (entry.command == command)
            return QKeySequence(entry.keys.first()).toString(QKeySequence::NativeText);
    return {};
}

} // namespace

void ScreenComforts::buildOverlayControls()
{
    // Over the preview and the canvas, in the canvas's frame.
    m_outline = new MaskOutline(m_s.canvas, m_s.previewArea);
    m_outline->hide();

    // In the photo's information bar, before the export's progress.
    m_overlayBar = new OverlayBar;
    m_s.addToInfoBar(m_overlayBar, nullptr);
    connect(m_overlayBar, &OverlayBar::overlayTapped, this,
            [this] { m_actions->action(Command::ToggleOverlay)->trigger(); });
    connect(m_overlayBar, &OverlayBar::outlineTapped, this,
            [this] { m_actions->action(Command::ToggleOutline)->trigger(); });
    connect(m_overlayBar, &OverlayBar::opacityMoved, this, &ScreenComforts::opacityDragged);
    connect(m_overlayBar, &OverlayBar::opacityReleased, this, &ScreenComforts::opacityDragEnded);
    connect(m_overlayBar, &OverlayBar::compareHeld, this, &ScreenComforts::setComparing);

    // The outline follows the mask each preview is asked for with.
    connect(m_s.preview, &PreviewController::requested, this,
            [this] { m_outline->setMask(m_s.preview->mask()); });
    connect(m_s.state, &ScreenState::modeChanged, this, [this] {
        if (!m_s.state->hasPhoto())
            m_comparing = false;
        showOverlayState();
    });
    showOverlayState();
}

void ScreenComforts::showOverlayState()
{
    const ScreenState *state = m_s.state;
    m_s.canvas->setViewOpacity(m_overlayShown && !m_comparing ? m_overlayOpacity : 0.0f);
    // The before view, under the after view, shows the fitted photo as it came in.
    m_s.after->setVisible(!m_comparing);
    m_outline->setMask(m_s.preview->mask());
    m_outline->setVisible(m_outlineShown && !m_comparing && state->hasTool());

    m_actions->action(Command::ToggleOverlay)->setChecked(m_overlayShown);
    m_actions->action(Command::ToggleOutline)->setChecked(m_outlineShown);
    m_actions->action(Command::Compare)->setChecked(m_comparing);
    m_actions->action(Command::Compare)->setEnabled(state->hasPhoto());
    m_actions->action(Command::OverlayStronger)->setEnabled(m_overlayOpacity < 1.0f);
    m_actions->action(Command::OverlayWeaker)
        ->setEnabled(m_overlayOpacity > kMinimumOverlayOpacity);
    m_overlayBar->setOverlayShown(m_overlayShown);
    m_overlayBar->setOpacity(m_overlayOpacity);
    m_overlayBar->setOutlineShown(m_outlineShown);
}

void ScreenComforts::setOverlayShown(bool shown)
{
    m_overlayShown = shown;
    RememberedSettings::setValue(RememberedSettings::kOverlayShown, shown);
    showOverlayState();
}

void ScreenComforts::setOverlayOpacity(float opacity)
{
    // Whole percents, so that steps of a tenth land on tenths.
    m_overlayOpacity =
        std::clamp(std::round(opacity * 100.0f) / 100.0f, kMinimumOverlayOpacity, 1.0f);
    m_overlayShown = true;
    RememberedSettings::setValue(RememberedSettings::kOverlayOpacity, double(m_overlayOpacity));
    RememberedSettings::setValue(RememberedSettings::kOverlayShown, true);
    showOverlayState();
}

void ScreenComforts::setOutlineShown(bool shown)
{
    m_outlineShown = shown;
    RememberedSettings::setValue(RememberedSettings::kOutlineShown, shown);
    showOverlayState();
}

void ScreenComforts::setComparing(bool comparing)
{
    comparing = comparing && m_s.state->hasPhoto();
    if (comparing == m_comparing) {
        // A menu item that found nothing to do keeps its check right.
        m_actions->action(Command::Compare)->setChecked(m_comparing);
        return;
    }
    m_comparing = comparing;
    showOverlayState();
}

bool ScreenComforts::keyReleased(QKeyEvent *event)
{
    if (event->isAutoRepeat() || !m_comparing)
        return false;
    // Any modifier pressed or let go meanwhile does not matter: the key itself came up.
    for (const ScreenActions::Entry &entry : ScreenActions::entries()) {
        if (entry.command != Command::Compare)
            continue;
        for (const QKeyCombination &key : entry.keys) {
            if (event->key() == key.key()) {
                setComparing(false);
                return true;
            }
        }
    }
    return false;
}

void ScreenComforts::restoreOverlay()
{
    using namespace RememberedSettings;
    if (const auto opacity = number(kOverlayOpacity, kMinimumOverlayOpacity, 1.0))
        m_overlayOpacity = float(*opacity);
    if (const auto shown = flag(kOverlayShown))
        m_overlayShown = *shown;
    if (const auto outline = flag(kOutlineShown))
        m_outlineShown = *outline;
    showOverlayState();
}

void ScreenComforts::setOverlayTexts()
{
    auto tip = [this](Command command) {
        return QStringLiteral("%1 (%2)").arg(m_actions->action(command)->toolTip(),
                                             keyText(command));
    };
    const QString opacity = QStringLiteral("%1 (%2, %3)")
                                .arg(m_s.text("OVERLAY_OPACITY"), keyText(Command::OverlayStronger),
                                     keyText(Command::OverlayWeaker));
    m_overlayBar->setTexts(tip(Command::ToggleOverlay), opacity, tip(Command::ToggleOutline),
                           tip(Command::Compare));
}

void ScreenComforts::opacityDragged(float opacity)
{
    AKPaintView *canvas = m_s.canvas;
    if (m_s.state->hasTool() && canvas->isHidden()) {
        canvas->show();
        m_canvasShownForOpacity = true;
    }
    setOverlayOpacity(opacity);
}

void ScreenComforts::opacityDragEnded()
{
    if (!std::exchange(m_canvasShownForOpacity, false))
        return;
    // Back to the pointer's rule: the canvas shows while the pointer is over the photo.
    AKPaintView *canvas = m_s.canvas;
    if (!canvas->rect().contains(canvas->mapFromGlobal(QCursor::pos())))
        canvas->hide();
}
