#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <optional>

// The few facts of a file's header that neither Qt's readers nor exiv2 report: the number of
// colour components of a JPEG and the resolution stated by a JFIF or PNG header. Reads only the
// header's segments, with bounded loops, so a crafted file cannot make it run away.
class ImageHeader
{
public:
    // `format` is the content format Qt detected ("jpeg", "png", ...).
    static ImageHeader read(const QString &path, const QByteArray &format);

    // 1 grey, 3 colour, 4 CMYK; 0 when not a JPEG or not found.
    int jpegComponents() const { return m_jpegComponents; }
    // Dots per inch, horizontally and vertically, when the header states an absolute resolution.
    std::optional<QPointF> dpi() const { return m_dpi; }

    // The description tag of an ICC profile (v2 "desc" or v4 "mluc"); empty when there is none.
    static QString iccDescription(const QByteArray &profile);

private:
    int m_jpegComponents = 0;
    std::optional<QPointF> m_dpi;
};
