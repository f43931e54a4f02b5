#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QObject>

// A small DOM loader: reads a document from a file or from XML text and
// hands out its document element.
class QXmlReader : public QObject
{
    Q_OBJECT
public:
    explicit QXmlReader(QObject *parent = nullptr);
    ~QXmlReader() override;

    // A path to an existing regular file is read from that file; anything
    // else is parsed as XML text. True when the document was parsed.
    bool load(const QString &source);
    // Parses `xml` as XML text only, never as a path: for documents that
    // come from the network, whose text must not pick a local file to read.
    bool loadText(const QString &xml);
    QDomElement rootElement();

private:
    QDomDocument m_document;
    QDomElement m_root;
};
