#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "gantry/CToolTip.h"
#include "quillet/QuilletSkin.h"

namespace gantry {

namespace {

// Gap between the arrow's tip and the anchor point, and the arrow's depth and half height.
const int kGap = 8;
const int kArrowDepth = 6;
const int kArrowHalf = 6;
// Gap between the note and the field when it has to sit above it.
const int kAboveGap = 4;
// Longer texts wrap at this width, so that a note never reaches across the whole dialog.
const int kMaxTextWidth = 260;

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}

// The note itself: a top-level tool-tip window that never takes input or the focus, and an event
// filter on the application that hides it once the user acts.
class TipBalloon : public QWidget
{
public:
    enum Side
    {
        LeftOfAnchor, // arrow on the right edge, pointing at the anchor
        RightOfField, // arrow on the left edge, pointing at the field's right edge
        AboveField,   // arrow at the bottom edge, pointing down at the field
    };

    TipBalloon()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                               Qt::WindowTransparentForInput)
    {
        setObjectName(QStringLiteral("gantryToolTip"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        // Shaped by a mask rather than a translucent background, so that the arrow and the round
        // corners look right without a compositing window manager too.
        setFocusPolicy(Qt::NoFocus);
        auto* layout = new QHBoxLayout(this);
        m_pLabel = new QLabel(this);
        m_pLabel->setObjectName(QStringLiteral("gantryToolTipLabel"));
        m_pLabel->setWordWrap(true);
        m_pLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The note draws its own background; the skin's label rules must not paint over it.
        m_pLabel->setStyleSheet(
            QStringLiteral("QLabel { color: #ffffff; background: transparent; border: none; }"));
        layout->addWidget(m_pLabel);
    }

    QString text() const { return isVisible() ? m_pLabel->text() : QString(); }

    void showAt(const QPoint& anchor, const QString& text, QWidget* field)
    {
        if (m_pWindow) {
            m_pWindow->removeEventFilter(this);
        }
        if (m_pField) {
            m_pField->removeEventFilter(this);
        }
        m_pField = field;
        m_pWindow = field ? field->window() : nullptr;
        if (m_pWindow) {
            m_pWindow->installEventFilter(this);
        }
        if (m_pField) {
            m_pField->installEventFilter(this);
        }
        if (!m_bFiltering) {
            qApp->installEventFilter(this);
            m_bFiltering = true;
        }

        m_pLabel->setText(text);
        m_pLabel->setFont(field ? field->font() : QApplication::font());
        // Measured in the font the skin gives the label, so that no text runs past the edge.
        m_pLabel->ensurePolished();
        const int textWidth = qMin(kMaxTextWidth, m_pLabel->fontMetrics().horizontalAdvance(text) + 2);
        m_pLabel->setFixedWidth(textWidth);
        m_anchor = anchor;
        place(anchor, field);
        setMask(QRegion(outline().toFillPolygon().toPolygon()));
        show();
        raise();
        update();
    }

    void hideTip()
    {
        hide();
        if (m_bFiltering) {
            qApp->removeEventFilter(this);
            m_bFiltering = false;
        }
        if (m_pWindow) {
            m_pWindow->removeEventFilter(this);
        }
        if (m_pField) {
            m_pField->removeEventFilter(this);
        }
        m_pWindow = nullptr;
        m_pField = nullptr;
    }

protected:
    bool passedOnByField(QObject* watched) const
    {
        auto* target = qobject_cast<QWidget*>(watched);
        return m_pField && target && target != m_pField && target->isAncestorOf(m_pField);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            // A key that reaches the field's parents was first the field's own: Return, which a
            // line edit passes on to its dialog, raised this tip there and is not a new act.
            if (!isModifierKey(static_cast<QKeyEvent*>(event)->key()) && !passedOnByField(watched)) {
                hideTip();
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::Wheel:
        case QEvent::InputMethod:
            hideTip();
            break;
        case QEvent::ApplicationStateChange:
            if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
                hideTip();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
        case QEvent::Close:
        case QEvent::WindowStateChange:
            if (watched == m_pWindow || watched == m_pField) {
                hideTip();
            }
            break;
        default:
            break;
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Dark and opaque: readable over either skin, and unlike any field or button. The outline
        // takes the skin's secondary text colour, which stands out from the skin's panels, so on the
        // dark skin the edge and the arrow do not melt into the dark column.
        p.setPen(QPen(borderColor(), 1));
        p.setBrush(QColor(38, 40, 46));
        p.drawPath(outline());
    }

private:
    // The fields and buttons of the window the field belongs to, in global coordinates.
    static QList<QRect> controlsOf(const QWidget* field)
    {
        QList<QRect> list;
        if (!field) {
            return list;
        }
        for (const QWidget* w : field->window()->findChildren<QWidget*>()) {
            if (w->isVisible() &&
                (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
                 qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
                 qobject_cast<const QAbstractSlider*>(w))) {
                list << QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
            }
        }
        return list;
    }

    // Left of the field where the screen has room; else right of it, then above it. Whichever side
    // is taken, the note covers no field or button of the window: with the window dragged partly
    // off the screen the room beside the field may be gone, and a note over the next field hides
    // what the user has to type.
    void place(const QPoint& anchor, const QWidget* field)
    {
        const QScreen* screen = QGuiApplication::screenAt(anchor);
        if (!screen && field) {
            screen = field->window()->screen();
        }
        if (!screen) {
            screen = QGuiApplication::primaryScreen();
        }
        const QRect area =
            screen ? screen->availableGeometry() : QRect(anchor - QPoint(2000, 2000), QSize(4000, 4000));
        const QRect fieldRect =
            field ? QRect(field->mapToGlobal(QPoint(0, 0)), field->size()) : QRect(anchor, QSize(1, 1));
        const QList<QRect> controls = controlsOf(field);

        struct Choice
        {
            Side side;
            QRect rect;
            bool fits;  // on the screen as it stands, pointing at the field
            bool clear; // over no control
        };
        QList<Choice> choices;
        for (Side side : {LeftOfAnchor, RightOfField, AboveField}) {
            m_side = side;
            applyMargins();
            const QSize size = sizeHint();
            QPoint topLeft;
            if (side == LeftOfAnchor) {
                topLeft = QPoint(anchor.x() - kGap - size.width(), anchor.y() - size.height() / 2);
            } else if (side == RightOfField) {
                topLeft = QPoint(fieldRect.right() + 1 + kGap, anchor.y() - size.height() / 2);
            } else {
                topLeft = QPoint(anchor.x(), fieldRect.top() - kAboveGap - size.height());
            }
            const QRect wanted(topLeft, size);
            QRect rect = wanted;
            rect.moveLeft(
                qBound(area.left(), rect.left(), qMax(area.left(), area.right() + 1 - size.width())));
            rect.moveTop(qBound(area.top(), rect.top(), qMax(area.top(), area.bottom() + 1 - size.height())));
            const bool fits = side == AboveField ? rect.top() == wanted.top() : rect.left() == wanted.left();
            bool clear = true;
            for (const QRect& control : controls) {
                clear = clear && !rect.intersects(control);
            }
            choices.append({side, rect, fits, clear});
        }
        Choice chosen = choices.first();
        bool found = false;
        for (bool needFit : {true, false}) {
            for (const Choice& choice : choices) {
                if (!found && choice.clear && (choice.fits || !needFit)) {
                    chosen = choice;
                    found = true;
                }
            }
        }
        m_side = chosen.side;
        applyMargins();
        setGeometry(chosen.rect);
    }

    QColor borderColor() const
    {
        const QColor skin = quillet::SkinColor(QStringLiteral("secondaryText"));
        return skin.isValid() ? skin : QColor(110, 113, 120);
    }

    // Where along its side the arrow points: at the anchor, kept within the rounded body.
    qreal arrowAt(bool horizontal) const
    {
        const QPoint local = mapFromGlobal(m_anchor);
        if (horizontal) {
            return qBound<qreal>(4 + kArrowHalf, local.y(), height() - kArrowDepth - 4 - kArrowHalf);
        }
        return qBound<qreal>(4 + kArrowHalf, qMax(16, local.x() + 16), width() - 4 - kArrowHalf);
    }

    // The rounded body with its arrow.
    QPainterPath outline() const
    {
        const QRectF body = bodyRect();
        QPainterPath path;
        path.addRoundedRect(body, 4, 4);
        QPainterPath arrow;
        if (m_side == LeftOfAnchor) {
            const qreal mid = arrowAt(true);
            arrow.moveTo(body.right() - 1, mid - kArrowHalf);
            arrow.lineTo(width() - 0.5, mid);
            arrow.lineTo(body.right() - 1, mid + kArrowHalf);
        } else if (m_side == RightOfField) {
            const qreal mid = arrowAt(true);
            arrow.moveTo(body.left() + 1, mid - kArrowHalf);
            arrow.lineTo(0.5, mid);
            arrow.lineTo(body.left() + 1, mid + kArrowHalf);
        } else {
            const qreal x = arrowAt(false);
            arrow.moveTo(x - kArrowHalf, body.bottom() - 1);
            arrow.lineTo(x, height() - 0.5);
            arrow.lineTo(x + kArrowHalf, body.bottom() - 1);
        }
        arrow.closeSubpath();
        return path.united(arrow);
    }

    QRectF bodyRect() const
    {
        QRectF r(rect());
        r.adjust(0.5, 0.5, -0.5, -0.5);
        if (m_side == LeftOfAnchor) {
            r.setRight(r.right() - kArrowDepth);
        } else if (m_side == RightOfField) {
            r.setLeft(r.left() + kArrowDepth);
        } else {
            r.setBottom(r.bottom() - kArrowDepth);
        }
        return r;
    }

    void applyMargins()
    {
        if (m_side == LeftOfAnchor) {
            layout()->setContentsMargins(10, 6, 10 + kArrowDepth, 6);
        } else if (m_side == RightOfField) {
            layout()->setContentsMargins(10 + kArrowDepth, 6, 10, 6);
        } else {
            layout()->setContentsMargins(10, 6, 10, 6 + kArrowDepth);
        }
        layout()->invalidate();
        layout()->activate();
    }

    QLabel* m_pLabel = nullptr;
    QPointer<QWidget> m_pWindow;
    QPointer<QWidget> m_pField;
    QPoint m_anchor;
    Side m_side = LeftOfAnchor;
    bool m_bFiltering = false;
};

QPointer<TipBalloon> g_balloon; // GUI thread only

TipBalloon* balloon(bool create)
{
    if (!g_balloon && create) {
        g_balloon = new TipBalloon;
        // Gone with the application object, like every other top-level window.
        QObject::connect(qApp, &QObject::destroyed, [] { delete g_balloon.data(); });
    }
    return g_balloon.data();
}

QWidget* fieldAt(const QPoint& anchor)
{
    // The anchor is the field's left edge: look a little inside it.
    QWidget* w = QApplication::widgetAt(anchor + QPoint(2, 0));
    if (w && w->window() && w->window()->objectName() == QLatin1String("gantryToolTip")) {
        return nullptr;
    }
    return w;
}

} // namespace

void CToolTip::ShowText(const QPoint& globalPos, const QString& text, QWidget* widget)
{
    if (text.isEmpty()) {
        HideText();
        return;
    }
    balloon(true)->showAt(globalPos, text, widget ? widget : fieldAt(globalPos));
}

void CToolTip::HideText()
{
    if (TipBalloon* b = balloon(false)) {
        b->hideTip();
    }
}

QString CToolTip::Text()
{
    TipBalloon* b = balloon(false);
    return b ? b->text() : QString();
}

QRect CToolTip::Geometry()
{
    TipBalloon* b = balloon(false);
    return (b && b->isVisible()) ? b->geometry() : QRect();
}

} // namespace gantry
