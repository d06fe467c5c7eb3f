/*
 * Recovers XMP metadata by cutting a packet into single properties and decoding each one alone. A
 * first pass streams through the text, collecting namespace declarations and, from each
 * rdf:Description, its attributes and the source text of its child elements. A second pass wraps
 * each property in a small packet of its own, has Exiv2 decode it and adds the data to the result.
 * Properties are tried in the order they were collected, which is what lets the first good
 * statement of a name win.
 */
#include "imagefiles/XmpSalvage.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QXmlStreamReader>
#include <set>

namespace XmpSalvage {

namespace {

const QString kRdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");

// One property as it stands in the packet: the text of an element, or an attribute.
struct Property
{
    QString element;        // the element's text, start tag to end tag
    QString attributeName;  // or the attribute's qualified name
    QString attributeValue; // and its value
};

QString escaped(const QString &value)
{
    return value.toHtmlEscaped();
}

} // namespace

Salvaged propertyByProperty(const std::string &packet)
{
    Salvaged result;
    const QString text = QString::fromStdString(packet);
    // The slices below are cut from this string by the reader's offsets, so both must work on the
    // same text.
    QXmlStreamReader reader(text);
    QMap<QString, QString> namespaces; // prefix to URI, the first declaration of each
    QList<Property> properties;
    int depth = 0;
    int descriptionDepth = -1;
    qint64 lastEnd = 0;
    qint64 propertyStart = -1;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            for (const QXmlStreamNamespaceDeclaration &declared : reader.namespaceDeclarations())
                if (!namespaces.contains(declared.prefix().toString()))
                    namespaces.insert(declared.prefix().toString(),
                                      declared.namespaceUri().toString());
            // Only looked for outside a description: an rdf:Description nested in a property
            // belongs to that property's slice.
            if (descriptionDepth < 0 && reader.namespaceUri() == kRdf &&
                reader.name() == u"Description") {
                descriptionDepth = depth;
                // Attributes without a namespace and those of RDF itself, such as rdf:about, are
                // not properties.
                for (const QXmlStreamAttribute &attribute : reader.attributes())
                    if (attribute.namespaceUri() != kRdf && !attribute.namespaceUri().isEmpty())
                        properties.append({{},
                                           attribute.qualifiedName().toString(),
                                           attribute.value().toString()});
            } else if (descriptionDepth >= 0 && depth == descriptionDepth + 1) {
                // The reader already stands behind the start tag, so the element begins where the
                // previous token ended.
                propertyStart = lastEnd;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Depth is lowered only after this test, so an end tag is compared at its start tag's
            // depth: with the description at 3, its properties open and close at 4.
            if (descriptionDepth >= 0 && depth == descriptionDepth + 1 && propertyStart >= 0) {
                properties.append(
                    {text.mid(propertyStart, reader.characterOffset() - propertyStart), {}, {}});
                propertyStart = -1;
            } else if (depth == descriptionDepth) {
                descriptionDepth = -1;
            }
            --depth;
        }
        lastEnd = reader.characterOffset();
    }
    // What follows a malformed point is lost with it; what came before is kept.

    QString declarations;
    // A slice loses the declarations of its ancestors, so each small packet repeats them; x and
    // rdf are bound by the wrapper itself.
    for (auto it = namespaces.cbegin(); it != namespaces.cend(); ++it)
        if (!it.key().isEmpty() && it.key() != u"x" && it.key() != u"rdf")
            declarations += QStringLiteral(" xmlns:%1=\"%2\"").arg(it.key(), escaped(it.value()));
    std::set<std::string> seen;
    for (const Property &property : properties) {
        // An empty element text marks an attribute. All places are filled by one arg() call, so a
        // "%1" inside a property's text is not taken for a place.
        const QString description =
            property.element.isEmpty()
                ? QStringLiteral("<rdf:Description rdf:about=\"\"%1 %2=\"%3\"/>")
                      .arg(declarations, property.attributeName, escaped(property.attributeValue))
                : QStringLiteral("<rdf:Description rdf:about=\"\"%1>%2</rdf:Description>")
                      .arg(declarations, property.element);
        const QString single =
            QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"%1\">%2"
                           "</rdf:RDF></x:xmpmeta>")
                .arg(kRdf, description);
        Exiv2::XmpData one;
        bool decoded = false;
        try {
            decoded = Exiv2::XmpParser::decode(one, single.toStdString()) == 0 && !one.empty();
        } catch (const std::exception &) {
            decoded = false;
        }
        if (!decoded) {
            ++result.dropped;
            continue;
        }
        // A property's first datum names it (a structure or an array brings several).
        const std::string name = one.begin()->key();
        // The search starts past the dot after "Xmp", finds the one after the prefix, and cuts at
        // the first "[" or "/" from there: "Xmp.xmpMM.History[1]/stEvt:action" gives
        // "Xmp.xmpMM.History". Without either sign the whole name is the stem.
        const std::string stem = name.substr(0, name.find_first_of("[/", name.find('.', 5)));
        // Names are recorded only after a successful decode, so a malformed first statement does
        // not shut out a later good one.
        if (!seen.insert(stem).second) {
            ++result.dropped;
            continue;
        }
        for (const Exiv2::Xmpdatum &datum : one)
            result.xmp.add(datum);
        ++result.kept;
    }
    return result;
}

} // namespace XmpSalvage
