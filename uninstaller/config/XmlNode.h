#pragma once
// A small reader over one XML document: an element together with the document that owns it, so a
// copy stays valid after the node it came from is gone.
#include <QDomDocument>
#include <QDomElement>
#include <QString>

namespace appinstaller {

class XmlNode
{
public:
    XmlNode() = default;

    // false for an empty path or a file that cannot be read; a file that does not parse gives an
    // empty document (and a null node) rather than an error.
    [[nodiscard]] bool open(const QString& path);

    [[nodiscard]] bool isNull() const { return m_element.isNull(); }
    // The first descendant element with that tag, in document order.
    XmlNode firstElementByTag(const QString& tag) const;
    int childElementCount() const;
    // Counted over element children only; a null node when out of range.
    XmlNode childElementAt(int i) const;
    // The data of the first text child; empty when there is none.
    QString text() const;

private:
    XmlNode(const QDomDocument& document, const QDomElement& element);

    QDomDocument m_document;
    QDomElement m_element;
};

} // namespace appinstaller
