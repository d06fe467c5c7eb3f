/*
 * Reads an XML property list whose root holds one flat dictionary of strings, and refuses the
 * whole list on a wrong structure or an XML error. A file's bytes pass from readStringDictionary()
 * to parseStringDictionary(), which runs parse() and logs the reason for a refusal. parse() words
 * structural faults itself and takes the XML reader's message for the others.
 */
#include "l10n/PropertyListReader.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QtDebug>

namespace PropertyListReader {

namespace {

// The dictionary under the root <plist>, or the reason it cannot be taken.
std::optional<StringDictionary> parse(QXmlStreamReader &xml, const QString &source, QString &why)
{
    if (!xml.readNextStartElement()) {
        why = QStringLiteral("no root element");
        return std::nullopt;
    }
    if (xml.name() != QLatin1String("plist")) {
        why = QStringLiteral("root element is <%1>, not <plist>").arg(xml.name());
        return std::nullopt;
    }
    if (!xml.readNextStartElement()) {
        why = QStringLiteral("the property list is empty");
        return std::nullopt;
    }
    if (xml.name() != QLatin1String("dict")) {
        why = QStringLiteral("root object is <%1>, not a dictionary").arg(xml.name());
        return std::nullopt;
    }

    StringDictionary dict;
    // Ends at the dictionary's end tag and equally on an XML error; the checks after the loop tell
    // the two apart.
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("key")) {
            why = QStringLiteral("expected <key>, found <%1>").arg(xml.name());
            return std::nullopt;
        }
        // Reads through the closing tag, so the next start element is the key's sibling. An
        // element nested inside the key raises a reader error.
        const QString key = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        // Leaves `why` empty, so the reader's own message is picked up by the last error check.
        if (xml.hasError())
            break;
        // False when the dictionary closes right after a key, or on an XML error; only the first
        // gets its own words here.
        if (!xml.readNextStartElement()) {
            if (!xml.hasError())
                why = QStringLiteral("key \"%1\" has no value").arg(key);
            break;
        }
        if (xml.name() != QLatin1String("string")) {
            why = QStringLiteral("value of key \"%1\" is <%2>, not a string").arg(key, xml.name());
            return std::nullopt;
        }
        const QString value = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml.hasError())
            break;
        if (dict.contains(key))
            qWarning().noquote()
                << QStringLiteral(
                       "Property list %1: key \"%2\" appears twice, the later text is used")
                       .arg(source, key);
        dict.insert(key, value);
    }
    // Catches the key without a value, which leaves the loop by a break. Without this test the
    // dictionary read so far would be returned as complete.
    if (!why.isEmpty())
        return std::nullopt;
    // The reader now stands at the dictionary's end tag, so a further start element would be a
    // second object under <plist>; the closing </plist> gives false.
    if (!xml.hasError() && xml.readNextStartElement()) {
        why = QStringLiteral("more than one root object");
        return std::nullopt;
    }
    // Reading to the end lets the XML reader report unclosed elements and trailing content.
    while (!xml.hasError() && !xml.atEnd())
        xml.readNext();
    if (xml.hasError()) {
        why = xml.errorString();
        return std::nullopt;
    }
    return dict;
}

} // namespace

std::optional<StringDictionary> parseStringDictionary(const QByteArray &data, const QString &source,
                                                      QString *error)
{
    QXmlStreamReader xml(data);
    QString why;
    std::optional<StringDictionary> dict = parse(xml, source, why);
    if (!dict) {
        if (why.isEmpty())
            why = xml.errorString();
        // The position is where the reader stopped, which for a wrong element is just behind its
        // start tag.
        qWarning().noquote() << QStringLiteral("Property list %1 refused: %2 (line %3, column %4)")
                                    .arg(source, why)
                                    .arg(xml.lineNumber())
                                    .arg(xml.columnNumber());
        if (error)
            *error = why;
    }
    return dict;
}

std::optional<StringDictionary> readStringDictionary(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote()
            << QStringLiteral("Property list %1 cannot be read: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // An empty file still gets this far and is refused by the parser with "no root element".
    return parseStringDictionary(file.readAll(), path);
}

} // namespace PropertyListReader
