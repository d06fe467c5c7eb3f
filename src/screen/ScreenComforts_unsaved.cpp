// The unsaved-work prompt: the save-changes sheet before the window closes, the application
// quits or another photo replaces the one being edited.
#include "controls/IMGButton.h"
#include "controls/ImageView.h"
#include "document/EditorDocument.h"
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"
#include "screen/ExportProgressView.h"
#include "screen/PreviewController.h"
#include "screen/RememberedSettings.h"
#include "screen/SaveChangesSheet.h"
#include "screen/ScreenComforts.h"
#include "screen/ScreenState.h"
#include "screen/SettingsPanel.h"

#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QWidget>

void ScreenComforts::askBeforeLosingWork(Loss loss, std::function<void()> proceed)
{
    if (m_lossAccepted || !hasUnsavedWork()) {
        proceed();
        return;
    }
    // Closing and quitting wait once; photos wait in the order they came.
    for (const auto &[waiting, action] : m_waiting) {
        if (waiting == loss && loss != Loss::Open)
            return;
    }
    m_waiting.append({loss, std::move(proceed)});
    if (m_sheet)
        return;
    m_sheet = new SaveChangesSheet(m_s.root);
    connect(m_sheet, &SaveChangesSheet::answered, this, &ScreenComforts::sheetAnswered);
    // Its texts are the screen's, in the current language; opening a photo says so.
    m_s.retranslate();
    if (loss == Loss::Open)
        m_sheet->lblSaveChangeMsg()->setText(m_s.text("ALERT_SAVE_CHANGES_OPEN_MSG"));
    m_sheet->open();
}

bool ScreenComforts::holdsClose(QWidget *window)
{
    if (m_lossAccepted || !hasUnsavedWork())
        return false;
    QPointer<QWidget> target(window);
    askBeforeLosingWork(Loss::Close, [target] {
        if (target)
            target->close();
    });
    return true;
}

void ScreenComforts::sheetAnswered(SaveChangesSheet::Answer answer)
{
    // The sheet is on its way out; a request from now on asks anew.
    m_sheet = nullptr;
    auto waiting = std::exchange(m_waiting, {});
    switch (answer) {
    case SaveChangesSheet::Answer::DontSave:
        proceedWith(std::move(waiting));
        return;
    case SaveChangesSheet::Answer::Save:
        m_afterExport = std::move(waiting);
        m_s.exportPhoto();
        break;
    case SaveChangesSheet::Answer::Cancel:
        break;
    }
    if (QAbstractButton *close = m_s.closeButton())
        close->setChecked(false);
}

void ScreenComforts::exportFinished(const ExportController::Result &result)
{
    const bool written = !result.cancelled && result.written && result.written->ok;
    if (written) {
        history().markClean();
        // Where, in which format and at which quality the next export starts.
        const QString path =
            result.written->writtenPath.isEmpty() ? result.path : result.written->writtenPath;
        RememberedSettings::setValue(RememberedSettings::kLastExportFolder,
                                     QFileInfo(path).absolutePath());
        const QString format = RememberedSettings::formatForExtension(QFileInfo(path).suffix());
        if (!format.isEmpty())
            RememberedSettings::setValue(RememberedSettings::kExportFormat, format);
        RememberedSettings::setValue(RememberedSettings::kExportQuality,
                                     double(m_s.document->exportChoice().quality));
        Q_EMIT historyChanged();
    }
    auto waiting = std::exchange(m_afterExport, {});
    if (written)
        proceedWith(std::move(waiting));
}

void ScreenComforts::proceedWith(QList<std::pair<Loss, std::function<void()>>> actions)
{
    const bool before = std::exchange(m_lossAccepted, true);
    for (auto &[loss, action] : actions)
        action();
    m_lossAccepted = before;
}
