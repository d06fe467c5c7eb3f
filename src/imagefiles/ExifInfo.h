/*
 * Keeps a photo's metadata as independent values, mostly optional texts, each with a getter and a
 * setter and with no checks between them. The static initialisers return a filled record by value,
 * and resetAllWithDict fills an existing one. Some texts are derived from numbers during that fill
 * only, so a setter changes just its own field: after setPixelWidth, imageSize and
 * imageSizeToDisplay still show the old width. Text and date getters return references into the
 * record, which are valid only while it lives.
 */
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

// A photo's metadata as a plain record, filled from the image-properties dictionary (see
// ImagePropertiesReader). Text fields are nothing until filled; a dictionary number lands in a
// text field as its decimal text ("2", "4.5"). A new record has every field nothing or zero.
class ExifInfo
{
public:
    using Text = std::optional<QString>;

    // The record of the file at `path`; an unreadable file gives an empty record.
    static ExifInfo initWithFile(const QString &path);
    // A nullopt dictionary gives the same record as a default-constructed one. An empty but
    // present dictionary does not: it sets imageSize to "(null) x (null)" and imageSizeToDisplay
    // to "0 x 0".
    static ExifInfo initWithDict(const std::optional<QVariantMap> &dict);
    // The properties dictionary of the file's first image, or nothing.
    static std::optional<QVariantMap> exifForFile(const QString &path);

    // Fills the fields the dictionary reaches; nothing changes for a missing dictionary.
    void resetAllWithDict(const std::optional<QVariantMap> &dict);
    // Empty texts, zero sizes, orientation and flash -1 (not called by the initialisers).
    void commmonInit();

    // Not filled by the reader: fileName, fileType, fileLabel, folderName, exposure,
    // cameraFirmware, fileCreated, fileModified, captureDate, fileSize, imgWidth, imgHeight.
    // exposureMode is only set by commmonInit.
    const Text &fileName() const { return m_fileName; }
    const Text &fileType() const { return m_fileType; }
    const Text &fileLabel() const { return m_fileLabel; }
    const Text &folderName() const { return m_folderName; }
    const Text &rating() const { return m_rating; }
    // The {IPTC} keywords joined with ",", for example "sea,boat". A comma inside a keyword cannot
    // be told from a separator, so splitting this text may not restore the original list.
    const Text &keywords() const { return m_keywords; }
    const Text &imageSize() const { return m_imageSize; } // "4000 x 3000", stored pixels
    const Text &imageDPI() const { return m_imageDPI; }   // "72.0 x 72.0"
    qint32 orientation() const { return m_orientation; }  // {TIFF} Orientation; 0 when absent
    const Text &editingSoftware() const { return m_editingSoftware; }
    const Text &exposure() const { return m_exposure; }
    const Text &folcalLength() const { return m_folcalLength; }     // "50 mm"
    const Text &exposureBias() const { return m_exposureBias; }     // "-0.33 EV"
    const Text &isoSpeedRating() const { return m_isoSpeedRating; } // "100,200"
    const Text &exposureMode() const { return m_exposureMode; }
    // This and the next four texts pass the {Exif} value on without translating codes into words,
    // so a stored number 2 reads "2". Wording for the user has to be chosen by the caller.
    const Text &exposureProgram() const { return m_exposureProgram; }
    const Text &meteringMode() const { return m_meteringMode; }
    const Text &lightSource() const { return m_lightSource; }
    const Text &sensingMethod() const { return m_sensingMethod; }
    const Text &sceneCaptureType() const { return m_sceneCaptureType; }
    const Text &cameraMaker() const { return m_cameraMaker; }
    const Text &cameraModel() const { return m_cameraModel; }
    // Comes from the {ExifAux} block, not from {Exif} or {TIFF}, so it can be missing while the
    // camera's maker and model are known.
    const Text &cameraLensModel() const { return m_cameraLensModel; }
    const Text &cameraFirmware() const { return m_cameraFirmware; }
    const Text &colorModel() const { return m_colorModel; } // "RGB", "Gray", "CMYK"
    const Text &colorSpace() const { return m_colorSpace; }
    const Text &profileName() const { return m_profileName; }
    // Dates are optional as well, so test for a value before using one.
    const std::optional<QDateTime> &fileCreated() const { return m_fileCreated; }
    const std::optional<QDateTime> &fileModified() const { return m_fileModified; }
    const std::optional<QDateTime> &captureDate() const { return m_captureDate; }
    quint64 fileSize() const { return m_fileSize; }
    const Text &digitalZoomRatio() const { return m_digitalZoomRatio; }
    // Becomes 0 or 1 when an {Exif} block is read and -1 through commmonInit. A 0 alone does not
    // show that the file mentioned the flash, since a new record and a block without the key also
    // give 0.
    qint8 flashFired() const { return m_flashFired; }
    double gpsAltitude() const { return m_gpsAltitude; }
    // The number as stored under {GPS}; gpsLatitudeRef is not applied to it, and the same holds
    // for the longitude and its reference. A 0 is also what a photo without a position gives, so
    // look at the reference texts before treating it as a coordinate.
    double gpsLatitude() const { return m_gpsLatitude; }
    double gpsLongitude() const { return m_gpsLongitude; }
    // Width and height of the stored pixels, before any turn. For a photo with orientation 6 they
    // are in the opposite order to imageSizeToDisplay.
    qint32 pixelWidth() const { return m_pixelWidth; }
    qint32 pixelHeight() const { return m_pixelHeight; }
    // Stays 0 unless the dictionary has both DPIWidth and DPIHeight, so check for 0 before
    // dividing by either resolution.
    double dpiWidth() const { return m_dpiWidth; }
    double dpiHeight() const { return m_dpiHeight; }
    const Text &gpsLatitudeRef() const { return m_gpsLatitudeRef; }
    const Text &gpsLongitudeRef() const { return m_gpsLongitudeRef; }
    float imgWidth() const { return m_imgWidth; }
    float imgHeight() const { return m_imgHeight; }
    const Text &imageSizeToDisplay() const { return m_imageSizeToDisplay; } // turned for 5..8
    const Text &userComment() const { return m_userComment; }

    void setFileName(const Text &v) { m_fileName = v; }
    void setFileType(const Text &v) { m_fileType = v; }
    void setFileLabel(const Text &v) { m_fileLabel = v; }
    void setFolderName(const Text &v) { m_folderName = v; }
    void setRating(const Text &v) { m_rating = v; }
    void setKeywords(const Text &v) { m_keywords = v; }
    void setImageSize(const Text &v) { m_imageSize = v; }
    void setImageDPI(const Text &v) { m_imageDPI = v; }
    // The side order of imageSizeToDisplay came from the dictionary's top-level Orientation, not
    // from this value, so changing it here does not turn that text.
    void setOrientation(qint32 v) { m_orientation = v; }
    void setEditingSoftware(const Text &v) { m_editingSoftware = v; }
    void setExposure(const Text &v) { m_exposure = v; }
    void setFolcalLength(const Text &v) { m_folcalLength = v; }
    void setExposureBias(const Text &v) { m_exposureBias = v; }
    void setIsoSpeedRating(const Text &v) { m_isoSpeedRating = v; }
    void setExposureMode(const Text &v) { m_exposureMode = v; }
    void setExposureProgram(const Text &v) { m_exposureProgram = v; }
    void setMeteringMode(const Text &v) { m_meteringMode = v; }
    void setLightSource(const Text &v) { m_lightSource = v; }
    void setSensingMethod(const Text &v) { m_sensingMethod = v; }
    void setSceneCaptureType(const Text &v) { m_sceneCaptureType = v; }
    void setCameraMaker(const Text &v) { m_cameraMaker = v; }
    void setCameraModel(const Text &v) { m_cameraModel = v; }
    void setCameraLensModel(const Text &v) { m_cameraLensModel = v; }
    void setCameraFirmware(const Text &v) { m_cameraFirmware = v; }
    void setColorModel(const Text &v) { m_colorModel = v; }
    void setColorSpace(const Text &v) { m_colorSpace = v; }
    void setProfileName(const Text &v) { m_profileName = v; }
    void setFileCreated(const std::optional<QDateTime> &v) { m_fileCreated = v; }
    void setFileModified(const std::optional<QDateTime> &v) { m_fileModified = v; }
    void setCaptureDate(const std::optional<QDateTime> &v) { m_captureDate = v; }
    void setFileSize(quint64 v) { m_fileSize = v; }
    void setDigitalZoomRatio(const Text &v) { m_digitalZoomRatio = v; }
    void setFlashFired(qint8 v) { m_flashFired = v; }
    void setGpsAltitude(double v) { m_gpsAltitude = v; }
    void setGpsLatitude(double v) { m_gpsLatitude = v; }
    void setGpsLongitude(double v) { m_gpsLongitude = v; }
    void setPixelWidth(qint32 v) { m_pixelWidth = v; }
    void setPixelHeight(qint32 v) { m_pixelHeight = v; }
    // Does not rebuild imageDPI: after setting 300 on both sides that text may still read "72.0 x
    // 72.0" until setImageDPI is called.
    void setDpiWidth(double v) { m_dpiWidth = v; }
    void setDpiHeight(double v) { m_dpiHeight = v; }
    void setGpsLatitudeRef(const Text &v) { m_gpsLatitudeRef = v; }
    void setGpsLongitudeRef(const Text &v) { m_gpsLongitudeRef = v; }
    void setImgWidth(float v) { m_imgWidth = v; }
    void setImgHeight(float v) { m_imgHeight = v; }
    void setImageSizeToDisplay(const Text &v) { m_imageSizeToDisplay = v; }
    void setUserComment(const Text &v) { m_userComment = v; }

private:
    // Optional members start as nothing by themselves. The plain numbers below need their explicit
    // 0, since a default-constructed record would otherwise hold indeterminate values.
    Text m_fileName, m_fileType, m_fileLabel, m_folderName;
    Text m_rating;
    Text m_keywords;
    Text m_imageSize;
    Text m_imageDPI;
    // Two values can stand for no orientation here: 0 in a new record or after a {TIFF} block
    // without the key, and -1 after commmonInit.
    qint32 m_orientation = 0;
    Text m_editingSoftware;
    Text m_exposure;
    Text m_folcalLength;
    Text m_exposureBias;
    Text m_isoSpeedRating;
    Text m_exposureMode;
    Text m_exposureProgram;
    Text m_meteringMode;
    Text m_lightSource;
    Text m_sensingMethod;
    Text m_sceneCaptureType;
    Text m_cameraMaker;
    Text m_cameraModel;
    Text m_cameraLensModel;
    Text m_cameraFirmware;
    Text m_colorModel;
    Text m_colorSpace;
    Text m_profileName;
    std::optional<QDateTime> m_fileCreated, m_fileModified, m_captureDate;
    quint64 m_fileSize = 0;
    Text m_digitalZoomRatio;
    // The type has to stay signed because commmonInit stores -1.
    qint8 m_flashFired = 0;
    double m_gpsAltitude = 0, m_gpsLatitude = 0, m_gpsLongitude = 0;
    qint32 m_pixelWidth = 0, m_pixelHeight = 0;
    double m_dpiWidth = 0, m_dpiHeight = 0;
    Text m_gpsLatitudeRef, m_gpsLongitudeRef;
    // Separate from m_pixelWidth and m_pixelHeight; filling from a dictionary changes only the
    // integer pair.
    float m_imgWidth = 0, m_imgHeight = 0;
    Text m_imageSizeToDisplay;
    Text m_userComment;
};
