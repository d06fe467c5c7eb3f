/*
 * Checks which table a default-constructed LanguageTables picks under given locale variables. The
 * executable has two roles, chosen in main(): with childFlag it prints its result through
 * printStartupTable(), otherwise it runs the tests. The two sides share a plain format, the
 * table's file name and the CANCEL text on separate lines in UTF-8, so a change to one side needs
 * the same change to the other.
 */
#include "l10n/LanguageTables.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <cstdio>
#include <cstring>

// The start-up table chosen from the real system locale. The locale is read once per process,
// so each row runs this executable again with its own environment and reads what it prints.
class TestStartupLanguage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void followsTheEnvironment_data();
    void followsTheEnvironment();
};

namespace {

constexpr const char *childFlag = "--print-startup-table";

// The child's side: the start-up table's file name and one of its texts, one per line.
int printStartupTable(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LanguageTables tables;
    // The lookup has to come before tablePath() below, because it is what loads the table whose
    // path is printed.
    const QString cancel = tables.getLocalizedStringForKey(QStringLiteral("CANCEL"));
    const QByteArray out =
        QFileInfo(tables.tablePath()).fileName().toUtf8() + '\n' + cancel.toUtf8() + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}

} // namespace

void TestStartupLanguage::followsTheEnvironment_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("LANGUAGE=de") << QStringList{"LANGUAGE=de"} << "BS_de.plist"
                                 << "Abbrechen";
    QTest::newRow("LANGUAGE=de over LANG=C")
        << QStringList{"LANG=C.UTF-8", "LANGUAGE=de"} << "BS_de.plist"
        << "Abbrechen";
    // LANGUAGE may hold several languages separated by colons; the first, zh_CN, decides and leads
    // to the "zh" table.
    QTest::newRow("LANGUAGE list") << QStringList{"LANGUAGE=zh_CN:en"} << "BS_zh.plist"
                                   << "取消";
    QTest::newRow("LANG=fr_CA") << QStringList{"LANG=fr_CA.UTF-8"} << "BS_fr.plist"
                                << "Annuler";
    QTest::newRow("LC_ALL=ja_JP") << QStringList{"LC_ALL=ja_JP.UTF-8"} << "BS_ja.plist"
                                  << "キャンセル";
    QTest::newRow("LANGUAGE=pt_BR") << QStringList{"LANGUAGE=pt_BR"} << "BS_en.plist"
                                    << "Cancel";
    QTest::newRow("C locale") << QStringList{"LANG=C.UTF-8"} << "BS_en.plist"
                              << "Cancel";
}

void TestStartupLanguage::followsTheEnvironment()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, file);
    QFETCH(QString, cancel);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removes the locale settings inherited from the machine, which could otherwise override the
    // row's own. The rest of the environment stays for the child to run with.
    for (const char *name : {"LANGUAGE", "LANG", "LC_ALL", "LC_MESSAGES"})
        env.remove(QString::fromLatin1(name));
    // Splits at the first equals sign: "LANG=fr_CA.UTF-8" gives the name "LANG" and the value
    // "fr_CA.UTF-8".
    for (const QString &setting : environment)
        env.insert(setting.section('=', 0, 0), setting.section('=', 1));

    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childFlag)});
    // Also false when the child could not be started or is still running after 30 seconds.
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
    // Guards at(1) below. Complete output ends in a newline and splits into three parts, the last
    // one empty.
    QVERIFY2(lines.size() >= 2, qPrintable(lines.join('|')));
    QCOMPARE(lines.at(0), file);
    QCOMPARE(lines.at(1), cancel);
}

int main(int argc, char **argv)
{
    // Has to come first: printStartupTable() creates its own QCoreApplication, of which a process
    // may have one at a time, and qExec() would reject the unknown option.
    if (argc > 1 && std::strcmp(argv[1], childFlag) == 0)
        return printStartupTable(argc, argv);
    QCoreApplication app(argc, argv);
    TestStartupLanguage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startuplanguage.moc"
