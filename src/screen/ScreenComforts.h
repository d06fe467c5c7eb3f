#pragma once

#include "paint/StepHistory.h"
#include "screen/ExportController.h"
#include "screen/MaskOutline.h"
#include "screen/OverlayBar.h"
#include "screen/SaveChangesSheet.h"
#include "screen/ScreenActions.h"
#include "screen/ZoomController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class AKPaintControl;
class AKPaintView;
class EditorDocument;
class FaceFinder;
class IMGButton;
class ImageView;
class PreviewController;
class QAbstractButton;
class QKeyEvent;
class QMainWindow;
class QMenu;
class QWidget;
class SaveChangesSheet;
class ScreenState;
class SettingsPanel;

// What the editing screen offers beyond its own controls: undo and redo of mask edits, the mask
// tools (clear, invert, save, load), the brush keys, the commands' menus and keys. The screen
// tells it what happened (a stroke ended, a photo was taken in, a key was pressed); it works on
// the screen's canvas and asks the screen for a preview like the screen's own handlers do.
class ScreenComforts : public QObject
{
    Q_OBJECT
public:
    // What the comforts work on and ask for, handed in by the screen.
    struct Screen
    {
        QWidget *root = nullptr; // the screen's view: sheets and panels open over it
        QWidget *previewArea = nullptr;
        ImageView *after = nullptr;
        AKPaintView *canvas = nullptr;
        AKPaintControl *brush = nullptr;
        IMGButton *paintButton = nullptr;
        IMGButton *eraserButton = nullptr;
        // Given once the shell has made them.
        std::function<QMainWindow *()> window;
        std::function<QAbstractButton *()> closeButton;

        EditorDocument *document = nullptr;
        ScreenState *state = nullptr;
        SettingsPanel *panel = nullptr;
        PreviewController *preview = nullptr;
        ExportController *exporter = nullptr;
        ZoomController::Surface zoom;
        std::function<QString(const char *key)> text;
        // Where the comforts' controls go, laid out by the screen: into the photo's
        // information bar before `before` (null: before the export's progress), with a
        // gap after it; on a line of its own under the brush tools.
        std::function<void(QWidget *control, QWidget *before)> addToInfoBar;
        std::function<void(QWidget *button)> addUnderBrushTools;

        // The screen's own handlers.
        std::function<void()> requestPreview;
        std::function<void()> exportPhoto;
        std::function<void(IMGButton *tool)> selectTool;
        // The canvas's brush as the panel sets it; after a size or a hardness change.
        std::function<void()> applyBrush;
        std::function<void()> brushDiameterChanged;
        std::function<void()> brushHardnessChanged;
        std::function<void(const QString &path)> takeIn;
        std::function<void(const QString &title, const QString &message)> alert;
        std::function<void()> retranslate;
    };

    ScreenComforts(Screen screen, QObject *parent);
    ~ScreenComforts() override;

    ScreenActions *actions() const { return m_actions; }
    ZoomController *zoom() const { return m_zoom; }
    // Find Faces and the review of what it found.
    FaceFinder *faceFinder() const { return m_faces; }
    // The Edit, View and Brush menus, for the menu bar.
    QList<QMenu *> buildMenus(QWidget *parent);

    // --- what the screen reports ---
    // A stroke ended and the screen kept the canvas's steps.
    void strokeRecorded();
    // A photo was taken in and its kept strokes are painted: a new history starts.
    void photoTakenIn(const QString &path);
    // The save panel was answered: an export starts (accepted) or nothing happens.
    void savePanelAnswered(bool accepted);
    // A key press the screen's handler logged; true when it was a command.
    bool keyPressed(QKeyEvent *event);
    void setLocalizedStrings();

    // --- mask edits ---
    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    void clearMask();
    void invertMask();
    // The mask as a PNG: opaque grey, white where painted fully, at the photo's upright size
    // whatever the window's; the file the command line's --mask takes. The panels start beside the
    // photo. Failures are told in an alert; the functions return whether it worked.
    void saveMask();
    void loadMask();
    bool saveMaskTo(const QString &path);
    // The mask as saveMaskTo writes it, before encoding: drawn from the steps at the photo's size.
    QImage photoMask() const;
    // The same grey mask read back from the canvas, at its size.
    QImage canvasMask() const;
    // Replaces the mask (one edit, undone like the others), scaled to the photo as the command
    // line scales it.
    bool loadMaskFrom(const QString &path);
    // A new photo starts with an empty mask; this puts the last photo's mask on it (one edit,
    // scaled to the photo as a loaded mask is). Nothing when no earlier photo was painted.
    void reusePreviousMask();
    // True when the mask changed since the photo came in or was last exported.
    bool hasUnsavedWork() const;

    // --- unsaved work ---
    // What would lose the unsaved mask: closing the window, quitting, opening another photo.
    enum class Loss
    {
        Close,
        Quit,
        Open
    };
    // Runs `proceed` at once when no unsaved mask would be lost (or the loss is being carried
    // out); otherwise shows the save-changes sheet and runs it after Don't Save, or after Save
    // once the export has written the file. Cancel drops it. Requests made while the sheet is
    // up wait for the same answer.
    void askBeforeLosingWork(Loss loss, std::function<void()> proceed);
    // For the window's close event: true when the close must wait for an answer.
    bool holdsClose(QWidget *window);
    SaveChangesSheet *saveChangesSheet() const { return m_sheet; }

    // --- remembered settings ---
    // The choices of the last run: the window's place and size, the panel's values, the
    // export's quality. Called once the window is placed.
    void restoreRemembered();
    // Writes what is remembered of the window now.
    void rememberWindow();
    void rememberPanel();
    // Where the open and save panels start, and the format the save panel offers first.
    QString openFolder() const;
    QString exportFolder(const QString &fallback) const;
    int exportFormatIndex(const QStringList &extensions) const;
    // File > Open Recent: the last ten photos, newest first; missing ones disabled.
    QMenu *buildRecentMenu(QWidget *parent);

    // --- brush ---
    void changeBrushDiameter(int direction);
    void changeBrushHardness(int direction);

    // --- overlay and compare ---
    // The green canvas over the painted region (while the pointer is over the photo) and how
    // strongly it shows; the painted region's outline; the unedited photo shown instead of the
    // preview while the compare key or button is held. All remembered but the compare.
    static constexpr float kDefaultOverlayOpacity = 0.6f;
    static constexpr float kMinimumOverlayOpacity = 0.1f;
    bool overlayShown() const { return m_overlayShown; }
    float overlayOpacity() const { return m_overlayOpacity; }
    bool outlineShown() const { return m_outlineShown; }
    bool isComparing() const { return m_comparing; }
    void setOverlayShown(bool shown);
    // Clamped to 0.1 to 1; a new opacity shows the overlay.
    void setOverlayOpacity(float opacity);
    void setOutlineShown(bool shown);
    // Only with a photo.
    void setComparing(bool comparing);
    // A key release the screen's handler saw; true when it ended a compare.
    bool keyReleased(QKeyEvent *event);
    OverlayBar *overlayBar() const { return m_overlayBar; }
    MaskOutline *maskOutline() const { return m_outline; }

Q_SIGNALS:
    // Undo, redo or the unsaved state may have changed.
    void historyChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void run(ScreenActions::Command command);
    // Appends an operation to the canvas as one edit.
    void applyOperation(std::shared_ptr<AKPaintStep> step);
    // The canvas painted anew from its (changed) list, the brush back to the panel's values,
    // the steps kept and a preview asked for.
    void repaintAfterHistoryChange();
    void maskChanged();
    void updateActionStates();
    bool canEditMask() const;

    void sheetAnswered(SaveChangesSheet::Answer answer);
    void exportFinished(const ExportController::Result &result);
    // Runs the waiting actions with the loss accepted.
    void proceedWith(QList<std::pair<Loss, std::function<void()>>> actions);

    void buildOverlayControls();
    void buildFaceFinder();
    // The canvas's opacity, the after view, the outline, the menu's checks and the bar's
    // buttons from the overlay state.
    void showOverlayState();
    void restoreOverlay();
    void setOverlayTexts();
    // While the opacity slider is dragged the canvas shows, wherever the pointer is.
    void opacityDragged(float opacity);
    void opacityDragEnded();

    // True when any value came back.
    bool restorePanel();
    void fillRecentMenu(QMenu *menu);

    // The document's history of mask edits.
    StepHistory &history() const;

    Screen m_s;
    ScreenActions *m_actions;
    ZoomController *m_zoom;
    FaceFinder *m_faces = nullptr;
    QTimer m_rememberWindow;
    // The remembered panel values come back once more after the run's first intake, which
    // resets them.
    bool m_panelRestoredAfterIntake = false;
    QPointer<SaveChangesSheet> m_sheet;
    QList<std::pair<Loss, std::function<void()>>> m_waiting;
    // Saved by the sheet's Save: they run once the export has written its file.
    QList<std::pair<Loss, std::function<void()>>> m_afterExport;
    bool m_lossAccepted = false;

    QPointer<OverlayBar> m_overlayBar;
    QPointer<MaskOutline> m_outline;
    bool m_overlayShown = true;
    float m_overlayOpacity = kDefaultOverlayOpacity;
    bool m_outlineShown = false;
    bool m_comparing = false;
    bool m_canvasShownForOpacity = false;
};
