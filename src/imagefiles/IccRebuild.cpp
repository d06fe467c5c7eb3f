#include "imagefiles/IccRebuild.h"

#include "imagefiles/EmbeddedImageScan.h"

#include <QColorSpace>
#include <QLoggingCategory>
#include <algorithm>
#include <lcms2.h>
#include <memory>

Q_LOGGING_CATEGORY(lcIcc, "brushveil.icc")

namespace IccRebuild {

namespace {

// The tags that decide what colour a pixel value means. Everything else is left behind.
constexpr cmsTagSignature kColourTags[] = {
    cmsSigMediaWhitePointTag, cmsSigMediaBlackPointTag, cmsSigChromaticAdaptationTag,
    cmsSigRedColorantTag,     cmsSigGreenColorantTag,   cmsSigBlueColorantTag,
    cmsSigRedTRCTag,          cmsSigGreenTRCTag,        cmsSigBlueTRCTag,
    cmsSigGrayTRCTag,         cmsSigChromaticityTag,    cmsSigAToB0Tag,
    cmsSigAToB1Tag,           cmsSigAToB2Tag,           cmsSigBToA0Tag,
    cmsSigBToA1Tag,           cmsSigBToA2Tag,
};

// The header's creation date, offset and length.
constexpr int kDateAt = 24;
constexpr int kDateBytes = 12;

// Set as the context's error handler, so LittleCMS messages land in the debug log. The code here
// learns of a failure from null or false results, not from this function.
void quietLog(cmsContext, cmsUInt32Number code, const char *text)
{
    qCDebug(lcIcc) << "LittleCMS" << code << text;
}

struct ContextDeleter
{
    void operator()(_cmsContext_struct *context) const { cmsDeleteContext(context); }
};
// A cmsHPROFILE is a plain void pointer, which unique_ptr can own only with a deleter of its own.
struct ProfileDeleter
{
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
struct MluDeleter
{
    void operator()(cmsMLU *mlu) const { cmsMLUfree(mlu); }
};
using Context = std::unique_ptr<_cmsContext_struct, ContextDeleter>;
using Profile = std::unique_ptr<void, ProfileDeleter>;

// A text tag's default-language text, printable characters only, cut to the bound.
QString shortText(cmsHPROFILE profile, cmsTagSignature tag)
{
    // The text belongs to the profile, which frees it on close, so it is not freed here.
    const auto *mlu = static_cast<const cmsMLU *>(cmsReadTag(profile, tag));
    if (!mlu)
        return {};
    // Without a buffer the call returns the bytes needed, terminator included. "sRGB" needs 5 wide
    // characters; the extra one below makes 6, so the zero-filled buffer still ends in a zero.
    const cmsUInt32Number bytes = cmsMLUgetWide(mlu, "en", "US", nullptr, 0);
    if (bytes == 0)
        return {};
    std::wstring wide(bytes / sizeof(wchar_t) + 1, L'\0');
    cmsMLUgetWide(mlu, "en", "US", wide.data(), cmsUInt32Number(wide.size() * sizeof(wchar_t)));
    // isPrint() judges one UTF-16 unit at a time and a surrogate is not printable, so characters
    // outside the basic plane drop out and the cut cannot split a pair. The last trim removes a
    // space the cut may leave at the end.
    QString text;
    for (const QChar c : QString::fromStdWString(wide.c_str()).simplified())
        if (c.isPrint())
            text += c;
    return text.left(kMaxTextCharacters).trimmed();
}

bool writeText(cmsContext context, cmsHPROFILE profile, cmsTagSignature tag, const QString &text)
{
    // An empty text writes no tag and counts as success, so false means that an allocation or the
    // write failed.
    if (text.isEmpty())
        return true;
    std::unique_ptr<cmsMLU, MluDeleter> mlu(cmsMLUalloc(context, 1));
    const std::wstring wide = text.toStdWString();
    return mlu && cmsMLUsetWide(mlu.get(), "en", "US", wide.c_str()) &&
           cmsWriteTag(profile, tag, mlu.get());
}

// The source's creation date when it is a real one, else zeros: the written profile then
// depends on its source alone, not on when it was made.
QByteArray creationDate(const QByteArray &source)
{
    QByteArray date(kDateBytes, '\0');
    if (source.size() < kDateAt + kDateBytes)
        return date;
    // The date is six big-endian 16-bit numbers: year, month, day, hour, minute, second. The bytes
    // 0x07 0xE6 make 7 * 256 + 230 = 2022.
    const auto field = [&source](int i) {
        return (int(quint8(source[kDateAt + 2 * i])) << 8) |
               int(quint8(source[kDateAt + 2 * i + 1]));
    };
    const bool valid = field(0) >= 1900 && field(0) <= 9999 && field(1) >= 1 && field(1) <= 12 &&
                       field(2) >= 1 && field(2) <= 31 && field(3) < 24 && field(4) < 60 &&
                       field(5) < 60;
    return valid ? source.mid(kDateAt, kDateBytes) : date;
}

// Opens the saved bytes again and builds a transform from them to Lab. That fails when the tags do
// not add up to a colour model, as in an RGB profile with neither tables nor primaries. No pixel
// is converted.
bool usable(cmsContext context, const QByteArray &profile, cmsColorSpaceSignature space)
{
    Profile opened(
        cmsOpenProfileFromMemTHR(context, profile.constData(), cmsUInt32Number(profile.size())));
    if (!opened)
        return false;
    Profile lab(cmsCreateLab4ProfileTHR(context, nullptr));
    const cmsUInt32Number format = space == cmsSigGrayData ? TYPE_GRAY_8 : TYPE_RGB_8;
    cmsHTRANSFORM transform = cmsCreateTransformTHR(context, opened.get(), format, lab.get(),
                                                    TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
    if (!transform)
        return false;
    cmsDeleteTransform(transform);
    return true;
}

// The source's version, but a version 2 profile with parametric tone curves becomes version 4,
// which keeps them parametric (version 2 has only tables for them).
double versionFor(cmsHPROFILE source)
{
    // A higher stated version is lowered to 4.4. A 2.1 profile with table curves stays 2.1; with
    // one parametric curve it becomes 4.3.
    const double version = std::min(cmsGetProfileVersion(source), 4.4);
    if (version >= 4.0)
        return version;
    for (const cmsTagSignature tag :
         {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag, cmsSigGrayTRCTag}) {
        const auto *curve = static_cast<const cmsToneCurve *>(
            cmsIsTag(source, tag) ? cmsReadTag(source, tag) : nullptr);
        if (curve && cmsGetToneCurveParametricType(curve) != 0)
            return 4.3;
    }
    return version;
}

} // namespace

Rebuilt rebuild(const QByteArray &source)
{
    Rebuilt result;
    if (source.isEmpty()) {
        result.failure = QStringLiteral("it is empty");
        return result;
    }
    // Declared before the profiles and so destroyed after them: a profile must be closed while its
    // context still exists.
    const Context context(cmsCreateContext(nullptr, nullptr));
    if (!context) {
        result.failure = QStringLiteral("not enough memory");
        return result;
    }
    cmsSetLogErrorHandlerTHR(context.get(), quietLog);
    const Profile from(cmsOpenProfileFromMemTHR(context.get(), source.constData(),
                                                cmsUInt32Number(source.size())));
    if (!from) {
        result.failure = QStringLiteral("it cannot be read");
        return result;
    }
    const cmsColorSpaceSignature space = cmsGetColorSpace(from.get());
    const cmsProfileClassSignature kind = cmsGetDeviceClass(from.get());
    if (space != cmsSigRgbData && space != cmsSigGrayData) {
        result.failure = QStringLiteral("not an RGB or grey profile");
        return result;
    }
    if (kind != cmsSigDisplayClass && kind != cmsSigInputClass && kind != cmsSigOutputClass &&
        kind != cmsSigColorSpaceClass) {
        result.failure = QStringLiteral("not a device or colour space profile");
        return result;
    }

    const Profile made(cmsCreateProfilePlaceholder(context.get()));
    if (!made) {
        result.failure = QStringLiteral("not enough memory");
        return result;
    }
    // The version goes in before any tag, because LittleCMS picks a tag's stored form, such as
    // table or parametric curve, from the version the profile has when the tag is written.
    cmsSetProfileVersion(made.get(), versionFor(from.get()));
    cmsSetDeviceClass(made.get(), kind);
    cmsSetColorSpace(made.get(), space);
    cmsSetPCS(made.get(), cmsGetPCS(from.get()));
    // The two low bits hold the four ICC intents, 0 to 3; the rest of the field is dropped.
    cmsSetHeaderRenderingIntent(made.get(), cmsGetHeaderRenderingIntent(from.get()) & 3);
    for (const cmsTagSignature tag : kColourTags) {
        if (!cmsIsTag(from.get(), tag))
            continue;
        void *value = cmsReadTag(from.get(), tag);
        // An absent tag is skipped, but a present one that cannot be copied ends the rebuild:
        // going on without it would change the colours silently.
        if (!value || !cmsWriteTag(made.get(), tag, value)) {
            result.failure = QStringLiteral("its colour tags cannot be read");
            return result;
        }
    }
    if (!writeText(context.get(), made.get(), cmsSigProfileDescriptionTag,
                   shortText(from.get(), cmsSigProfileDescriptionTag)) ||
        !writeText(context.get(), made.get(), cmsSigCopyrightTag,
                   shortText(from.get(), cmsSigCopyrightTag))) {
        result.failure = QStringLiteral("not enough memory");
        return result;
    }

    cmsUInt32Number size = 0;
    // The first call only measures. An ICC header takes 128 bytes, so passing this test also means
    // that the date bytes 24 to 35 exist.
    if (!cmsSaveProfileToMem(made.get(), nullptr, &size) || size < 128) {
        result.failure = QStringLiteral("its colour cannot be written again");
        return result;
    }
    QByteArray profile(qsizetype(size), Qt::Uninitialized);
    if (!cmsSaveProfileToMem(made.get(), profile.data(), &size)) {
        result.failure = QStringLiteral("its colour cannot be written again");
        return result;
    }
    profile.resize(qsizetype(size));
    // LittleCMS puts its own creation date in the header, so the date is replaced in the saved
    // bytes, at equal length so that nothing moves. Done before usable(), so that the bytes tested
    // are the bytes returned.
    profile.replace(kDateAt, kDateBytes, creationDate(source));
    if (!usable(context.get(), profile, space)) {
        result.failure = QStringLiteral("its colour cannot be written again");
        return result;
    }
    // Colour tables are kept as they are: one that holds a picture goes, on every road alike.
    if (EmbeddedImageScan::findImage(profile)) {
        result.failure = QStringLiteral("its colour tables hold a picture");
        return result;
    }
    // Set last: until here `profile` is empty, which is what makes the result false on the early
    // returns.
    result.profile = std::move(profile);
    return result;
}

QByteArray forColorSpace(const QColorSpace &colorSpace)
{
    // An invalid colour space gives an empty array without a log line, a failed rebuild gives one
    // with a warning; the caller sees the same value for both.
    if (!colorSpace.isValid())
        return {};
    const Rebuilt rebuilt = rebuild(colorSpace.iccProfile());
    if (!rebuilt)
        qCWarning(lcIcc).noquote() << "The colour profile was left out:" << rebuilt.failure;
    return rebuilt.profile;
}

} // namespace IccRebuild
