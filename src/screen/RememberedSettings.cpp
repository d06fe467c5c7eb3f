/*
 * Reads and writes the choices kept between runs through short-lived QSettings objects, so nothing
 * is held here between calls. The typed readers share one pattern: an absent key gives an empty
 * result silently, while a value of the wrong kind or range is logged through ignored() and gives
 * the same empty result, so a caller needs a single fallback. color() rests on text(),
 * sliderValue() on number() and addRecentFile() on recentFiles(), so the checks of the one hold
 * for the other. checkFile() belongs before them, since it may move the settings file away.
 */
#include "screen/RememberedSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>
#include <cmath>

namespace RememberedSettings {

namespace {

void ignored(const char *key, const QVariant &value, const char *why)
{
    // Cut to 80 characters, so that a long damaged value does not fill the log.
    qWarning("Settings: %s holds \"%s\", %s; the default is used", key,
             qPrintable(value.toString().left(80)), why);
}

} // namespace

QStringList keys()
{
    // A key added to the header has to be listed here too, or forget() leaves it behind.
    // kSliderGroup is a group: removing it takes the keys below it along.
    QStringList all;
    for (const char *key :
         {kWindowGeometry, kSliderGroup, kVignetteColor, kHaloFree, kBlurNoteOff, kLastOpenFolder,
          kLastExportFolder, kExportFormat, kExportQuality, kLanguage, kOverlayOpacity,
          kOverlayShown, kOutlineShown, kRecentFiles, kFindFacesOnOpen, kOpenAfterSaving})
        all << QString::fromLatin1(key);
    return all;
}

void forget()
{
    QSettings settings;
    for (const QString &key : keys())
        settings.remove(key);
}

void checkFile()
{
    const QString path = QSettings().fileName();
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    // Read from a copy of its own: the settings keep one parsed form per file for the process
    // and tell a format error only to its first reader, which may have been another part.
    QTemporaryFile copy;
    // The flush puts the bytes on disk; the probe opens the copy by name and would miss what is
    // still buffered.
    if (!copy.open() || copy.write(file.readAll()) < 0 || !copy.flush())
        return;
    file.close();
    QSettings probe(copy.fileName(), QSettings::IniFormat);
    // The status tells of what has been read, and the file is read on first use.
    probe.allKeys();
    // Only a format error moves the file; with another status it stays where it is.
    if (probe.status() != QSettings::FormatError)
        return;
    const QString aside = path + QStringLiteral(".damaged");
    // QFile::rename() does not overwrite, so an earlier damaged copy has to go first; just the
    // latest is kept.
    QFile::remove(aside);
    const bool moved = QFile::rename(path, aside);
    qWarning("Settings: %s cannot be read; starting from the defaults%s", qPrintable(path),
             moved ? qPrintable(QStringLiteral(" (kept as %1)").arg(aside)) : "");
}

std::optional<double> number(const char *key, double minimum, double maximum)
{
    const QVariant value = QSettings().value(QString::fromLatin1(key));
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        ignored(key, value, "not a number");
        return std::nullopt;
    }
    // Both ends belong to the range: with 0 to 1, a stored 1 is taken and 1.01 refused.
    if (v < minimum || v > maximum) {
        ignored(key, value, "out of range");
        return std::nullopt;
    }
    return v;
}

std::optional<bool> flag(const char *key)
{
    const QVariant value = QSettings().value(QString::fromLatin1(key));
    if (!value.isValid())
        return std::nullopt;
    // An INI file gives its values back as text, so the words are compared; " TRUE" counts as
    // true, "yes" is logged and ignored.
    const QString t = value.toString().trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    ignored(key, value, "not true or false");
    return std::nullopt;
}

std::optional<QString> text(const char *key)
{
    const QVariant value = QSettings().value(QString::fromLatin1(key));
    if (!value.isValid())
        return std::nullopt;
    // Unquoted commas in an INI file make a value a string list, which the type test refuses.
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty()) {
        ignored(key, value, "not a text");
        return std::nullopt;
    }
    return value.toString();
}

std::optional<QColor> color(const char *key)
{
    const std::optional<QString> name = text(key);
    if (!name)
        return std::nullopt;
    const QColor c = QColor::fromString(*name);
    if (!c.isValid()) {
        ignored(key, *name, "not a colour");
        return std::nullopt;
    }
    return c;
}

QByteArray bytes(const char *key)
{
    const QVariant value = QSettings().value(QString::fromLatin1(key));
    if (!value.isValid())
        return {};
    // QSettings marks byte arrays in an INI file, so plain text typed there arrives as a string
    // and is refused.
    if (value.typeId() != QMetaType::QByteArray) {
        ignored(key, value, "not a saved window geometry");
        return {};
    }
    return value.toByteArray();
}

QStringList recentFiles()
{
    const QVariant value = QSettings().value(QString::fromLatin1(kRecentFiles));
    if (!value.isValid())
        return {};
    QStringList files;
    // A list of one path comes back from an INI file as a plain string; toStringList() makes it a
    // list of one again.
    const QStringList stored = value.toStringList();
    if (stored.isEmpty() && !value.toString().isEmpty()) {
        ignored(kRecentFiles, value, "not a list of files");
        return {};
    }
    for (const QString &file : stored) {
        // Only absolute paths: the list never resolves against the working folder.
        if (!QDir::isAbsolutePath(file) || files.contains(file))
            continue;
        files << file;
        if (files.size() == kRecentCount)
            break;
    }
    return files;
}

void setValue(const char *key, const QVariant &value)
{
    QSettings().setValue(QString::fromLatin1(key), value);
}

static QString sliderKey(const char *slider)
{
    return QString::fromLatin1(kSliderGroup) + QLatin1Char('/') + QString::fromLatin1(slider);
}

void setSliderValue(const char *slider, float value)
{
    QSettings().setValue(sliderKey(slider), double(value));
}

std::optional<double> sliderValue(const char *slider, double minimum, double maximum)
{
    // Held in a variable because number() gets a bare pointer, which must stay valid during the
    // call.
    const QByteArray key = sliderKey(slider).toLatin1();
    return number(key.constData(), minimum, maximum);
}

void addRecentFile(const QString &path)
{
    QStringList files = recentFiles();
    // Removing before prepending moves a known path up instead of doubling it: a, b, c with b
    // added becomes b, a, c.
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kRecentCount)
        files.removeLast();
    setValue(kRecentFiles, files);
}

void clearRecentFiles()
{
    QSettings().remove(QString::fromLatin1(kRecentFiles));
}

QString formatForExtension(const QString &extension)
{
    const QString e = extension.toLower();
    if (e == QLatin1String("jpg") || e == QLatin1String("jpeg"))
        return QStringLiteral("jpeg");
    if (e == QLatin1String("tif") || e == QLatin1String("tiff"))
        return QStringLiteral("tiff");
    if (e == QLatin1String("bmp") || e == QLatin1String("gif") || e == QLatin1String("png"))
        return e;
    return {};
}

} // namespace RememberedSettings
