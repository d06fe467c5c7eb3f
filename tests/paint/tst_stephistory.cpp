/*
 * Follows the undo history of a step list that the caller owns and passes to each call. Steps are
 * appended to the list first and then recorded as one edit; undo and redo shorten or extend the
 * list by whole edits. The tests also cover the saved point and a list changed without the history
 * being told, after which it starts again from what it finds.
 */
#include "paint/StepHistory.h"

#include <QTest>

namespace {
// Each call makes a new step object, and x tells the steps apart. Start and end coincide, as for a
// click.
std::shared_ptr<AKPaintStep> segment(double x)
{
    return AKPaintStep::initWithColor(Qt::green, {x, 0.5}, {x, 0.5}, 10, 1, false, 0.5f, 1);
}
} // namespace

// The history's bookkeeping over a list it does not own.
class TestStepHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editsUndoAndRedoAsWholes()
    {
        AKPaintStepList list{segment(0.0)}; // carried over: not undoable
        StepHistory history;
        history.reset(list);
        // Two steps recorded together form one edit. With the clear step the list holds 4, so the
        // undos below leave 3 and then 1.
        list << segment(0.1) << segment(0.2);
        QVERIFY(history.record(list));
        list << AKPaintStep::clearStep();
        QVERIFY(history.record(list));
        QVERIFY(!history.record(list)); // nothing new
        QCOMPARE(history.undoCount(), 2);

        QVERIFY(history.undo(list));
        QCOMPARE(list.size(), 3);
        QVERIFY(history.undo(list));
        QCOMPARE(list.size(), 1);
        QVERIFY(!history.undo(list));
        QVERIFY(history.isClean(list));

        // Redo puts the steps back into the list and also returns them, here the two of the first
        // edit.
        const AKPaintStepList again = history.redo(list);
        QCOMPARE(again.size(), 2);
        QCOMPARE(list.size(), 3);
        QVERIFY(!history.isClean(list));
        // A new edit drops the redo steps, and the saved point with them.
        list << segment(0.3);
        QVERIFY(history.record(list));
        QVERIFY(!history.canRedo(list));
        // Two edits remain, the pair and the single new step, so the list goes from 4 to 3 to 1,
        // the state at the reset.
        QVERIFY(history.undo(list) && history.undo(list));
        QVERIFY(history.isClean(list));
    }

    void savedPointFollowsTheEdits()
    {
        AKPaintStepList list;
        StepHistory history;
        history.reset(list);
        list << segment(0.1);
        history.record(list);
        history.markClean();
        QVERIFY(history.isClean(list));
        list << segment(0.2);
        history.record(list);
        QVERIFY(!history.isClean(list));
        history.undo(list);
        QVERIFY(history.isClean(list));
        // The saved point lies after the first edit, so undoing past it counts as a change, even
        // though the list is empty again.
        history.undo(list);
        QVERIFY(!history.isClean(list));
        // Strokes painted but not yet recorded count as unsaved too.
        history.redo(list);
        list << segment(0.3);
        QVERIFY(!history.isClean(list));
        QVERIFY(!history.canUndo(list));
    }

    void aListChangedBehindItsBackStartsAnew_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("emptied") << 0;
        QTest::newRow("replaced by other steps") << 1;
        QTest::newRow("shortened") << 2;
    }

    void aListChangedBehindItsBackStartsAnew()
    {
        QFETCH(int, change);
        AKPaintStepList list;
        StepHistory history;
        history.reset(list);
        list << segment(0.1) << segment(0.2);
        history.record(list);
        list << segment(0.3);
        history.record(list);
        // All three changes hit a list of three recorded steps. The replacement also has three, so
        // comparing lengths alone would miss it.
        if (change == 0)
            list.clear();
        else if (change == 1)
            list = {segment(0.4), segment(0.5), segment(0.6)};
        else
            list.removeLast();
        QVERIFY(!history.canUndo(list));
        QVERIFY(!history.undo(list));
        QVERIFY(!history.isClean(list));
        // Its steps are the new starting point; later edits are undone back to it only.
        const qsizetype start = list.size();
        list << segment(0.7);
        QVERIFY(!history.record(list)); // the first record notices the change
        QVERIFY(!history.canUndo(list));
        list << segment(0.8);
        QVERIFY(history.record(list));
        QVERIFY(history.undo(list));
        // For the emptied list, start is 0: step 0.7 becomes part of the new base, 0.8 is the only
        // edit, and undoing it leaves 1.
        QCOMPARE(list.size(), start + 1);
        QVERIFY(!history.isClean(list));
    }
};

QTEST_MAIN(TestStepHistory)
#include "tst_stephistory.moc"
