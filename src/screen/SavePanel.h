#pragma once

#include "document/ExportChoice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QPointer>
#include <QStringList>
#include <functional>

class FlatSlider;

// Formats offered in the save panel, the i-th title naming the i-th extension.
struct ExportFormats
{
    QStringList extensions;
    QStringList titles;

    // The five formats with the source photo's first (its extension compared as written).
    static ExportFormats forSourceExtension(const QString &extension);
};

// The save panel of an export: a window-modal file dialog (not the desktop's own, so that the
// export options can sit under it) with the format pop-up in the offered order, the JPEG
// quality, how much of the photo's metadata goes along, and whether the written file opens
// afterwards. It confirms nothing itself: the screen decides about the accepted file, which may
// replace the photo being edited.
class SavePanel : public QFileDialog
{
    Q_OBJECT
public:
    using TextForKey = std::function<QString(const char *key)>;
    using Options = ExportChoice;

    // Opens in `folder` (the photo's own when empty) with the photo's name, without the
    // extension, in the name field.
    SavePanel(QWidget *window, ExportFormats formats, const QString &photoPath,
              const QString &folder, Options options, const TextForKey &text);

    // Follows the pop-up: the quality group for JPEG only, the metadata choice where the format
    // carries metadata, and the chosen extension as the one allowed type.
    void selectFormat();
    QString selectedExtension() const;
    // The file the user accepted. A name whose extension names none of the five formats gets
    // the chosen format's extension, so that the name tells what the file holds.
    QString acceptedPath() const;
    Options options() const { return m_options; }
    // Whether the written file opens in the desktop's viewer after an export: the user's
    // remembered choice, off until they turn it on here. Save without the panel follows it too.
    static bool opensWrittenFile();
    // An accepted panel remembers the choice; a cancelled one leaves it.
    void done(int result) override;

    QComboBox *formatPopup() const { return m_formatPopup; }
    QWidget *qualityGroup() const { return m_qualityGroup; }
    QComboBox *privacyPopup() const { return m_privacyPopup; }
    QCheckBox *keepPeopleBox() const { return m_keepPeople; }
    QCheckBox *openAfterSavingBox() const { return m_openAfterSaving; }

private:
    ExportFormats m_formats;
    Options m_options;
    QPointer<QComboBox> m_formatPopup, m_privacyPopup;
    QPointer<QCheckBox> m_keepPeople, m_openAfterSaving;
    QPointer<QWidget> m_qualityGroup;
};
