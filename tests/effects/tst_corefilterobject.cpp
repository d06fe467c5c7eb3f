/*
 * Pins down how a filter record is created, written to JSON and read back. A new record carries
 * default values, while a decoded one starts with its optional fields absent, so a missing key and
 * a default stay two different states. Data leaves a record through encodeWithCoder as a JSON
 * object or through archivedData as bytes, and comes back through initWithCoder or
 * initWithArchivedData. The tests build their own records and share no state, so they can run in
 * any order.
 */
#include "effects/CoreFilterObject.h"

#include <QJsonDocument>
#include <QTest>

class TestCoreFilterObject : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void creationDefaults();
    void codingRoundTrip();
    void codesExactlyTheFifteenKeys();
    void decodingStartsFromAnEmptyRecord();
    void wrongTypesReadAsAbsent();
    void malformedBytesAreRefused();
};

void TestCoreFilterObject::creationDefaults()
{
    const CoreFilterObject record;
    // Wrapping the number in std::optional selects the plain == comparison instead of QCOMPARE's
    // fuzzy float overload, so the value must match exactly and must also be present.
    QCOMPARE(record.inFocusBrightness(), std::optional<float>(6500.0f));
    QCOMPARE(record.vignetteAmount(), std::optional<float>(1.0f));
    QCOMPARE(record.highlightsAmount(), std::optional<float>(1.0f));
    QCOMPARE(record.inFocusVividness(), std::optional<float>(1.0f));
    QCOMPARE(record.blurAmount(), std::optional<float>(0.0f));
    QCOMPARE(record.warmthAmount(), std::optional<float>(0.0f));
    // The title starts as an empty string that is present, unlike the date below, which starts
    // absent. The two differ once coded: a present field gets a key, an absent one does not.
    QCOMPARE(record.strPresetTitle(), std::optional<QString>(QString()));
    QVERIFY(record.strPresetTitle()->isEmpty());
    QVERIFY(!record.dateString().has_value());
    QCOMPARE(record.isFavouriteOn(), std::optional<bool>(false));
    QVERIFY(!record.colorVignette().has_value());
    QCOMPARE(record.motionBlurType(), 0);
    QCOMPARE(record.motionblurCenter(), QPointF(0, 0));
}

void TestCoreFilterObject::codingRoundTrip()
{
    CoreFilterObject record;
    record.setIsFavouriteOn(true);
    record.setDateString(QStringLiteral("Dec-18-2026 09:05:7 PM"));
    record.setStrPresetTitle(QStringLiteral("Soft ä"));
    record.setBlurAmount(37.5f);
    record.setVignetteAmount(0.1f); // not exact in binary: must still survive
    record.setContrastAmount(-0.3f);
    record.setHighlightsAmount(0.7f);
    record.setSaturationAmount(1.9f);
    record.setMotionBlurAmount(12.0f);
    // An absent field has to survive as well: it is left out when coding and must still be absent
    // in the copy.
    record.setMotionRadialTwist(std::nullopt);
    record.setMotionLinearAngle(3.14159f);
    record.setInFocusBrightness(7200.0f);
    record.setInFocusSharpness(0.4f);
    // Text with six fixed decimals would turn this into 0.000000, so the value shows that small
    // numbers keep their significant digits.
    record.setInFocusClarity(1e-7f);
    record.setInFocusVividness(1.25f);
    // Warmth, in-focus warmth, vignette colour and the motion blur type and centre get non-default
    // values here only so that the copy can prove they were not carried over.
    record.setWarmthAmount(4.0f);
    record.setInFocusWarmth(5.0f);
    record.setColorVignette(QColor(Qt::red));
    record.setMotionBlurType(2);
    record.setMotionblurCenter(QPointF(3, 4));

    const auto copy = CoreFilterObject::initWithArchivedData(record.archivedData());
    QVERIFY(copy);
    QCOMPARE(copy->isFavouriteOn(), record.isFavouriteOn());
    QCOMPARE(copy->dateString(), record.dateString());
    QCOMPARE(copy->strPresetTitle(), record.strPresetTitle());
    QCOMPARE(copy->blurAmount(), record.blurAmount());
    QCOMPARE(copy->vignetteAmount(), record.vignetteAmount());
    QCOMPARE(copy->contrastAmount(), record.contrastAmount());
    QCOMPARE(copy->highlightsAmount(), record.highlightsAmount());
    QCOMPARE(copy->saturationAmount(), record.saturationAmount());
    QCOMPARE(copy->motionBlurAmount(), record.motionBlurAmount());
    QVERIFY(!copy->motionRadialTwist().has_value());
    QCOMPARE(copy->motionLinearAngle(), record.motionLinearAngle());
    QCOMPARE(copy->inFocusBrightness(), record.inFocusBrightness());
    QCOMPARE(copy->inFocusSharpness(), record.inFocusSharpness());
    QCOMPARE(copy->inFocusClarity(), record.inFocusClarity());
    QCOMPARE(copy->inFocusVividness(), record.inFocusVividness());
    // Not part of the coded form.
    QVERIFY(!copy->warmthAmount().has_value());
    QVERIFY(!copy->inFocusWarmth().has_value());
    QVERIFY(!copy->colorVignette().has_value());
    // floatValue turns an absent value into 0, so the 4.0 set above reads as 0 after decoding.
    QCOMPARE(floatValue(copy->warmthAmount()), 0.0f);
    QCOMPARE(copy->motionBlurType(), 0);
    QCOMPARE(copy->motionblurCenter(), QPointF(0, 0));
}

void TestCoreFilterObject::codesExactlyTheFifteenKeys()
{
    CoreFilterObject record;
    // The date is the one coded field without a default. Left unset, it would be skipped and only
    // 14 keys would appear.
    record.setDateString(QStringLiteral("now"));
    QJsonObject coder;
    record.encodeWithCoder(coder);
    QStringList expected{"isFavouriteOn",     "dateString",        "strPresetTitle",
                         "blurAmount",        "vignetteAmount",    "contrastAmount",
                         "highlightsAmount",  "saturationAmount",  "motionBlurAmount",
                         "motionRadialTwist", "motionLinearAngle", "inFocusBrightness",
                         "inFocusSharpness",  "inFocusClarity",    "inFocusVividness"};
    // QJsonObject::keys() returns its keys in sorted order, so the list must be sorted before the
    // two can be equal.
    expected.sort();
    QCOMPARE(coder.keys(), expected);
    // The flag must be written as a JSON boolean, although decoding also accepts a number.
    QVERIFY(coder.value("isFavouriteOn").isBool());
    QCOMPARE(coder.value("inFocusBrightness").toDouble(), 6500.0);

    // Absent fields are left out rather than written as null.
    record.setBlurAmount(std::nullopt);
    record.setDateString(std::nullopt);
    // A fresh object, so that no key from the first encoding can be mistaken for one written now.
    QJsonObject sparse;
    record.encodeWithCoder(sparse);
    QVERIFY(!sparse.contains("blurAmount"));
    QVERIFY(!sparse.contains("dateString"));
    // 15 keys less the two cleared fields.
    QCOMPARE(sparse.size(), 13);
}

void TestCoreFilterObject::decodingStartsFromAnEmptyRecord()
{
    // An empty object is valid input, but the defaults are not filled in: brightness is absent and
    // reads as 0, not as the 6500 of a new record.
    const auto record = CoreFilterObject::initWithCoder(QJsonObject());
    QVERIFY(record);
    QVERIFY(!record->inFocusBrightness().has_value());
    QVERIFY(!record->vignetteAmount().has_value());
    QVERIFY(!record->strPresetTitle().has_value());
    QVERIFY(!record->isFavouriteOn().has_value());
    QCOMPARE(floatValue(record->inFocusBrightness()), 0.0f);
    QCOMPARE(record->motionBlurType(), 0);
}

void TestCoreFilterObject::wrongTypesReadAsAbsent()
{
    // The string "12" is not parsed into a number and 5 is not turned into text, so both fields
    // stay absent. The flag is the exception: the number 1 reads as true.
    const QJsonObject coder{{"blurAmount", "12"}, {"strPresetTitle", 5}, {"isFavouriteOn", 1}};
    const auto record = CoreFilterObject::initWithCoder(coder);
    QVERIFY(!record->blurAmount().has_value());
    QVERIFY(!record->strPresetTitle().has_value());
    QCOMPARE(record->isFavouriteOn(), std::optional<bool>(true));
}

void TestCoreFilterObject::malformedBytesAreRefused()
{
    // Refused are text cut off before its closing brace and valid JSON whose top level is an
    // array. An object without keys is accepted.
    QVERIFY(!CoreFilterObject::initWithArchivedData("{\"blurAmount\": 3"));
    QVERIFY(!CoreFilterObject::initWithArchivedData("[1, 2]"));
    QVERIFY(CoreFilterObject::initWithArchivedData("{}"));
}

QTEST_GUILESS_MAIN(TestCoreFilterObject)
#include "tst_corefilterobject.moc"
