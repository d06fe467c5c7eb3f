#pragma once

// The few places where the exiv2 0.27 and 0.28 interfaces differ, behind one set of names, so
// the metadata code builds against either. Only files that already see exiv2 include this.
#include <cstddef>
#include <cstdint>
#include <exiv2/exiv2.hpp>

namespace Exiv2Compat {

#if EXIV2_TEST_VERSION(0, 28, 0)
using ImagePtr = Exiv2::Image::UniquePtr;
using IoPtr = Exiv2::BasicIo::UniquePtr;
using Error = Exiv2::Error;
using Size = size_t;
#else
using ImagePtr = Exiv2::Image::AutoPtr;
using IoPtr = Exiv2::BasicIo::AutoPtr;
using Error = Exiv2::AnyError;
using Size = long;
#endif

// An image over bytes that stay owned by the caller and are only read.
inline ImagePtr openMemory(const void *data, size_t size)
{
    return Exiv2::ImageFactory::open(static_cast<const Exiv2::byte *>(data), Size(size));
}

inline int64_t toInteger(const Exiv2::Value &value, size_t index = 0)
{
#if EXIV2_TEST_VERSION(0, 28, 0)
    return value.toInt64(index);
#else
    return value.toLong(long(index));
#endif
}

inline int64_t toInteger(const Exiv2::Metadatum &datum, size_t index = 0)
{
#if EXIV2_TEST_VERSION(0, 28, 0)
    return datum.toInt64(index);
#else
    return datum.toLong(long(index));
#endif
}

inline const Exiv2::byte *bufferData(const Exiv2::DataBuf &buffer)
{
#if EXIV2_TEST_VERSION(0, 28, 0)
    return buffer.empty() ? nullptr : buffer.c_data();
#else
    return buffer.pData_;
#endif
}

inline size_t bufferSize(const Exiv2::DataBuf &buffer)
{
#if EXIV2_TEST_VERSION(0, 28, 0)
    return buffer.size();
#else
    return buffer.size_ > 0 ? size_t(buffer.size_) : 0;
#endif
}

// The image's ICC profile bytes; null and 0 when it has none.
inline const Exiv2::DataBuf *iccProfile(Exiv2::Image &image)
{
    if (!image.iccProfileDefined())
        return nullptr;
#if EXIV2_TEST_VERSION(0, 28, 0)
    return &image.iccProfile();
#else
    return image.iccProfile();
#endif
}

inline void setIccProfile(Exiv2::Image &image, const void *data, size_t size)
{
    Exiv2::DataBuf buffer(static_cast<const Exiv2::byte *>(data), Size(size));
#if EXIV2_TEST_VERSION(0, 28, 0)
    image.setIccProfile(std::move(buffer), true);
#else
    image.setIccProfile(buffer, true);
#endif
}

// With the resolution entries a thumbnail's directory needs: 72 dots an inch.
inline void setJpegThumbnail(Exiv2::ExifData &exif, const void *data, size_t size)
{
    Exiv2::ExifThumb thumb(exif);
    thumb.setJpegThumbnail(static_cast<const Exiv2::byte *>(data), Size(size),
                           Exiv2::URational(72, 1), Exiv2::URational(72, 1), 2);
}

} // namespace Exiv2Compat
