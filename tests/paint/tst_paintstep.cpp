/*
 * Checks a single paint step and the session that collects such steps. A step is built from its
 * fields, turned into a flat variant list and built again from that list. The data-driven tests
 * feed this path extreme values, then lists and point texts that have to be refused. The session
 * tests look at ownership: callers hold the same shared list as the session, so the tests separate
 * changes made inside that list from a swap to another one. They end with the session's array
 * form, which is accepted as a whole or refused as a whole.
 */
#include "paint/AKPaintSession.h"
#include "paint/AKPaintStep.h"

#include <QTest>

class TestPaintStep : public QObject
{
    Q_OBJECT

private:
    // The defaults form a complete, valid step, so a test passes only what it cares about. The
    // eraser is off by default, which lets a test recognise a flag that was really read as true.
    static std::shared_ptr<AKPaintStep> makeStep(QPointF start = {0.25, 0.5},
                                                 QPointF end = {0.75, 0.125}, bool eraser = false)
    {
        return AKPaintStep::initWithColor(QColor::fromRgbF(0, 1, 0, 1), start, end, 66.0f, 0.5f,
                                          eraser, 0.5f, 6.6f);
    }

private Q_SLOTS:
    void constructorSetsEveryField()
    {
        const QColor color = QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.8f);
        const auto step = AKPaintStep::initWithColor(color, {0.1, 0.2}, {0.3, 0.4}, 13.2f, 0.25f,
                                                     true, 0.5f, 1.32f);
        QCOMPARE(step->color(), color);
        QCOMPARE(step->start(), QPointF(0.1, 0.2));
        QCOMPARE(step->end(), QPointF(0.3, 0.4));
        QCOMPARE(step->pointSize(), 13.2f);
        QCOMPARE(step->hardness(), 0.25f);
        QCOMPARE(step->eraser(), true);
        QCOMPARE(step->alpha(), 0.5f);
        QCOMPARE(step->brushPixelStep(), 1.32f);
    }

    void arrayFormHasElevenPlainValues()
    {
        // These coordinates are exact binary fractions, so their shortest text is known in advance
        // and can be compared literally. The eraser is on so that the flag differs from the
        // default.
        const QVariantList data = makeStep({0.5, 0.25}, {1.5, -0.125}, true)->data();
        QCOMPARE(data.size(), 11);
        QCOMPARE(data.at(0).toString(), QStringLiteral("{0.5, 0.25}"));
        QCOMPARE(data.at(1).toString(), QStringLiteral("{1.5, -0.125}"));
        // Index 8 is left out because it holds the flag, checked below. The stored type matters
        // here, not just the value: a double would fail although it converts to float.
        for (int i : {2, 3, 4, 5, 6, 7, 9, 10})
            QCOMPARE(data.at(i).typeId(), int(QMetaType::Float));
        // The colour is pure green, so a 1 at index 3 shows that green follows red at index 2.
        // With red and green swapped this would read 0.
        QCOMPARE(data.at(3).toFloat(), 1.0f);
        QCOMPARE(data.at(8).typeId(), int(QMetaType::Bool));
        QCOMPARE(data.at(8).toBool(), true);
    }

    void arrayFormRoundTrip_data()
    {
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("eraser");
        // A click without movement gives a step whose start and end coincide, which must not count
        // as malformed.
        QTest::newRow("click") << QPointF(0.5, 0.5) << QPointF(0.5, 0.5)
                               << QColor::fromRgbF(0, 1, 0, 1) << false;
        // Thirds have no finite decimal or binary form, so a text with too few digits would read
        // back as another value.
        QTest::newRow("thirds") << QPointF(1.0 / 3.0, 2.0 / 3.0) << QPointF(0.1, 0.7)
                                << QColor::fromRgbF(0.123f, 0.456f, 0.789f, 0.5f) << true;
        // Points are not confined to the range 0 to 1: a stroke may leave the canvas, so negative
        // values and values above 1 have to survive.
        QTest::newRow("outside the canvas")
            << QPointF(-0.25, 1.0) << QPointF(1.75, -3e-7) << QColor(Qt::transparent) << false;
        // The sum 0.1 + 0.2 is 0.30000000000000004 as a double and needs 17 significant digits.
        // 1e-300 would become 0 in a text with a fixed number of decimals.
        QTest::newRow("tiny and large") << QPointF(1e-300, 12345.678901234567)
                                        << QPointF(0.1 + 0.2, 1e20) << QColor(Qt::red) << true;
    }

    void arrayFormRoundTrip()
    {
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        QFETCH(QColor, color);
        QFETCH(bool, eraser);
        const auto written =
            AKPaintStep::initWithColor(color, start, end, 81.3f, 0.37f, eraser, 0.5f, 8.13f);
        const auto read = AKPaintStep::initWithData(written->data());
        QVERIFY(read);
        // Exact: the point text form reads back to the same doubles.
        QCOMPARE(read->start().x(), start.x());
        QCOMPARE(read->start().y(), start.y());
        QCOMPARE(read->end().x(), end.x());
        QCOMPARE(read->end().y(), end.y());
        QCOMPARE(read->color(), color);
        QCOMPARE(read->pointSize(), 81.3f);
        QCOMPARE(read->hardness(), 0.37f);
        QCOMPARE(read->eraser(), eraser);
        QCOMPARE(read->alpha(), 0.5f);
        QCOMPARE(read->brushPixelStep(), 8.13f);
    }

    void pointTextForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QPointF>("point");
        QTest::newRow("plain") << "{1, 2}" << true << QPointF(1, 2);
        // Blanks are accepted outside the braces and on both sides of each number.
        QTest::newRow("spaces") << " { 0.5 ,-2.25 } " << true << QPointF(0.5, -2.25);
        QTest::newRow("exponent") << "{1e-3, 2E2}" << true << QPointF(0.001, 200);
        QTest::newRow("no braces") << "1, 2" << false << QPointF();
        QTest::newRow("no comma") << "{1 2}" << false << QPointF();
        QTest::newRow("letters") << "{a, b}" << false << QPointF();
        // Extra numbers make the text invalid; the first two are not taken on their own.
        QTest::newRow("three numbers") << "{1, 2, 3}" << false << QPointF();
        QTest::newRow("empty") << "" << false << QPointF();
    }

    void pointTextForm()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QPointF, point);
        // The optional keeps a refused text apart from a valid point at the origin.
        const std::optional<QPointF> read = AKPaintStep::pointFromString(text);
        QCOMPARE(read.has_value(), valid);
        // Refused rows carry a null point only to fill the column. Dereferencing the empty
        // optional for them would be undefined behaviour.
        if (valid)
            QCOMPARE(*read, point);
    }

    void invalidArrayFormIsRefused_data()
    {
        QTest::addColumn<QVariantList>("data");
        // Each row below damages one aspect of this valid list, so a refusal can be traced to that
        // aspect alone.
        const QVariantList good = makeStep()->data();
        QTest::newRow("empty") << QVariantList();
        QTest::newRow("ten elements") << good.mid(0, 10);
        // The copy leaves the good list untouched, so the rows do not accumulate each other's
        // damage.
        auto with = [&good](int index, const QVariant &value) {
            QVariantList list = good;
            list[index] = value;
            return list;
        };
        QTest::newRow("start is a number") << with(0, 0.5);
        QTest::newRow("end is not a point") << with(1, QStringLiteral("{0.5}"));
        // A variant holding the text "0" converts to a number without complaint, so testing
        // convertibility would let this through. The refusal has to look at the stored type.
        QTest::newRow("red is text") << with(2, QStringLiteral("0"));
        QTest::newRow("point size is a list") << with(6, QVariantList{1});
        QTest::newRow("eraser is text") << with(8, QStringLiteral("YES"));
        // The list still has eleven elements, so the length check passes and the invalid variant
        // itself must be noticed.
        QTest::newRow("spacing missing") << with(10, QVariant());
    }

    void invalidArrayFormIsRefused()
    {
        QFETCH(QVariantList, data);
        QVERIFY(!AKPaintStep::initWithData(data));
    }

    void otherNumberKindsAreRead()
    {
        // Reading is more lenient than writing: any of these numeric types will do where a float
        // or bool is written. The base step has its eraser off, so the true below can only come
        // from the 1.
        QVariantList data = makeStep()->data();
        data[6] = 40;   // int
        data[7] = 0.25; // double
        data[8] = 1;    // a number as flag
        const auto read = AKPaintStep::initWithData(data);
        QVERIFY(read);
        QCOMPARE(read->pointSize(), 40.0f);
        QCOMPARE(read->hardness(), 0.25f);
        QCOMPARE(read->eraser(), true);
    }

    // --- session ---

    void sessionStartsEmptyAndAppends()
    {
        AKPaintSession session;
        // The list exists before the first step is added, so callers may dereference it straight
        // away.
        QVERIFY(session.steps());
        QVERIFY(session.steps()->isEmpty());
        QVERIFY(session.dataArray().isEmpty());
        const auto a = makeStep();
        const auto b = makeStep({0.1, 0.1}, {0.2, 0.2});
        session.addStep(a);
        session.addStep(b);
        QCOMPARE(session.steps()->size(), 2);
        // This compares pointers: the session keeps the very step it was given, not an equal copy.
        QCOMPARE(session.steps()->at(0), a);
        QCOMPARE(session.steps()->at(1), b);
    }

    void sessionSharesItsList()
    {
        AKPaintSession session;
        // Taken before the first step is added, this pointer still sees the addition and the
        // clearing, because both happen inside the shared list.
        const std::shared_ptr<AKPaintStepList> earlier = session.steps();
        session.addStep(makeStep());
        QCOMPARE(earlier->size(), 1);
        session.clear();
        QVERIFY(earlier->isEmpty());
        QCOMPARE(session.steps(), earlier);

        // A list handed in is adopted, not copied, so later additions reach the caller's list too.
        auto given = std::make_shared<AKPaintStepList>();
        session.setSteps(given);
        session.addStep(makeStep());
        QCOMPARE(given->size(), 1);
        QCOMPARE(session.steps(), given);
    }

    void newListThenClearKeepsEarlierList()
    {
        AKPaintSession session;
        session.addStep(makeStep());
        session.addStep(makeStep());
        const std::shared_ptr<AKPaintStepList> earlier = session.steps();
        // The order protects the earlier list. Clearing first would empty it for everyone who
        // holds it; swapping first leaves its two steps alone.
        session.setSteps(std::make_shared<AKPaintStepList>());
        session.clear();
        QCOMPARE(earlier->size(), 2);
        QVERIFY(session.steps()->isEmpty());
    }

    void nullListStandsForNewEmptyList()
    {
        AKPaintSession session;
        // Null is replaced by a fresh empty list, which keeps the rule that steps() can be
        // dereferenced.
        session.setSteps(nullptr);
        QVERIFY(session.steps());
        QVERIFY(session.steps()->isEmpty());
    }

    void sessionArrayFormRoundTrip()
    {
        AKPaintSession session;
        session.addStep(makeStep({0.1, 0.2}, {0.3, 0.4}));
        session.addStep(makeStep({0.3, 0.4}, {0.9, 0.95}, true));
        const QVariantList array = session.dataArray();
        QCOMPARE(array.size(), 2);
        // Each element is one step's own eleven-value list, nested and not flattened into the
        // outer array.
        QCOMPARE(array.at(1).toList(), session.steps()->at(1)->data());

        const auto read = AKPaintSession::initWithDataArray(array);
        QVERIFY(read);
        QCOMPARE(read->dataArray(), array);

        const std::shared_ptr<AKPaintStepList> list = read->steps();
        // An empty array is valid input. It empties the existing list in place, so holders of the
        // pointer see the change.
        QVERIFY(read->setDataArray({}));
        QVERIFY(read->steps()->isEmpty());
        QCOMPARE(read->steps(), list);
    }

    void sessionRefusesArrayWithOneBadStep()
    {
        AKPaintSession session;
        session.addStep(makeStep());
        const QVariantList before = session.dataArray();
        QVariantList array = before;
        // The explicit QVariant nests the shortened list as one element. Appending the bare list
        // would pick the overload that joins lists and add five loose values.
        array.append(QVariant(makeStep()->data().mid(0, 5)));
        // The first element is valid, so a reader that stored steps as it went would leave the
        // session changed before it met the bad one.
        QVERIFY(!session.setDataArray(array));
        QCOMPARE(session.dataArray(), before);
        QVERIFY(!session.setDataArray({QStringLiteral("not a list")}));
        QCOMPARE(session.dataArray(), before);
        QVERIFY(!AKPaintSession::initWithDataArray(array));
    }
};

// No widget or window is involved, so the test runs on a core application and needs no display.
QTEST_GUILESS_MAIN(TestPaintStep)
#include "tst_paintstep.moc"
