#pragma once

#include "paint/StepHistory.h"
#include "screen/ScreenActions.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class MainScreenVC;
class QKeyEvent;
class QMenu;
class QWidget;

// What the editing screen offers beyond its own controls: undo and redo of mask edits, the mask
// tools (clear, invert, save, load), the brush keys, the commands' menus and keys. The screen
// tells it what happened (a stroke ended, a photo was taken in, a key was pressed); it works on
// the screen's canvas and asks the screen for a preview like the screen's own handlers do.
class ScreenComforts : public QObject
{
    Q_OBJECT
public:
    explicit ScreenComforts(MainScreenVC *screen);
    ~ScreenComforts() override;

    ScreenActions *actions() const { return m_actions; }
    // The Edit, View and Brush menus, for the menu bar.
    QList<QMenu *> buildMenus(QWidget *parent);

    // --- what the screen reports ---
    // A stroke ended and the screen kept the canvas's steps.
    void strokeRecorded();
    // A photo was taken in and its kept strokes are painted: a new history starts.
    void photoTakenIn(const QString &path);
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
    // True when the mask changed since the photo came in or was last exported.
    bool hasUnsavedWork() const;
    const StepHistory &history() const { return m_history; }

    // --- brush ---
    void changeBrushDiameter(int direction);
    void changeBrushHardness(int direction);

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

    MainScreenVC *m_screen;
    ScreenActions *m_actions;
    StepHistory m_history;
};
