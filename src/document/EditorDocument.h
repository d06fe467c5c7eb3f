#pragma once

#include "document/ExportChoice.h"
#include "imagefiles/ImageProblem.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/JpegRowDecoder.h"
#include "paint/AKPaintStep.h"
#include "paint/StepHistory.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

class CoreFilterObject;
class PhotoFile;

// What the editor edits, one per screen: the photo and its one reading, the mask as the steps
// that painted it with their undo history, the settings record the preview and the export both
// use, and the exports made (the last picture, and per photo the file Save writes again). The
// widgets only show it: each part reads here instead of asking the controls again, and hears a
// change through the signals.
class EditorDocument : public QObject
{
    Q_OBJECT
public:
    explicit EditorDocument(QObject *parent = nullptr);
    ~EditorDocument() override;

    // --- photo ---
    // A photo read for editing: its record (which keeps the one reading for the export) and
    // its pixels upright, grey as RGB, as the export reads them but in sRGB, as the screen
    // shows them (an export converts so only into a format without a profile); no pixels when
    // refused, with the reason. A file that ended early still gives what it held, with the
    // shortfall.
    struct Reading
    {
        std::shared_ptr<PhotoFile> file;
        QImage image;
        ImageProblem problem;
        std::optional<ImageSource::Shortfall> shortfall;
        // Data the decoder found damaged or missing and made up.
        std::optional<JpegRowDecoder::Warnings> damage;
    };
    static Reading read(const QString &path);

    bool hasPhoto() const { return !m_photo.isNull(); }
    const QString &photoPath() const { return m_photoPath; }
    // Upright, at full resolution, in sRGB.
    const QImage &photo() const { return m_photo; }
    // The file's record, as read at intake; handed down to the export.
    const std::shared_ptr<PhotoFile> &photoFile() const { return m_photoFile; }
    // A new photo: it starts with an empty mask, and the last exported picture goes with the
    // old one. The old photo's mask, when anything was painted, is kept to be reused.
    void setPhoto(const QString &path, const QImage &reading, std::shared_ptr<PhotoFile> file);

    // --- mask ---
    // The canvas's steps as last kept (a stroke ended, a replay, a load).
    const std::shared_ptr<AKPaintStepList> &steps() const { return m_steps; }
    void keepSteps(std::shared_ptr<AKPaintStepList> steps);
    StepHistory &history() { return m_history; }
    const StepHistory &history() const { return m_history; }
    // The mask of the last photo painted on before this one, at that photo's size (RGB32, the
    // coverage in green); null when there is none.
    bool hasPreviousMask() const { return m_previousSteps != nullptr; }
    QImage previousMask() const;

    // --- settings ---
    // The record of the values the controls show; never null.
    const std::shared_ptr<const CoreFilterObject> &settings() const { return m_settings; }
    void setSettings(std::shared_ptr<const CoreFilterObject> settings);

    // --- exports ---
    // The picture the last export or share rendered; null after any change that it no longer
    // shows.
    const QImage &lastExport() const { return m_lastExport; }
    void setLastExport(const QImage &picture);
    // The choices of the export under way or last made, also used for the files a share hands
    // over.
    const ExportChoice &exportChoice() const { return m_choice; }
    void setExportChoice(const ExportChoice &choice) { m_choice = choice; }
    // The file this photo was last exported to with its choices, which Save writes again;
    // an empty path before.
    struct Target
    {
        QString path;
        ExportChoice choice;
    };
    Target rememberedTarget() const;
    // This photo's export was written to `path` with the current choices.
    void rememberTarget(const QString &path);

Q_SIGNALS:
    void photoChanged();
    void stepsKept();
    void settingsChanged();
    void exportsChanged();

private:
    QString m_photoPath;
    QImage m_photo;
    std::shared_ptr<PhotoFile> m_photoFile;
    std::shared_ptr<AKPaintStepList> m_steps;
    StepHistory m_history;
    std::shared_ptr<const AKPaintStepList> m_previousSteps;
    QSize m_previousSize;
    std::shared_ptr<const CoreFilterObject> m_settings;
    QImage m_lastExport;
    ExportChoice m_choice;
    // Per photo (its absolute path).
    QHash<QString, Target> m_targets;
};
