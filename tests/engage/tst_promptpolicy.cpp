#include "engage/PromptPolicy.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QTest>

// Unasked-for windows stay away without a display; this test runs on the offscreen platform.
class TestPromptPolicy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noPromptsWithoutADisplay()
    {
        QCOMPARE(QGuiApplication::platformName(), QString("offscreen"));
        QStandardPaths::setTestModeEnabled(false);
        QVERIFY(!PromptPolicy::promptsAllowed());
        PromptPolicy::setPromptsAllowed(true);
        QVERIFY(PromptPolicy::promptsAllowed());
        PromptPolicy::setPromptsAllowed(std::nullopt);
        QVERIFY(!PromptPolicy::promptsAllowed());
    }
};

QTEST_MAIN(TestPromptPolicy)
#include "tst_promptpolicy.moc"
