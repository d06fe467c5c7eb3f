#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

// The user's choices kept between runs, in the application's settings (QSettings with the
// application's organisation and name: on Linux ~/.config/BrushVeil/BrushVeil.conf, beside the
// launch count and the prompts' keys). Every value is checked when it is read: a missing one
// gives nothing (the caller's default); one of the wrong kind or out of its range gives nothing
// too, with a log line. A file the settings cannot read at all is moved aside at start-up.
namespace RememberedSettings {

// Keys, as stored.
inline constexpr const char *kWindowGeometry = "windowGeometry"; // QWidget::saveGeometry
inline constexpr const char *kSliderGroup = "sliders"; // "sliders/<slider outlet>" = its value
inline constexpr const char *kVignetteColor = "vignetteColor"; // "#rrggbb"
inline constexpr const char *kHaloFree = "haloFree";
inline constexpr const char *kBlurNoteOff = "blurNoteOff"; // the blur's note turned off for good
inline constexpr const char *kLastOpenFolder = "lastOpenFolder";
inline constexpr const char *kLastExportFolder = "lastExportFolder";
inline constexpr const char *kExportFormat = "exportFormat";     // jpeg, tiff, bmp, gif or png
inline constexpr const char *kExportQuality = "exportQuality";   // 0 to 1
inline constexpr const char *kLanguage = "language";             // the language menu's tag
inline constexpr const char *kOverlayOpacity = "overlayOpacity"; // 0.1 to 1
inline constexpr const char *kOverlayShown = "overlayShown";
inline constexpr const char *kOutlineShown = "outlineShown";
inline constexpr const char *kFindFacesOnOpen = "findFacesOnOpen"; // Find Faces on every new photo
inline constexpr const char *kRecentFiles = "recentFiles";         // newest first, at most ten
inline constexpr const char *kOpenAfterSaving = "openAfterSaving"; // the export opens its file

inline constexpr int kRecentCount = 10;

// Every key (and group) this file keeps; the engagement keys are not among them.
QStringList keys();
// Forgets them all (tests start each editor of a process from a first run).
void forget();

// Run before anything reads the settings: a file that exists but cannot be read as settings is
// renamed to "<name>.damaged" with a log line, so the run starts from the defaults and the next
// write does not mix with it.
void checkFile();

std::optional<double> number(const char *key, double minimum, double maximum);
std::optional<bool> flag(const char *key);
// A non-empty text.
std::optional<QString> text(const char *key);
std::optional<QColor> color(const char *key);
QByteArray bytes(const char *key);
// The recent photos, newest first, without duplicates, at most kRecentCount.
QStringList recentFiles();

void setValue(const char *key, const QVariant &value);
void setSliderValue(const char *slider, float value);
std::optional<double> sliderValue(const char *slider, double minimum, double maximum);
// `path` goes first; the list keeps kRecentCount entries.
void addRecentFile(const QString &path);
void clearRecentFiles();

// The export format's name for a file extension ("jpg" and "jpeg" are "jpeg", "tif" "tiff");
// empty for one the export does not write.
QString formatForExtension(const QString &extension);

} // namespace RememberedSettings
