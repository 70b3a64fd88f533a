#pragma once
// Popover: a bubble that points at its parent widget, run with exec; a click outside closes it.
// The content widget stays the caller's: when the popover closes or is destroyed the content is
// taken out of it again (hidden, back to the parent it had when given, else without parent).
#include "quillet/QuilletExport.h"
#include <QDialog>
#include <QPainterPath>
#include <QPointer>

namespace quillet {

class QUILLET_API CPopoverDialog : public QDialog
{
    Q_OBJECT
public:
    // Where the bubble opens, seen from the widget it points at.
    enum PopoverDirection
    {
        PopoverUp = 0,
        PopoverDown = 1,
        PopoverLeft = 2,
        PopoverRight = 3,
    };
    Q_ENUM(PopoverDirection)

    // The direction is a PopoverDirection; callers also pass the plain number they were given.
    explicit CPopoverDialog(QWidget* parent = nullptr, int direction = PopoverDown);
    ~CPopoverDialog() override;

    // Values outside the enumeration open downwards.
    void setPopoverDirection(int direction);
    PopoverDirection popoverDirection() const { return m_eDirection; }
    // Space between the bubble's edge and the content (default 12).
    void setContentMargin(int margin);
    int contentMargin() const { return m_iMargin; }
    // The widget that holds the content; callers give it a layout with their content.
    QWidget* GetSetUpUiWidget() const { return m_pHolder; }
    void SetContentWnd(QWidget* content);
    QWidget* contentWnd() const { return m_pContent; }

    int exec() override;
    void done(int result) override;

    static const int kArrowSize = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The bubble with its arrow towards the anchor, as painted for a window of this size.
    QPainterPath outline(const QSize& size) const;
    void placeBesideAnchor();
    void releaseContent();

    PopoverDirection m_eDirection = PopoverDown;
    int m_iMargin = 12;
    QWidget* m_pHolder = nullptr;
    QPointer<QWidget> m_pContent;
    QPointer<QWidget> m_pContentOwner;
};

} // namespace quillet

using quillet::CPopoverDialog;
