#include "servers/qxmlreader.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

// Far deeper than any server list. QDomDocument parses by recursive
// descent, so a deep enough document overflows the stack (sooner on
// Windows, whose main thread has 1 MiB); the stream reader counts the
// depth first without recursing.
const int kMaxDepth = 256;

bool nestedTooDeeply(const QString &xml)
{
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > kMaxDepth)
            return true;
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    // Other errors are for QDomDocument to find and report as it always has.
    return false;
}

} // namespace

QXmlReader::QXmlReader(QObject *parent)
    : QObject(parent)
{ }

QXmlReader::~QXmlReader() = default;

bool QXmlReader::load(const QString &source)
{
    if (!QFileInfo(source).isFile())
        return loadText(source);

    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString errorMsg;
    int errorLine = 0;
    int errorColumn = 0;
    const bool parsed = m_document.setContent(&file, &errorMsg, &errorLine, &errorColumn);
    file.close();
    if (!parsed) {
        qDebug().noquote() << QStringLiteral("%1 line %2 col %3")
                                  .arg(errorMsg, QString::number(errorLine),
                                       QString::number(errorColumn));
    }
    return parsed;
}

bool QXmlReader::loadText(const QString &xml)
{
    if (nestedTooDeeply(xml))
        return false;
    return m_document.setContent(xml);
}

QDomElement QXmlReader::rootElement()
{
    m_root = m_document.documentElement();
    return m_root;
}
