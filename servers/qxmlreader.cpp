#include "servers/qxmlreader.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

QXmlReader::QXmlReader(QObject *parent)
    : QObject(parent)
{ }

QXmlReader::~QXmlReader() = default;

bool QXmlReader::load(const QString &source)
{
    if (!QFileInfo(source).isFile())
        return m_document.setContent(source);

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
    return m_document.setContent(xml);
}

QDomElement QXmlReader::rootElement()
{
    m_root = m_document.documentElement();
    return m_root;
}
