#pragma once
// Paints the navigation tree's rows (white rows with icon, name and expand arrow, red when hovered)
// and the rows of its popup lists, and reports presses on a node's expand arrow as ArrowHit.
#include <QColor>

#include "StyledDelegate.h"

namespace commontoolsfw {

class ItemDelegate : public StyledDelegate
{
    Q_OBJECT
public:
    explicit ItemDelegate(QObject* parent = nullptr);
    ~ItemDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    int hitTest(const QPoint& point, const QStyleOptionViewItem& option,
                const QModelIndex& index) const override;
    virtual void paintMenuItem(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const;
    virtual void paintIcon(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const;

    // The icon file painted for a node: "**" in the path becomes "sli" when hot (hovered or
    // current), else "nor".
    static QString nodeIconPath(const QString& path, bool hot);
    // Where a node's expand arrow is drawn and hit.
    static QRect arrowRect(const QRect& row);

private:
    QColor m_colorBackground{"#ffffff"};
    QColor m_colorHighlight{"#FA3239"};
    QColor m_colorName{"#545454"};
    QColor m_colorNameHighlight{"#ffffff"};
    // Colours of the popup rows and the current marker; nothing sets them.
    QColor m_colorMenuHover;
    QColor m_colorMenuBackground;
    QColor m_colorMenuText;
    QColor m_colorMenuSeparator;
    QColor m_colorMenuNodeText;
    QColor m_colorCurrentMark;
};

} // namespace commontoolsfw
