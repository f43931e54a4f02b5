/*
 * Parses the server-list text fetched from the settings service into ServerInfo records. The text
 * is loaded through QXmlReader, and the document element's direct "servers" children are walked;
 * each element child of those becomes one record through serverFromElement. Empty text, text that
 * does not load, or a missing root element returns false before the output list is touched, so the
 * caller keeps its previous entries.
 */
#include "servers/serverlistparser.h"

#include "servers/qxmlreader.h"

#include <QDomNode>
#include <QDomNodeList>

namespace {

// A missing attribute reads as an empty string, so an entry never fails to convert.
ServerInfo serverFromElement(const QDomElement &entry)
{
    ServerInfo server;
    server.id = entry.attribute(QStringLiteral("id"));
    server.name = entry.attribute(QStringLiteral("name"));
    server.country = entry.attribute(QStringLiteral("country"));
    server.url = entry.attribute(QStringLiteral("url"));
    server.lat = entry.attribute(QStringLiteral("lat"));
    server.lon = entry.attribute(QStringLiteral("lon"));
    server.cc = entry.attribute(QStringLiteral("cc"));
    server.sponsor = entry.attribute(QStringLiteral("sponsor"));
    server.host = entry.attribute(QStringLiteral("host"));
    return server;
}

} // namespace

bool readServerList(const QString &xml, QList<ServerInfo> &servers)
{
    // Every failed request arrives as an empty string.
    if (xml.isEmpty())
        return false;

    // The text comes from the network: it is a document, never a file name.
    QXmlReader reader;
    // Loading happens before servers.clear(), so a malformed reply leaves the caller's list as it
    // was.
    if (!reader.loadText(xml))
        return false;
    const QDomElement root = reader.rootElement();
    if (root.isNull())
        return false;

    // Only cleared now: a well-formed document with no "servers" element still empties the list
    // and returns true.
    servers.clear();
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        // Only direct children of the root are searched, and several "servers" elements append in
        // document order.
        if (!node.isElement() || node.toElement().tagName() != QLatin1String("servers"))
            continue;
        const QDomNodeList entries = node.childNodes();
        for (int i = 0; i < entries.count(); ++i) {
            const QDomNode entry = entries.item(i);
            // Text, comment and other non-element children are skipped.
            if (entry.isElement())
                servers.append(serverFromElement(entry.toElement()));
        }
    }
    return true;
}
