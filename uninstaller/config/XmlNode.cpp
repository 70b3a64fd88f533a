/*
 * Parses an XML file into a QDomDocument and hands out nodes that carry the document along with
 * their element. A lookup that finds nothing returns a default, null node, on which further
 * lookups and text() give empty results, so chained calls need no checks.
 */
#include "XmlNode.h"

#include <QDomNodeList>
#include <QFile>

namespace appinstaller {

XmlNode::XmlNode(const QDomDocument& document, const QDomElement& element)
    : m_document(document), m_element(element)
{
}

bool XmlNode::open(const QString& path)
{
    // Cleared first, so a failed open never leaves the previous file's root in place.
    m_document = QDomDocument();
    m_element = QDomElement();
    if (path.isEmpty()) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    QDomDocument document;
    if (document.setContent(&file)) {
        m_document = document;
        m_element = m_document.documentElement();
    }
    return true;
}

XmlNode XmlNode::firstElementByTag(const QString& tag) const
{
    if (m_element.isNull() || !m_element.hasChildNodes()) {
        return XmlNode();
    }
    const QDomNodeList found = m_element.elementsByTagName(tag);
    if (found.isEmpty()) {
        return XmlNode();
    }
    return XmlNode(m_document, found.at(0).toElement());
}

int XmlNode::childElementCount() const
{
    int count = 0;
    for (QDomElement e = m_element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        ++count;
    }
    return count;
}

XmlNode XmlNode::childElementAt(int i) const
{
    if (i < 0) {
        return XmlNode();
    }
    for (QDomElement e = m_element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        // Post-decrement counts down over element children only: i = 2 returns the third element
        // child, skipping text and comments.
        if (i-- == 0) {
            return XmlNode(m_document, e);
        }
    }
    return XmlNode();
}

QString XmlNode::text() const
{
    for (QDomNode n = m_element.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isText()) {
            return n.toText().data();
        }
    }
    return QString();
}

} // namespace appinstaller
