/*
 * Settles which property lists the reader accepts: a plist element holding one dict of key and
 * string pairs. Accepted input is compared by key, while malformed input must give std::nullopt, a
 * warning and an error text instead of the entries read so far. Most input is parsed from memory;
 * one test goes through files to cover opening and reading.
 */
#include "l10n/PropertyListReader.h"
#include "support/TableFiles.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using PropertyListReader::parseStringDictionary;
using PropertyListReader::readStringDictionary;

class TestPropertyListReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsStringsWithEscapesAndComments();
    void emptyDictionaryIsATable();
    void refusesMalformedListsWhole_data();
    void refusesMalformedListsWhole();
    void refusesFilesThatCannotBeRead();
    void laterDuplicateKeyWins();
};

void TestPropertyListReader::readsStringsWithEscapesAndComments()
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist>
<!-- a comment before the root -->
<plist version="1.0">
  <dict>
    <key>AMP</key><string>Drag &amp; drop &lt;here&gt;</string>
    <!-- between entries -->
    <key>CDATA</key><string><![CDATA[a <b> c]]></string>
    <key>EMPTY</key><string/>
    <key>UTF8</key><string>Pinselgröße 画笔 ぼかし</string>
    <key>SPACES</key><string>  two  spaces
next line</string>
  </dict>
</plist>
)";
    // The second argument is a name for messages; the contents come from the bytes alone.
    const auto dict = parseStringDictionary(xml, QStringLiteral("inline"));
    QVERIFY(dict);
    QCOMPARE(dict->size(), 5);
    QCOMPARE(dict->value("AMP"), QStringLiteral("Drag & drop <here>"));
    QCOMPARE(dict->value("CDATA"), QStringLiteral("a <b> c"));
    // value() returns an empty string for an absent key too, so contains() is needed to show that
    // <string/> made an entry.
    QVERIFY(dict->contains("EMPTY"));
    QCOMPARE(dict->value("EMPTY"), QString());
    QCOMPARE(dict->value("UTF8"), QStringLiteral("Pinselgröße 画笔 ぼかし"));
    // Whitespace inside a string is kept as it is. That is why "next line" starts at the left
    // margin of the literal above: indentation would become part of the value.
    QCOMPARE(dict->value("SPACES"), QStringLiteral("  two  spaces\nnext line"));
}

void TestPropertyListReader::emptyDictionaryIsATable()
{
    const auto dict = parseStringDictionary("<plist><dict/></plist>", QStringLiteral("inline"));
    // An empty dictionary is a successful result, distinct from std::nullopt, so callers must test
    // the optional and not the number of entries.
    QVERIFY(dict);
    QVERIFY(dict->isEmpty());
}

void TestPropertyListReader::refusesMalformedListsWhole_data()
{
    QTest::addColumn<QByteArray>("xml");
    // The parameter type turns literals and joined texts alike into QByteArray, the type the
    // column was declared with.
    const auto row = [](const char *name, const QByteArray &xml) { QTest::newRow(name) << xml; };
    // A valid entry placed beside the fault in many rows. A reader that kept what it had parsed so
    // far would return this entry and fail the test.
    const QByteArray good = "<key>OK</key><string>OK</string>";
    row("empty file", QByteArray());
    row("not xml", QByteArray("OK = \"OK\";"));
    row("truncated", "<plist><dict>" + good + "<key>NO</key><str");
    row("unclosed dict", "<plist><dict>" + good + "</plist>");
    row("root not plist", "<dict>" + good + "</dict>");
    row("plist without object", QByteArray("<plist></plist>"));
    row("root object is an array", QByteArray("<plist><array><string>a</string></array></plist>"));
    row("integer value",
        "<plist><dict>" + good + "<key>N</key><integer>3</integer></dict></plist>");
    row("key without value", "<plist><dict>" + good + "<key>NO</key></dict></plist>");
    row("value without key", "<plist><dict><string>orphan</string>" + good + "</dict></plist>");
    row("element inside a string",
        "<plist><dict><key>A</key><string>x<b>y</b></string>" + good + "</dict></plist>");
    row("two root objects", "<plist><dict>" + good + "</dict><dict/></plist>");
    // The dictionary is already complete when the fault comes, so the reader has to go on to the
    // end of the document before it accepts anything.
    row("content after the list", "<plist><dict>" + good + "</dict></plist><plist/>");
    // XML predefines just amp, lt, gt, quot and apos; nbsp comes from HTML and is undefined
    // without a declaration.
    row("undefined entity", "<plist><dict><key>A</key><string>&nbsp;</string></dict></plist>");
}

void TestPropertyListReader::refusesMalformedListsWhole()
{
    QFETCH(QByteArray, xml);
    // The pattern is anchored at both ends: the warning has to carry the caller's name for the
    // list and finish with the line and column of the fault.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression("^Property list bad.plist refused: .+ \\(line \\d+, column \\d+\\)$"));
    QString error;
    QCOMPARE(parseStringDictionary(xml, QStringLiteral("bad.plist"), &error), std::nullopt);
    QVERIFY(!error.isEmpty());
}

void TestPropertyListReader::refusesFilesThatCannotBeRead()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // filePath() just joins the names and creates nothing, so the file really is absent.
    const QString missing = dir.filePath("missing.plist");
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Property list .*missing\\.plist cannot be read: "));
    QCOMPARE(readStringDictionary(missing), std::nullopt);

    const QString path =
        TableFiles::write(dir.path(), "table.plist", TableFiles::plist({"OK", "Fine"}));
    const auto dict = readStringDictionary(path);
    QVERIFY(dict);
    QCOMPARE(dict->value("OK"), QStringLiteral("Fine"));
}

void TestPropertyListReader::laterDuplicateKeyWins()
{
    // A repeated key is reported but does not refuse the list: "second" replaces "first" and the
    // dictionary is still returned.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("key \"A\" appears twice"));
    const auto dict =
        parseStringDictionary("<plist><dict><key>A</key><string>first</string><key>A</"
                              "key><string>second</string></dict></plist>",
                              QStringLiteral("dup.plist"));
    QVERIFY(dict);
    QCOMPARE(dict->value("A"), QStringLiteral("second"));
}

QTEST_GUILESS_MAIN(TestPropertyListReader)
#include "tst_propertylistreader.moc"
