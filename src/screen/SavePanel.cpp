/*
 * Extends Qt's own file dialog with rows of export options and keeps most of the user's choices in
 * m_options as the controls change. The format pop-up steers the rest: selectFormat() runs once at
 * the end of construction and again on each change, looks up the extension at the pop-up's index,
 * and adapts the quality group, the metadata controls, the default suffix and the name filter. On
 * acceptance done() stores the choice to open the written file, and acceptedPath() gives the final
 * name. The panel deletes itself on closing, so its results must be read while it still exists.
 */
#include "screen/SavePanel.h"

#include "controls/FlatSlider.h"
#include "imagefiles/ImageFileFormat.h"
#include "screen/RememberedSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

// Moves the source's format to the front and keeps the order of the others: "png" gives png, jpeg,
// tiff, bmp, gif. For "jpg" nothing moves, as JPEG is already first, but its extension becomes
// "jpg" so that the export keeps the source's spelling. An extension that matches no branch leaves
// the default order.
ExportFormats ExportFormats::forSourceExtension(const QString &extension)
{
    QStringList ext = {"jpeg", "tiff", "bmp", "gif", "png"};
    QStringList titles = {"JPEG (*.jpg)", "Tiff (*.tiff)", "BMP (*.bmp)", "GIF (*.gif)",
                          "PNG (*.png)"};
    // Both lists move together, because the pop-up's index into the titles is also used for the
    // extensions.
    auto front = [&](int index) {
        ext.move(index, 0);
        titles.move(index, 0);
    };
    if (extension == "png" || extension == "PNG")
        front(4);
    else if (extension == "jpg" || extension == "JPG")
        ext[0] = QStringLiteral("jpg");
    else if (extension == "bmp" || extension == "BMP")
        front(2);
    else if (extension == "tiff" || extension == "TIFF")
        front(1);
    else if (extension == "gif" || extension == "GIF")
        front(3);
    return {ext, titles};
}

namespace {

QLabel *namedLabel(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A label's text as the name of the control beside it: read aloud without its colon.
QString spokenName(QString label)
{
    // The ampersand marks a label's shortcut letter and is not part of the name. With the loop
    // below, "&Quality: " becomes "Quality".
    label.remove(QLatin1Char('&'));
    // The emptiness test comes first because back() must not be called on an empty string. 0xFF1A
    // is the full-width colon used in East Asian texts.
    while (!label.isEmpty() && (label.back().isSpace() || label.back() == QLatin1Char(':') ||
                                label.back() == QChar(0xFF1A)))
        label.chop(1);
    return label;
}

// A label that names `control` for assistive tools: on this desktop a pop-up reads out the item
// it shows as its name, and is told apart by the label it is labelled by.
QLabel *labelFor(QWidget *control, const QString &text, const char *name, QWidget *parent)
{
    QLabel *label = namedLabel(text, name, parent);
    label->setBuddy(control);
    control->setAccessibleName(spokenName(text));
    return label;
}

} // namespace

SavePanel::SavePanel(QWidget *window, ExportFormats formats, const QString &photoPath,
                     const QString &folder, Options options, const TextForKey &text)
    : QFileDialog(window, text("SAVE_IMAGE")), m_formats(std::move(formats)), m_options(options)
{
    setObjectName(QStringLiteral("savePanel"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Set before the other properties: the child widgets and the grid layout that the end of this
    // constructor looks up exist only in Qt's own dialog.
    setOption(QFileDialog::DontUseNativeDialog);
    // The screen asks before replacing, naming the photo when it is the one being edited.
    setOption(QFileDialog::DontConfirmOverwrite);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setWindowModality(Qt::WindowModal);
    setDirectory(folder.isEmpty() ? QFileInfo(photoPath).absolutePath() : folder);
    // Just the last extension is dropped, so "trip.day2.jpg" is offered as "trip.day2".
    selectFile(QFileInfo(photoPath).completeBaseName());

    auto *optionsView = new QWidget(this);
    optionsView->setObjectName(QStringLiteral("viewExportOptions"));
    auto *rows = new QVBoxLayout(optionsView);
    rows->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    m_formatPopup = new QComboBox(optionsView);
    m_formatPopup->setObjectName(QStringLiteral("btnPopupFileFormat"));
    m_formatPopup->addItems(m_formats.titles);

    m_qualityGroup = new QWidget(optionsView);
    m_qualityGroup->setObjectName(QStringLiteral("viewExportQuality"));
    auto *qualityRow = new QHBoxLayout(m_qualityGroup);
    qualityRow->setContentsMargins(12, 0, 0, 0);
    auto *slider = new FlatSlider(m_qualityGroup);
    slider->setObjectName(QStringLiteral("sliderExportQuality"));
    slider->setRange(0.0f, 1.0f);
    slider->setValue(m_options.quality);
    slider->setMinimumWidth(160);
    slider->setAccessibleDescription(text("LOW") + QStringLiteral(" – ") + text("HIGH"));
    connect(slider, &FlatSlider::sliderMoved, this, [this](float v) { m_options.quality = v; });
    qualityRow->addWidget(labelFor(slider, text("QUALITY"), "lblQuality", m_qualityGroup));
    qualityRow->addWidget(namedLabel(text("LOW"), "lblLow", m_qualityGroup));
    qualityRow->addWidget(slider);
    qualityRow->addWidget(namedLabel(text("HIGH"), "lblhigh", m_qualityGroup));
    row->addWidget(labelFor(m_formatPopup, text("FORMAT"), "lblFormat", optionsView));
    row->addWidget(m_formatPopup);
    row->addWidget(m_qualityGroup);
    row->addStretch();
    rows->addLayout(row);

    // What of the photo's metadata the file carries; the colour profile and the orientation
    // always stay, since they say how to show the pixels.
    auto *privacyRow = new QHBoxLayout;
    m_privacyPopup = new QComboBox(optionsView);
    m_privacyPopup->setObjectName(QStringLiteral("btnPopupMetadata"));
    m_privacyPopup->addItem(text("PRIVACY_KEEP_ALL"), int(MetadataPrivacy::KeepAll));
    m_privacyPopup->addItem(text("PRIVACY_REMOVE_LOCATION"), int(MetadataPrivacy::RemoveLocation));
    m_privacyPopup->addItem(text("PRIVACY_KEEP_ORIENTATION"),
                            int(MetadataPrivacy::KeepOrientationAndProfile));
    // Chosen before the signal is connected, so that showing the given option does not write to
    // m_options. findData() gives -1 for a value not in the list, which leaves the pop-up without
    // a selection and m_options as passed in.
    m_privacyPopup->setCurrentIndex(m_privacyPopup->findData(int(m_options.privacy)));
    connect(m_privacyPopup, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The value comes from the item's data, not from its index, so the items can be reordered
        // freely.
        m_options.privacy = MetadataPrivacy(m_privacyPopup->itemData(index).toInt());
    });
    privacyRow->addWidget(labelFor(m_privacyPopup, text("METADATA"), "lblMetadata", optionsView));
    privacyRow->addWidget(m_privacyPopup);
    // Where regions are painted the people's names and face regions go, unless kept here.
    m_keepPeople = new QCheckBox(text("PRIVACY_KEEP_PEOPLE"), optionsView);
    m_keepPeople->setObjectName(QStringLiteral("chkKeepPeople"));
    m_keepPeople->setAccessibleName(m_keepPeople->text());
    m_keepPeople->setChecked(m_options.keepPeople);
    connect(m_keepPeople, &QCheckBox::toggled, this,
            [this](bool keep) { m_options.keepPeople = keep; });
    privacyRow->addWidget(m_keepPeople);
    privacyRow->addStretch();
    rows->addLayout(privacyRow);

    m_openAfterSaving = new QCheckBox(text("OPEN_AFTER_SAVING"), optionsView);
    m_openAfterSaving->setObjectName(QStringLiteral("chkOpenAfterSaving"));
    m_openAfterSaving->setAccessibleName(m_openAfterSaving->text());
    // This choice is not part of m_options: it starts from the remembered setting and is written
    // back in done().
    m_openAfterSaving->setChecked(opensWrittenFile());
    rows->addWidget(m_openAfterSaving);

    // The file dialog's own pop-ups (the folder, the file type) are labelled by the labels
    // beside them.
    for (const auto &[popup, label] :
         {std::pair{"lookInCombo", "lookInLabel"}, std::pair{"fileTypeCombo", "fileTypeLabel"}})
        if (auto *beside = findChild<QLabel *>(QString::fromLatin1(label)))
            beside->setBuddy(findChild<QComboBox *>(QString::fromLatin1(popup)));

    // rowCount() is the first row after the dialog's own, and the options span the full width
    // there.
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
        grid->addWidget(optionsView, grid->rowCount(), 0, 1, grid->columnCount());
    // Connected after the pop-up was filled, so the first format has to be applied by the direct
    // call below. That call uses the quality group, the metadata pop-up and the people box, which
    // must all exist by now.
    connect(m_formatPopup, &QComboBox::currentIndexChanged, this, [this](int) { selectFormat(); });
    selectFormat();
}

bool SavePanel::opensWrittenFile()
{
    // A missing or unreadable setting counts as off.
    return RememberedSettings::flag(RememberedSettings::kOpenAfterSaving).value_or(false);
}

void SavePanel::done(int result)
{
    // Stored before the base class ends the dialog, so that a slot run by its accepted or finished
    // signal already gets the new choice from opensWrittenFile().
    if (result == QDialog::Accepted && m_openAfterSaving)
        RememberedSettings::setValue(RememberedSettings::kOpenAfterSaving,
                                     m_openAfterSaving->isChecked());
    QFileDialog::done(result);
}

QString SavePanel::selectedExtension() const
{
    // value() gives an empty string when the pop-up has no selection (index -1), where operator[]
    // would be out of bounds.
    return m_formats.extensions.value(m_formatPopup->currentIndex());
}

void SavePanel::selectFormat()
{
    const QString ext = selectedExtension();
    const ImageFileFormat format =
        ImageFileFormats::formatForExtension(ext).value_or(ImageFileFormat::JPEG);
    m_qualityGroup->setVisible(format == ImageFileFormat::JPEG);
    // The metadata controls are disabled and not reset, so the choice is still there when the user
    // returns to a format that carries metadata.
    m_privacyPopup->setEnabled(ImageFileFormats::carriesMetadata(format));
    m_keepPeople->setEnabled(ImageFileFormats::carriesMetadata(format));
    setDefaultSuffix(ext);
    // Every spelling of the format's extension is listed as the same type.
    QStringList patterns = {QStringLiteral("*.") + ext};
    if (format == ImageFileFormat::JPEG)
        patterns = {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")};
    else if (format == ImageFileFormat::TIFF)
        patterns = {QStringLiteral("*.tiff"), QStringLiteral("*.tif")};
    // The title's first word is joined with the patterns: "JPEG (*.jpg)" becomes the filter "JPEG
    // (*.jpg *.jpeg)".
    setNameFilter(m_formatPopup->currentText().section(QLatin1Char(' '), 0, 0) +
                  QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
}

QString SavePanel::acceptedPath() const
{
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return {};
    QString path = files.first();
    // The dialog adds its default suffix just to names without one, so "trip.2" arrives unchanged;
    // with PNG chosen it becomes "trip.2.png" here. A name with a known image extension is kept,
    // even if the pop-up shows another format.
    if (!ImageFileFormats::formatForPath(path))
        path += QLatin1Char('.') + selectedExtension();
    return path;
}
