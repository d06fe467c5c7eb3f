/*
 * Builds ICC profiles in memory with LittleCMS and reads profile bytes back to compare them. A
 * maker fills a profile handle tag by tag and passes it to saved(), which turns it into bytes and
 * closes it, so the handle is dead after that call. The profiles with a table sample a callback at
 * every grid node, in the order the nodes are stored, and this lets chosen bytes land at chosen
 * places.
 */
#include "support/TestProfiles.h"

#include <QtEndian>
#include <algorithm>
#include <lcms2.h>

namespace TestProfiles {

namespace {

// Takes over the handle: it is closed here whether saving worked or not. The first save, with a
// null buffer, only asks for the size; the second fills the buffer. A null handle or a failed save
// gives an empty array.
QByteArray saved(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    QByteArray bytes;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    if (profile)
        cmsCloseProfile(profile);
    return bytes;
}

// Any change of version has to come before this, since LittleCMS chooses the text encoding by it.
// Writing the tag copies the text, so the MLU is freed here.
void describe(cmsHPROFILE profile, const QString &description)
{
    cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetWide(mlu, "en", "US", description.toStdWString().c_str());
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

// sRGB to Lab with a slight warm shift: enough to tell the table from the matrix.
int bentToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void *toLab)
{
    // With 32768 in all three channels, red becomes 33280 and blue 32256. Red at 65535 would reach
    // 66558 and wrap round in 16 bits, hence the cap; blue only shrinks.
    const cmsUInt16Number bent[3] = {cmsUInt16Number(std::min(65535, int(in[0]) + int(in[0]) / 64)),
                                     in[1], cmsUInt16Number(int(in[2]) - int(in[2]) / 64)};
    cmsDoTransform(static_cast<cmsHTRANSFORM>(toLab), bent, out, 1);
    return 1;
}

// The origin is the first node stored, so the table opens with the bytes FF D8 FF E0 00 10.
// Elsewhere, halving and adding 0x4000 keeps the values within 0x4000..0xBFFF: no high byte is FF
// or D8, so the pair FF D8 cannot turn up again in the table.
int markerFirst(const cmsUInt16Number in[], cmsUInt16Number out[], void *)
{
    const bool origin = in[0] == 0 && in[1] == 0 && in[2] == 0;
    out[0] = origin ? 0xFFD8 : cmsUInt16Number(in[0] / 2 + 0x4000);
    out[1] = origin ? 0xFFE0 : cmsUInt16Number(in[1] / 2 + 0x4000);
    out[2] = origin ? 0x0010 : cmsUInt16Number(in[2] / 2 + 0x4000);
    return 1;
}

struct Planted
{
    const QByteArray *bytes;
    qsizetype at = 0;
};

// Ignores the node's colour and takes the next six bytes as three big-endian values. A payload of
// 41 42 43 gives 0x4142, 0x4300 and 0 at the first node, then zeros.
int payloadValues(const cmsUInt16Number[], cmsUInt16Number out[], void *cargo)
{
    auto *planted = static_cast<Planted *>(cargo);
    for (int c = 0; c < 3; ++c, planted->at += 2) {
        const auto byte = [planted](qsizetype i) {
            return i < planted->bytes->size() ? int(quint8(planted->bytes->at(i))) : 0;
        };
        out[c] = cmsUInt16Number((byte(planted->at) << 8) | byte(planted->at + 1));
    }
    return 1;
}

} // namespace

QByteArray rgb(Gamut gamut, const QString &description)
{
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE p3 = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    const cmsCIExyYTRIPLE adobe = {{0.640, 0.330, 1.0}, {0.210, 0.710, 1.0}, {0.150, 0.060, 1.0}};
    cmsToneCurve *curve = nullptr;
    if (gamut == Gamut::DisplayP3) {
        const double srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    } else {
        curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
    }
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile =
        cmsCreateRGBProfile(&d65, gamut == Gamut::DisplayP3 ? &p3 : &adobe, curves);
    cmsFreeToneCurve(curve);
    describe(profile, description);
    return saved(profile);
}

// 33 nodes a side make 35937 nodes of three 16-bit values, 215622 bytes. The sRGB profile first
// feeds the transform that fills the table, then receives the table itself.
QByteArray withLargeTable()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab2Profile(nullptr);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_PERCEPTUAL, 0);
    cmsPipeline *pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage *table = cmsStageAllocCLut16bit(nullptr, 33, 3, 3, nullptr);
    cmsStageSampleCLut16bit(table, bentToLab, toLab, 0);
    // The pipeline owns the stage from here on, so freeing the pipeline frees the table too.
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, table);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);

    // Set before the tags are written: the version decides how LittleCMS encodes the table and the
    // description.
    cmsSetProfileVersion(srgb, 2.4);
    describe(srgb, QStringLiteral("Large table"));
    cmsSetPCS(srgb, cmsSigLabData);
    cmsWriteTag(srgb, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    return saved(srgb);
}

QByteArray printerWithMarkerInTable()
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.4);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigLabData);
    describe(profile, QStringLiteral("Studio printer"));
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline *pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage *table = cmsStageAllocCLut16bit(nullptr, 9, 3, 3, nullptr);
    cmsStageSampleCLut16bit(table, markerFirst, nullptr, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, table);
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    return saved(profile);
}

// 17 nodes a side give room for 4913 * 6 = 29478 bytes; a longer payload is cut off there.
QByteArray withTableHolding(const QByteArray &payload)
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(profile, 2.4);
    describe(profile, QStringLiteral("Table"));
    Planted planted{&payload};
    cmsPipeline *pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage *table = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
    cmsStageSampleCLut16bit(table, payloadValues, &planted, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, table);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    return saved(profile);
}

// The signature needs at least four bytes, as four are read from it: "abcd" becomes 0x61626364.
// Bytes that do not open as a profile give an empty array.
QByteArray withPrivateTag(const QByteArray &profile, const QByteArray &signature,
                          const QByteArray &payload)
{
    cmsHPROFILE opened =
        cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    if (!opened)
        return {};
    const auto tag = cmsTagSignature(qFromBigEndian<quint32>(signature.constData()));
    cmsWriteRawTag(opened, tag, payload.constData(), cmsUInt32Number(payload.size()));
    return saved(opened);
}

QList<QByteArray> tagSignatures(const QByteArray &profile)
{
    QList<QByteArray> signatures;
    if (profile.size() < 132)
        return signatures;
    const quint32 count = qFromBigEndian<quint32>(profile.constData() + 128);
    // Stops at the end of the data even if the count promises more: 150 bytes with a count of 3
    // give one signature, since the second entry would end at 156.
    for (quint32 i = 0; i < count && 132 + qsizetype(i + 1) * 12 <= profile.size(); ++i)
        signatures << profile.mid(132 + qsizetype(i) * 12, 4);
    return signatures;
}

double maxDeltaE2000(const QByteArray &a, const QByteArray &b)
{
    cmsHPROFILE first = cmsOpenProfileFromMem(a.constData(), cmsUInt32Number(a.size()));
    cmsHPROFILE second = cmsOpenProfileFromMem(b.constData(), cmsUInt32Number(b.size()));
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    double worst = -1;
    cmsHTRANSFORM one =
        first ? cmsCreateTransform(first, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0)
              : nullptr;
    cmsHTRANSFORM two =
        second ? cmsCreateTransform(second, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0)
               : nullptr;
    if (one && two) {
        worst = 0;
        // Steps of 15 reach both 0 and 255: 18 levels a channel, 5832 colours.
        for (int r = 0; r < 256; r += 15)
            for (int g = 0; g < 256; g += 15)
                for (int bl = 0; bl < 256; bl += 15) {
                    const cmsUInt8Number rgbValue[3] = {cmsUInt8Number(r), cmsUInt8Number(g),
                                                        cmsUInt8Number(bl)};
                    cmsCIELab x, y;
                    cmsDoTransform(one, rgbValue, &x, 1);
                    cmsDoTransform(two, rgbValue, &y, 1);
                    worst = std::max(worst, cmsCIE2000DeltaE(&x, &y, 1, 1, 1));
                }
    }
    for (cmsHTRANSFORM t : {one, two})
        if (t)
            cmsDeleteTransform(t);
    for (cmsHPROFILE p : {first, second, lab})
        if (p)
            cmsCloseProfile(p);
    return worst;
}

} // namespace TestProfiles
