#pragma once

#include <QString>
#include <QStringList>
#include <exiv2/exiv2.hpp>
#include <string>

// How much a carried metadata value may hold. A value is either typed (a few numbers, a date,
// an enumeration, a version or reference of four bytes at most) and kept as it is, or free-form
// (texts, comments, undefined bytes, keywords, long number arrays, maker-note binary entries,
// XMP text) and kept only when it is short and the file's free-form total stays small: no
// encoding of a picture worth the name fits, whatever encoding it is. Bounds, not signatures.
namespace MetadataTransferBounds {

// 256 bytes: a caption, an owner, a lens name or a copyright line fits; the smallest JPEG of
// any picture, with its tables, does not, and raw pixels would be a 16 x 16 grey patch.
inline constexpr qsizetype kMaxValueBytes = 256;
// 1024 bytes of free-form values in one file: 32 x 32 grey pixels at most, spread over fields.
inline constexpr qsizetype kMaxFreeFormBytes = 1024;
// A typed value holds no more than this many numbers (PrimaryChromaticities and
// ReferenceBlackWhite hold six).
inline constexpr long kMaxTypedComponents = 8;
// An XMP property path longer than this is left out: names are room too.
inline constexpr size_t kMaxXmpNameBytes = 128;

// The free-form bytes a file may still take, and the entries that did not fit.
class Budget
{
public:
    // Whether the entry may be kept. A text padded with NULs or blanks is trimmed in place first.
    bool admit(Exiv2::Exifdatum &datum);
    bool admit(const Exiv2::Iptcdatum &datum);
    bool admit(const Exiv2::Xmpdatum &datum);

    qsizetype used() const { return m_used; }
    const QStringList &leftOut() const { return m_leftOut; }

private:
    bool take(bool typed, qsizetype bytes, const std::string &key);

    qsizetype m_used = 0;
    QStringList m_leftOut;
};

// Whether `text` is a date and time as EXIF, IPTC or XMP write one.
bool isDateText(const std::string &text);

} // namespace MetadataTransferBounds
