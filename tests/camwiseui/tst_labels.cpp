/*
 * Exercises small widgets and layout helpers: CLabel's elided painting, punctuation, tooltip and
 * mouse signals; the colour swatch and its dialog; CEditableLabel strokes; CTitleLabel painting
 * and centring; the CTitleWidget row; and the CLayoutFunction and CHBoxLayout helpers. Painting is
 * checked by rendering a widget alone into a transparent image with paintOf, then comparing whole
 * images or measuring the painted span with paintedColumns. Mouse events go through sendMouse,
 * which calls QApplication::sendEvent, so each handler has run and its signals have been emitted
 * before the next line executes.
 */
#include <QTest>
#include <QTimer>

#include <QApplication>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>

#include "CColorLabel.h"
#include "CEditableLabel.h"
#include "CHBoxLayout.h"
#include "CLabel.h"
#include "CLayoutFunction.h"
#include "CTitleLabel.h"
#include "CTitleWidget.h"
#include "TestMain.h"

using namespace camwise;

namespace {

// The horizontal extent of everything painted (non-transparent) into the image; (-1, -1) if nothing.
QPair<int, int> paintedColumns(const QImage& image)
{
    // The image is scanned column by column; the first opaque pixel in a column marks that column
    // as painted, so the rest of the column is skipped.
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                if (first < 0) {
                    first = x;
                }
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

// What the widget's own paintEvent draws, without its background.
QImage paintOf(QWidget& widget)
{
    // With the image filled transparent and RenderFlags left empty, neither the window background
    // nor any children are drawn, so only the widget's own paintEvent leaves pixels.
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held)
{
    // The press is at (5, 5) in both local and window coordinates.
    QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestLabels : public QObject
{
    Q_OBJECT
private slots:
    void narrowLabelEndsInAnEllipsis_data()
    {
        QTest::addColumn<int>("width");
        // 60 px cannot hold the camera name, so it has to be elided; 300 px holds all of it.
        QTest::newRow("too narrow: elided") << 60;
        QTest::newRow("wide enough: whole") << 300;
    }

    void narrowLabelEndsInAnEllipsis()
    {
        // A tile's title squeezes the camera name; a cut glyph reads as a broken text, an ellipsis does not.
        QFETCH(int, width);
        const QString name = QStringLiteral("Vistro N200 Conference");
        CLabel label;
        label.setStrText(name);
        label.resize(width, 20);
        // The reference QLabel shows the text already elided to CLabel's contents width, so
        // identical images mean CLabel paints exactly that elided string while text() and the
        // tooltip keep the full name.
        QLabel expected;
        expected.resize(width, 20);
        expected.setText(label.fontMetrics().elidedText(name, Qt::ElideRight, label.contentsRect().width()));
        QCOMPARE(paintOf(label), paintOf(expected));
        QCOMPARE(label.text(), name);
        QCOMPARE(label.toolTip(), name);
    }

    void textAndPunctuation()
    {
        CLabel label;
        // The punctuation is appended to the shown text but never to the tooltip.
        label.setStrPunctuation(QStringLiteral(":"));
        label.setStrText(QStringLiteral("Name"));
        QCOMPARE(label.text(), QStringLiteral("Name:"));
        QCOMPARE(label.toolTip(), QStringLiteral("Name"));
        // An empty punctuation string removes the suffix again.
        label.setStrPunctuation(QString());
        QCOMPARE(label.text(), QStringLiteral("Name"));
        QCOMPARE(label.toolTip(), QStringLiteral("Name"));
        // forms write the properties by name
        QVERIFY(label.setProperty("strText", QStringLiteral("Volume")));
        QCOMPARE(label.property("strText").toString(), QStringLiteral("Volume"));
        QCOMPARE(label.text(), QStringLiteral("Volume"));

        // The constructor sets strText but, unlike setStrText, leaves the tooltip empty.
        CLabel withText(QStringLiteral("Shown"));
        QCOMPARE(withText.strText(), QStringLiteral("Shown"));
        QCOMPARE(withText.toolTip(), QString());
    }

    void mouseSignals_data()
    {
        QTest::addColumn<QList<int>>("events");
        QTest::addColumn<QStringList>("signalsRaised");
        const int press = QEvent::MouseButtonPress;
        const int release = QEvent::MouseButtonRelease;
        const int dbl = QEvent::MouseButtonDblClick;
        // The click is signalled on the press itself; a release with no press before it gives
        // nothing.
        QTest::newRow("a press signals before the release") << QList<int>{press} << QStringList{"clicked"};
        QTest::newRow("a release alone signals nothing") << QList<int>{release} << QStringList{};
        // Qt delivers the second press of a double-click as the double-click event
        QTest::newRow("double-click")
            << QList<int>{press, release, dbl, release} << QStringList{"clicked", "double"};
        // Enter and Leave are sent as plain QEvent objects, and each one raises its own signal.
        QTest::newRow("enter and leave")
            << QList<int>{QEvent::Enter, QEvent::Leave} << QStringList{"enter", "leave"};
    }

    void mouseSignals()
    {
        QFETCH(QList<int>, events);
        QFETCH(QStringList, signalsRaised);
        CLabel label;
        QStringList got;
        connect(&label, &CLabel::SignalMouseClicked, [&] { got << "clicked"; });
        connect(&label, &CLabel::SignalDoubleClicked, [&] { got << "double"; });
        connect(&label, &CLabel::SignalMouseEnter, [&] { got << "enter"; });
        connect(&label, &CLabel::SignalMouseLeave, [&] { got << "leave"; });
        for (int type : events) {
            const auto t = QEvent::Type(type);
            // Enter and Leave carry no mouse data; the others are sent as left-button mouse
            // events.
            if (t == QEvent::Enter || t == QEvent::Leave) {
                QEvent event(t);
                QApplication::sendEvent(&label, &event);
            } else {
                // A release reports the buttons still held after it, so none remain down.
                const Qt::MouseButtons held = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
                sendMouse(&label, t, Qt::LeftButton, held);
            }
        }
        QCOMPARE(got, signalsRaised);
    }

    void colorLabel_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QColor>("expected");
        // The swatch starts white; the dialog's choice is taken only when it is accepted on an
        // enabled swatch.
        QTest::newRow("a chosen colour is taken") << true << true << QColor(0, 128, 255);
        QTest::newRow("a cancelled dialog keeps the colour") << true << false << QColor(255, 255, 255);
        QTest::newRow("a disabled swatch opens nothing") << false << true << QColor(255, 255, 255);
    }

    void colorLabel()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, accept);
        QFETCH(QColor, expected);
        QWidget page;
        auto* swatch = new CColorLabel(&page);
        // White framed in black, the inverse of white.
        QCOMPARE(swatch->styleSheet(), CLabel::colorStyleSheet(255, 255, 255));
        QVERIFY(swatch->styleSheet().contains(QLatin1String("border-color: rgb(0,0,0)")));
        swatch->setEnabled(enabled);

        bool dialogRan = false;
        // The single shot runs inside the modal dialog's own event loop, because the press blocks
        // until the dialog closes; dialogRan is checked straight after the press.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                return;
            }
            dialogRan = true;
            // The dialog opens on the swatch's current colour.
            QCOMPARE(dialog->currentColor(), QColor(255, 255, 255));
            dialog->setCurrentColor(QColor(0, 128, 255));
            accept ? dialog->accept() : dialog->reject();
        });
        sendMouse(swatch, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(dialogRan, enabled);
        // A disabled swatch never creates its dialog, so the queued lambda finds no modal widget
        // and returns.
        QCOMPARE(swatch->colorDialog() != nullptr, enabled);

        // Starting at -1 means a channel that GetColor leaves unwritten fails the compare.
        int r = -1, g = -1, b = -1;
        swatch->GetColor(r, g, b);
        QCOMPARE(QColor(r, g, b), expected);
        QCOMPARE(swatch->styleSheet(),
                 CLabel::colorStyleSheet(expected.red(), expected.green(), expected.blue()));
    }

    void colorStyleSheetFramesInTheInverse()
    {
        // The border takes 255 minus each channel: 255 - 0 = 255, 255 - 128 = 127 and 255 - 255 =
        // 0.
        QCOMPARE(CLabel::colorStyleSheet(0, 128, 255),
                 QStringLiteral("background-color:rgb(0,128,255);border-width:1px;border-style: solid;"
                                "border-color: rgb(255,127,0);"));
        CLabel label;
        label.SetBackgroundColor(QColor(10, 20, 30));
        QCOMPARE(label.styleSheet(), CLabel::colorStyleSheet(10, 20, 30));
    }

    void editableLabelDrawsStrokes()
    {
        CEditableLabel label;
        label.resize(100, 60);
        label.show();
        // The right button neither starts a stroke nor stores one.
        QTest::mousePress(&label, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
        QTest::mouseRelease(&label, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
        QVERIFY(label.strokes().isEmpty());

        QTest::mousePress(&label, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
        // A move with the left button held adds its point to the open stroke.
        QMouseEvent move(QEvent::MouseMove, QPointF(90, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&label, &move);
        QCOMPARE(label.currentStroke(), QPolygon(QVector<QPoint>{QPoint(10, 20), QPoint(90, 20)}));
        // The release stores the stroke and clears the open one.
        QTest::mouseRelease(&label, Qt::LeftButton, Qt::NoModifier, QPoint(90, 20));
        QCOMPARE(label.strokes().size(), 1);
        QVERIFY(label.currentStroke().isEmpty());

        // a move without the button down draws nothing
        QMouseEvent idle(QEvent::MouseMove, QPointF(30, 40), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&label, &idle);
        QVERIFY(label.currentStroke().isEmpty());

        // (50, 20) lies on the stored line from x 10 to 90 and is painted red; (50, 40), where
        // only the idle move went, stays transparent.
        const QImage painted = paintOf(label);
        QCOMPARE(QColor(painted.pixel(50, 20)), QColor(255, 0, 0));
        QCOMPARE(qAlpha(painted.pixel(50, 40)), 0);

        // OnPreviewChanged drops every stroke, so the red line is gone from the next paint.
        label.OnPreviewChanged();
        QVERIFY(label.strokes().isEmpty());
        QCOMPARE(qAlpha(paintOf(label).pixel(50, 20)), 0);
    }

    void emptyTitlePaintsNothing()
    {
        QWidget parent;
        parent.resize(300, 40);
        // A 3 px box frame would show if anything were painted, yet an empty title draws not even
        // its frame.
        auto* title = new CTitleLabel(&parent);
        title->setGeometry(0, 0, 300, 40);
        title->setFrameShape(QFrame::Box);
        title->setLineWidth(3);
        QCOMPARE(paintedColumns(paintOf(*title)).first, -1);
        title->SetText(QStringLiteral("Title"));
        QCOMPARE(title->toolTip(), QStringLiteral("Title"));
        // Setting text also sets the tooltip, and column 0 is now painted by the frame.
        QCOMPARE(paintedColumns(paintOf(*title)).first, 0); // now the frame is drawn
    }

    void titleCentresOnParent_data()
    {
        QTest::addColumn<int>("labelX");
        QTest::addColumn<int>("labelWidth");
        QTest::addColumn<QString>("placement");
        // the parent is 400 wide: its centre is at x = 199
        QTest::newRow("parent's centre right of the label") << 0 << 150 << "right";
        // The parent's centre falls at local x 49; the text fits on both sides of it.
        QTest::newRow("parent's centre inside, room on both sides") << 150 << 220 << "parent centre";
        // The parent's centre falls at local x 9, too close to the left edge for half the text, so
        // the text is pushed to the left edge instead.
        QTest::newRow("parent's centre too near the left edge") << 190 << 200 << "left";
        QTest::newRow("label centred in the parent") << 100 << 200 << "parent centre";
    }

    void titleCentresOnParent()
    {
        QFETCH(int, labelX);
        QFETCH(int, labelWidth);
        QFETCH(QString, placement);
        QWidget parent;
        parent.resize(400, 40);
        auto* title = new CTitleLabel(&parent);
        title->setGeometry(labelX, 0, labelWidth, 40);
        title->SetText(QStringLiteral("MMMM"));
        // Bounds the painted span below: it must not be wider than one copy of the text.
        const int textWidth = title->fontMetrics().horizontalAdvance(QStringLiteral("MMMM"));
        const QPair<int, int> columns = paintedColumns(paintOf(*title));
        QVERIFY(columns.first >= 0);
        const int slack = 3; // glyph side bearings
        if (placement == QLatin1String("right")) {
            // The last painted column must sit within slack of the label's last column.
            QVERIFY2(qAbs(columns.second - (labelWidth - 1)) <= slack,
                     qPrintable(QString::number(columns.second)));
        } else if (placement == QLatin1String("left")) {
            QVERIFY2(columns.first <= slack, qPrintable(QString::number(columns.first)));
        } else {
            // The parent's centre is mapped into the label's coordinates before it is compared
            // with the midpoint of the painted span.
            const int parentCentre = title->mapFrom(&parent, parent.rect().center()).x();
            const int textCentre = (columns.first + columns.second) / 2;
            QVERIFY2(qAbs(textCentre - parentCentre) <= slack,
                     qPrintable(QStringLiteral("%1 vs %2").arg(textCentre).arg(parentCentre)));
        }
        QVERIFY(columns.second - columns.first <= textWidth + slack);
    }

    void titleWidgetRow()
    {
        CTitleWidget row;
        // The parts are found by object name; the icon stays hidden until it is given a non-null
        // pixmap, and a null pixmap hides it again.
        QLabel* icon = row.findChild<QLabel*>(QStringLiteral("pIconLabel"));
        QVERIFY(icon);
        QVERIFY(row.findChild<CTitleLabel*>(QStringLiteral("pTitleLabel")));
        QVERIFY(icon->isHidden());
        QPixmap picture(16, 16);
        picture.fill(Qt::blue);
        row.SetIcon(picture);
        QVERIFY(!icon->isHidden());
        row.SetIcon(QPixmap());
        QVERIFY(icon->isHidden());

        row.SetTitle(QStringLiteral("Settings"));
        QCOMPARE(row.GetTitle(), QStringLiteral("Settings"));
        auto* button = new QPushButton;
        row.AddWidget(button);
        // Added widgets go after the icon and the title, at index 2.
        QCOMPARE(row.rowLayout()->indexOf(button), 2);
        // The title expands with stretch 1, so it takes the row's spare width.
        QCOMPARE(row.titleLabel()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(row.titleLabel()->sizePolicy().horizontalStretch(), 1);
    }

    void layoutFunctions()
    {
        // A null layout or item gives -1 or nullptr, and ClearLayout simply returns.
        QCOMPARE(CLayoutFunction::IndexOfItem(nullptr, nullptr), -1);
        QCOMPARE(CLayoutFunction::TakeWidgetItem(nullptr, nullptr), static_cast<QLayoutItem*>(nullptr));
        CLayoutFunction::ClearLayout(nullptr);

        QWidget host;
        auto* layout = new CHBoxLayout(&host);
        auto* a = new QLabel(&host);
        auto* b = new QLabel(&host);
        auto* spacer = new QSpacerItem(10, 10);
        layout->AddWidget(a);
        layout->AddItem(spacer, 3);
        // b is put before a; a null anchor or a null widget adds nothing, which leaves b, a and
        // the spacer.
        layout->InsertWidget(a, b); // before a
        layout->InsertWidget(nullptr, new QLabel(&host));
        layout->InsertWidget(0, nullptr);
        QCOMPARE(layout->count(), 3);
        QCOMPARE(layout->indexOf(b), 0);
        // The stretch passed to AddItem is kept on the spacer at index 2.
        QCOMPARE(CLayoutFunction::IndexOfItem(layout, spacer), 2);
        QCOMPARE(layout->stretch(2), 3);
        QCOMPARE(CLayoutFunction::IndexOfItem(layout, nullptr), -1);

        QCOMPARE(CLayoutFunction::TakeWidgetItem(layout, nullptr), static_cast<QLayoutItem*>(nullptr));
        // The taken item is out of the layout and owned by the caller, who deletes it; the widget
        // itself survives.
        QLayoutItem* taken = CLayoutFunction::TakeWidgetItem(layout, a);
        QVERIFY(taken);
        QCOMPARE(taken->widget(), a);
        delete taken;
        QCOMPARE(layout->count(), 2);

        layout->AddWidget(a);
        // A nested layout counts as one item, giving b, the spacer, a and that layout.
        layout->AddLayout(new QHBoxLayout);
        QCOMPARE(layout->count(), 4);
        CLayoutFunction::ClearLayout(layout);
        QCOMPARE(layout->count(), 0);
        QCOMPARE(a->parentWidget(), &host); // the widgets stay
    }
};

VISTRO_TEST_MAIN(TestLabels)
#include "tst_labels.moc"
