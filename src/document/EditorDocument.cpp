#include "document/EditorDocument.h"

#include "effects/CoreFilterObject.h"
#include "effects/SliderTable.h"
#include "imagefiles/ColourTransform.h"
#include "imagefiles/FileUtils.h"
#include "imagefiles/PhotoFile.h"
#include "paint/StrokeRaster.h"

#include <QFileInfo>

EditorDocument::EditorDocument(QObject *parent)
    : QObject(parent), m_steps(std::make_shared<AKPaintStepList>()),
      m_settings(SliderTable::recordAtStart())
{
}

EditorDocument::~EditorDocument() = default;

EditorDocument::Reading EditorDocument::read(const QString &path)
{
    Reading reading;
    // One reading of the file serves the record, the memory budget and the pixels.
    reading.file = PhotoFile::initWithFileUrl(path, &reading.problem);
    const std::shared_ptr<const ImageSource> source = reading.file->source();
    if (!source || reading.file->width() <= 0 || reading.file->height() <= 0)
        return reading;
    const ImageLimits::Check check = source->admitForEditing();
    if (!check.accepted) {
        reading.problem = check.problem;
        return reading;
    }
    ImageSource::Decoded decoded = FileUtils::sharedUtils().readFullResolution(*source);
    if (decoded.image.isNull()) {
        reading.problem = decoded.problem;
        return reading;
    }
    // The screen shows sRGB, so a photo of another profile is shown converted: as an export
    // without a profile writes it, and as a viewer shows one that keeps the profile. Should the
    // conversion fail, the export without a profile says so; the photo is shown as stored.
    QString unconverted;
    ColourTransform::convertToSrgb(decoded.image, source->metadata().iccProfile(), &unconverted);
    reading.image = std::move(decoded.image);
    reading.shortfall = decoded.shortfall;
    reading.damage = decoded.damage;
    return reading;
}

void EditorDocument::setPhoto(const QString &path, const QImage &reading,
                              std::shared_ptr<PhotoFile> file)
{
    // A copy: the canvas goes on appending to the list it was handed.
    if (!m_steps->isEmpty() && !m_photo.isNull()) {
        m_previousSteps = std::make_shared<const AKPaintStepList>(*m_steps);
        m_previousSize = m_photo.size();
    }
    m_steps = std::make_shared<AKPaintStepList>();
    m_photoPath = path;
    m_photo = reading;
    m_photoFile = std::move(file);
    m_lastExport = QImage();
    Q_EMIT photoChanged();
    Q_EMIT exportsChanged();
}

void EditorDocument::keepSteps(std::shared_ptr<AKPaintStepList> steps)
{
    m_steps = steps ? std::move(steps) : std::make_shared<AKPaintStepList>();
    Q_EMIT stepsKept();
}

QImage EditorDocument::previousMask() const
{
    if (!m_previousSteps)
        return {};
    return StrokeRaster::render(*m_previousSteps, m_previousSize);
}

void EditorDocument::setSettings(std::shared_ptr<const CoreFilterObject> settings)
{
    m_settings = settings ? std::move(settings) : SliderTable::recordAtStart();
    Q_EMIT settingsChanged();
}

void EditorDocument::setLastExport(const QImage &picture)
{
    if (picture.isNull() && m_lastExport.isNull())
        return;
    m_lastExport = picture;
    Q_EMIT exportsChanged();
}

EditorDocument::Target EditorDocument::rememberedTarget() const
{
    if (m_photoPath.isEmpty())
        return {};
    return m_targets.value(QFileInfo(m_photoPath).absoluteFilePath());
}

void EditorDocument::rememberTarget(const QString &path)
{
    m_targets.insert(QFileInfo(m_photoPath).absoluteFilePath(), {path, m_choice});
    Q_EMIT exportsChanged();
}
