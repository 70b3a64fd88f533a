// The agent's view of the tiles' floating bars: the real pointer and the X server's stacking order, so
// that a test sees what a window manager did to them.
#include "E2eAgent.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QX11Info>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

// The window's place among the root window's children, bottom first, through whatever frame a
// window manager put around it; -1 when not found.
int stackIndex(xcb_window_t window)
{
    // The ascent needs the X connection; without it no stacking order can be read and the answer
    // is -1.
    xcb_connection_t* c = QX11Info::connection();
    const xcb_window_t root = QX11Info::appRootWindow();
    if (!c) {
        return -1;
    }
    // The loop climbs parent by parent until it reaches a child of the root, so a window manager's
    // frame is what gets compared, not the client window it holds.
    xcb_window_t top = window;
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
        if (!tree) {
            return -1;
        }
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == root || parent == XCB_NONE) {
            break;
        }
        top = parent;
    }
    // The root's children come back in stacking order, bottom first, so a larger index means a
    // window stacked higher.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) {
        return -1;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    int index = -1;
    // The loop runs to the end, so if the same window were listed twice the last position would
    // win.
    for (int i = 0; i < count; ++i) {
        if (children[i] == top) {
            index = i;
        }
    }
    std::free(tree);
    return index;
}

// Counts the hides of one widget while it lives.
class HideCounter : public QObject
{
public:
    // Parented to the target, the counter is deleted with the widget; the filter only counts and
    // never consumes an event.
    explicit HideCounter(QWidget* target) : QObject(target) { target->installEventFilter(this); }
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        hides += event->type() == QEvent::Hide ? 1 : 0;
        return false;
    }
    int hides = 0;
};

// Only a visible top-level of that class counts; the first one found is returned, null when none
// is shown.
QWidget* mainPage()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->inherits("commontoolsfw::CommonToolsMainPage")) {
            return w;
        }
    }
    return nullptr;
}

} // namespace

// Tiles are numbered from 1 in the order orderedTiles gives: window 2 takes tiles.at(1).
QWidget* E2eAgent::tileBar(int window) const
{
    const QList<QWidget*> tiles = orderedTiles();
    if (window < 1 || window > tiles.size()) {
        return nullptr;
    }
    // The tile's rectangle is put in global coordinates, because a top-level bar's geometry is
    // global; the first bar that overlaps it is taken.
    const QRect area(tiles.at(window - 1)->mapToGlobal(QPoint(0, 0)), tiles.at(window - 1)->size());
    for (QWidget* bar : QApplication::topLevelWidgets()) {
        if (bar->inherits("camwise::PreviewWinBottom") && area.intersects(bar->geometry())) {
            return bar;
        }
    }
    return nullptr;
}

QString E2eAgent::hoverTile(int window)
{
    const QList<QWidget*> tiles = orderedTiles();
    if (window < 1 || window > tiles.size()) {
        return "no-tile";
    }
    QWidget* tile = tiles.at(window - 1);
    // The pointer goes to the horizontal middle but a third of the way down: a 300-pixel-tall tile
    // gets y = 100.
    QCursor::setPos(tile->mapToGlobal(QPoint(tile->width() / 2, tile->height() / 3)));
    return "moved";
}

QString E2eAgent::pointAt(const QString& name)
{
    QWidget* page = mainPage();
    // findChild searches the whole widget tree under the page, not only its direct children.
    QWidget* target = page ? page->findChild<QWidget*>(name) : nullptr;
    if (!target || !target->isVisible()) {
        return "no-widget";
    }
    QCursor::setPos(target->mapToGlobal(target->rect().center()));
    return "moved";
}

QString E2eAgent::pointAtBarButton(int window, const QString& button)
{
    QWidget* bar = tileBar(window);
    // The bar itself must be shown before its button is looked for.
    auto* press = bar && bar->isVisible() ? bar->findChild<QPushButton*>(button) : nullptr;
    if (!press || !press->isVisible()) {
        return "no-button";
    }
    QCursor::setPos(press->mapToGlobal(press->rect().center()));
    return "moved";
}

QString E2eAgent::barState(int window) const
{
    QWidget* bar = tileBar(window);
    QWidget* page = mainPage();
    if (!bar || !page) {
        return "no-bar";
    }
    const bool visible = bar->isVisible();
    // A hidden bar never counts as above. If the main page's index is not found (-1), any found
    // bar counts as above.
    const bool above =
        visible && stackIndex(xcb_window_t(bar->winId())) > stackIndex(xcb_window_t(page->winId()));
    return QString("visible=%1 above=%2").arg(visible ? 1 : 0).arg(above ? 1 : 0);
}

void E2eAgent::restOnBar(const QString& id, int window, int ms)
{
    QWidget* bar = tileBar(window);
    if (!bar || !bar->isVisible()) {
        reply(id, "no-bar");
        return;
    }
    // The counter is installed before the pointer moves, so a hide caused by that move is counted
    // too.
    auto* counter = new HideCounter(bar);
    // A point of the bar between its buttons.
    QCursor::setPos(bar->mapToGlobal(QPoint(4, bar->height() / 2)));
    // The answer comes from a timer, so the GUI thread keeps running and other commands are
    // answered during the wait; the lambda then deletes the counter.
    QTimer::singleShot(ms, this, [this, id, bar, counter] {
        reply(id, QString("visible=%1 hides=%2").arg(bar->isVisible() ? 1 : 0).arg(counter->hides));
        delete counter;
    });
}
