#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"

#include <QTest>

class TestBus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void deliversInRegistrationOrderWithUserInfo()
    {
        NotificationCenter bus;
        QObject context;
        QStringList calls;
        bus.addObserver("n", &context, [&](const QVariantMap &) { calls << "first"; });
        // Registered between the two "n" observers, so a bus that ignored names would put "wrong"
        // in the middle of the list.
        bus.addObserver("other", &context, [&](const QVariantMap &) { calls << "wrong"; });
        bus.addObserver("n", &context,
                        [&](const QVariantMap &info) { calls << info.value("k").toString(); });
        bus.post("n", {{"k", "second"}});
        QCOMPARE(calls, QStringList({"first", "second"}));
    }

    void observersGoWithTheirContext()
    {
        NotificationCenter bus;
        int calls = 0;
        {
            // The inner scope destroys the context while the bus lives on: the first post counts
            // 1, the second must find no observer.
            QObject context;
            bus.addObserver("n", &context, [&](const QVariantMap &) { ++calls; });
            bus.post("n");
        }
        bus.post("n");
        QCOMPARE(calls, 1);
        QCOMPARE(bus.observerCount("n"), 0);
    }

    void handlerMayRemoveALaterObserver()
    {
        NotificationCenter bus;
        QObject context;
        int later = 0;
        // Captured by reference because the removing handler is registered before the token it
        // needs exists; the real value is in place by the time of the post.
        int token = 0;
        bus.addObserver("n", &context, [&](const QVariantMap &) { bus.removeObserver(token); });
        token = bus.addObserver("n", &context, [&](const QVariantMap &) { ++later; });
        bus.post("n");
        // The removal must take effect within the running post: a bus that walked a copy of its
        // list without checking again would leave 1 here.
        QCOMPARE(later, 0);
    }

    void namesAreLetterForLetter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        using namespace NotificationNames;
        QTest::newRow("open") << notificationOpenPhotoFromMenuTapped
                              << "notificationOpenPhotoFromMenuTapped";
        QTest::newRow("close") << notificationClosePhotoFromMenuTapped
                               << "notificationClosePhotoFromMenuTapped";
        QTest::newRow("save") << notificationSavePhotoFromMenuTapped
                              << "notificationSavePhotoFromMenuTapped";
        QTest::newRow("header") << notificationSetupHeader << "notificationSetupHeader";
        QTest::newRow("resized") << notificationWindowResized << "notificationWindowResized";
        QTest::newRow("end resizing")
            << notificationWindowEndResizing << "notificationWindowEndResizing";
        QTest::newRow("tips") << notificationShowTipsFromMenuTapped
                              << "notificationShowTipsFromMenuTapped";
        QTest::newRow("language") << notificationUpdateLanguage << "notificationUpdateLanguage";
        QTest::newRow("unsaved") << notificationSaveChnagesUnsaved
                                 << "notificationSaveChnagesUnsaved";
    }
    void namesAreLetterForLetter()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(name, expected);
    }
};

QTEST_GUILESS_MAIN(TestBus)
#include "tst_bus.moc"
