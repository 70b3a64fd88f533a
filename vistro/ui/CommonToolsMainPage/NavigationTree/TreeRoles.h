#pragma once
// Item data roles of the navigation tree and its popup lists.
#include <Qt>

namespace commontoolsfw {

enum TreeRole
{
    NameRole = Qt::UserRole + 2000,        // the painted name
    LevelRole = Qt::UserRole + 2001,       // false for a node, true for a child
    MenuRowRole = Qt::UserRole + 2002,     // a row of an ItemMenuList
    HasChildrenRole = Qt::UserRole + 2003, // the node has children
    ChildIconRole = Qt::UserRole + 2004,   // a popup child's icon path (kept, not drawn)
    IconRole = Qt::UserRole + 2005,        // a node's icon path; "**" stands for "nor" or "sli"
    ExpandedRole = Qt::UserRole + 2006,    // the node is expanded
    CurrentRole = Qt::UserRole + 2007,     // drawn as the current node
    TabsInfoRole = Qt::UserRole + 2008,    // the entry's TabsInfo
};

// Not a data role: what ItemDelegate::hitTest returns for a press on a node's expand arrow.
const int ArrowHit = Qt::UserRole + 3001;

} // namespace commontoolsfw
