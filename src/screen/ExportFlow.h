#pragma once

#include "imagefiles/ExportPipeline.h"
#include "paint/AKPaintStep.h"
#include "screen/ExportController.h"
#include "screen/SavePanel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

class EditorDocument;
class ExportProgressView;
class QAbstractButton;
class QImage;
class QProgressBar;
class QWidget;
class ScreenState;
struct ShareService;

// What the user does to get the edited photo out: Export (the save panel, the review of the
// chosen file, the rendering at full resolution and what it says when done), Save and Save As
// from the menu, and Share (the rendering kept, the share menu at the Export button, the
// hand-over to the picked service). The rendering itself is the ExportController's.
class ExportFlow : public QObject
{
    Q_OBJECT
public:
    // What the flow works on and asks for, handed in by the screen.
    struct Screen
    {
        EditorDocument *document = nullptr;
        ScreenState *state = nullptr;
        ExportController *exporter = nullptr;
        ExportProgressView *progress = nullptr;
        QProgressBar *progressBar = nullptr;
        // Save starts from it, and the share menu opens below it.
        QAbstractButton *exportButton = nullptr;
        // Where the panels and the alerts open; null before the screen has a view.
        std::function<QWidget *()> window;
        std::function<QString(const char *key)> text;
        std::function<void(const QString &title, const QString &message)> alert;
        // Where the save panel starts (the last export's folder, else `fallback`), and the
        // format it offers first among `extensions`.
        std::function<QString(const QString &fallback)> exportFolder;
        std::function<int(const QStringList &extensions)> exportFormatIndex;
        // The canvas's steps as they are now; none while nothing is painted (no mask, no
        // effect, as in the preview).
        std::function<std::optional<AKPaintStepList>()> maskSteps;
        // After a written export: the rate sheet, when one is wanted.
        std::function<void()> offerRating;
        // After a written export: the file may be the photo itself, whose size the
        // information bar shows.
        std::function<void()> fileWritten;
    };

    explicit ExportFlow(Screen screen, QObject *parent = nullptr);

    // --- export ---
    // The Export button: once a computing preview is done, the save panel.
    void exportTapped(QAbstractButton *sender);
    // Save writes this photo's last exported file again (the panel the first time); Save As
    // always opens the panel.
    void saveFromMenu(bool saveAs);
    // The panel's file, or Save's: refused before rendering when it cannot be written,
    // confirmed when it would replace a file, then rendered and written.
    // `decided` hears whether an export started.
    void exportToAcceptedPath(const QString &path, const SavePanel::Options &options,
                              const QString &earlierExport = {},
                              const std::function<void(bool started)> &decided = {});
    // Renders at full resolution into `path`, with the choices last made.
    void render(const QString &path);
    // The file this photo was last exported to, which Save writes again; empty before.
    QString lastSavedPathForPhoto() const;
    // The extensions the last save panel offered, in its order.
    QStringList formats() const { return m_formats; }
    SavePanel *savePanel() const { return m_savePanel; }
    // Whether the written file is about to open: decided when the export ends.
    bool opensWrittenFileSoon() const { return m_openWrittenFile.isActive(); }
    // A new photo: the written file no longer opens and the last message goes.
    void photoChanged();

    // --- share ---
    void shareTapped();

Q_SIGNALS:
    // A full-resolution rendering finished (written, or kept for sharing; false when it failed
    // or was cancelled).
    void exportCompleted(bool ok);
    // The save panel was answered: an export starts (accepted) or nothing happens.
    void savePanelFinished(bool accepted);
    // A picked share service got the photo (false: the alert says why not).
    void shareHandedOver(bool ok);

private:
    void openSavePanel(QPointer<QAbstractButton> sender);
    void startExport(const QString &path, const SavePanel::Options &options);
    ExportPipeline::Request request(const QString &outputPath) const;
    void stateChanged(ExportController::State state);
    void stageChanged(ExportPipeline::Stage stage);
    void finished(const ExportController::Result &result);
    // Why nothing was rendered: the memory it needs in the user's language, else the
    // rendering's own words.
    QString renderingReason(const ExportController::Result &result) const;
    // The written file in the desktop's viewer, else where it is.
    void openWrittenFile();
    // The file manager at the folder of the last written file.
    void showInFolder();

    void closeColorPanel();
    void showShareMenu(const QImage &image);
    void handOver(const ShareService &service, const QImage &image);
    void handOverInBackground(const ShareService &service, const QImage &image);

    Screen m_s;
    QStringList m_formats;
    QPointer<SavePanel> m_savePanel;
    QString m_fileType; // the accepted file's extension, the format it is written in
    QString m_path;
    bool m_sharing = false;
    // The written file opens a moment after the export; a new export or intake cancels it.
    QTimer m_openWrittenFile;
};
