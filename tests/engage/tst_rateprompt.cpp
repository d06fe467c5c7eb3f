/*
 * Checks the counting rule behind the rate alert without any window, by calling countLaunch() once
 * for each simulated launch. The count, the answered version and the turned-off preference live in
 * QSettings, so successive calls depend on what earlier ones stored. Settings are redirected to a
 * temporary folder once and cleared before each test.
 */
#include "engage/RatePrompt.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The launch count behind the rate alert, launch after launch.
class TestRatePrompt : public QObject
{
    Q_OBJECT
    QTemporaryDir settingsDir;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Has to come before the first QSettings object is created, since a path set later doesn't
        // affect existing ones.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QCoreApplication::setOrganizationName("BrushVeilTests");
        QCoreApplication::setApplicationName("RatePrompt");
    }
    void init() { QSettings().clear(); }

    void launches_data()
    {
        QTest::addColumn<QString>("answered");    // "appVersion" before the first launch
        QTest::addColumn<QList<int>>("alertsAt"); // launches, of 1 to 15, that bring the alert
        // The count reaches 7, returns to 0 and reaches 7 again at launch 14; launch 15 leaves it
        // at 1.
        QTest::newRow("never answered") << QString() << QList<int>{7, 14};
        QTest::newRow("answered for this version") << QString("2.0") << QList<int>{};
        QTest::newRow("answered for an older version") << QString("1.0") << QList<int>{7, 14};
    }
    void launches()
    {
        QFETCH(QString, answered);
        QFETCH(QList<int>, alertsAt);
        if (!answered.isEmpty())
            QSettings().setValue("appVersion", answered);
        QList<int> alerts;
        for (int launch = 1; launch <= 15; ++launch)
            if (RatePrompt::countLaunch("2.0"))
                alerts << launch;
        QCOMPARE(alerts, alertsAt);
        // Answered: every launch resets the count.
        if (answered == "2.0")
            QCOMPARE(QSettings().value("appOpenedCount").toInt(), 0);
    }

    void answeringAtTheSeventhLaunchStopsTheFourteenth()
    {
        for (int launch = 1; launch <= 7; ++launch)
            RatePrompt::countLaunch("2.0");
        RatePrompt::storeAnsweredForVersion("2.0");
        for (int launch = 8; launch <= 14; ++launch)
            QVERIFY(!RatePrompt::countLaunch("2.0"));
        // A new version starts counting again from the count the answered one left.
        QList<int> alerts;
        // The answered launches left the count at 0, and the stored "2.0" no longer matches, so
        // 3.0 needs its own full seven.
        for (int launch = 1; launch <= 7; ++launch)
            if (RatePrompt::countLaunch("3.0"))
                alerts << launch;
        QCOMPARE(alerts, QList<int>{7});
    }

    void turningOffStopsForGoodWhateverTheVersion()
    {
        QVERIFY(RatePrompt::isWanted("2.0"));
        // The preference is stored apart from the answered version, so a newer version doesn't
        // bring the alert back.
        RatePrompt::setTurnedOff(true);
        QVERIFY(!RatePrompt::isWanted("2.0"));
        QVERIFY(!RatePrompt::isWanted("3.0"));
        QVERIFY(QSettings().value("notShowRatePrompts").toBool());
    }
};

QTEST_GUILESS_MAIN(TestRatePrompt)
#include "tst_rateprompt.moc"
