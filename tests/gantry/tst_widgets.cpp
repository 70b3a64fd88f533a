/*
 * Drives the gantry widgets in a real widget application: tip dialogs answered from a TipScript
 * instead of a user, the password field's visibility toggle, focus signals, resource paths, the
 * shadow margin, dragging a frameless window, and where a CToolTip note stands and when it goes.
 * The tooltip cases build a TipForm, a frameless window with a field above a button, placed at a
 * chosen screen point. They then read the note back through CToolTip::Text and CToolTip::Geometry,
 * and reach its window by object name. Each tooltip case ends with HideText, so no note carries
 * into the next row.
 */
#include <QSignalSpy>
#include <QTest>

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "TestMain.h"
#include "gantry/CToolTip.h"
#include "gantry/FrameLessWidget.h"
#include "gantry/GantryTestControl.h"
#include "gantry/LeftIconLineEdit.h"
#include "gantry/ShadowWidget.h"
#include "gantry/TipDialog.h"

using namespace gantry;

class TestGantryWidgets : public QObject
{
    Q_OBJECT
private slots:
    // The script holds answers queued before the dialog opens; with none queued the dialog returns
    // 0, the same as a declined question.
    void tipDialogsAreScripted_data()
    {
        QTest::addColumn<bool>("twoButtons");
        QTest::addColumn<QList<int>>("script");
        QTest::addColumn<int>("expected");
        QTest::newRow("question confirmed") << true << QList<int>{1} << 1;
        QTest::newRow("question declined") << true << QList<int>{0} << 0;
        QTest::newRow("message confirmed") << false << QList<int>{1} << 1;
        QTest::newRow("nothing scripted") << false << QList<int>{} << 0;
    }

    void tipDialogsAreScripted()
    {
        QFETCH(bool, twoButtons);
        QFETCH(QList<int>, script);
        QFETCH(int, expected);
        TipScript tips;
        for (int a : script) {
            tips.answer(a);
        }
        // 4 is passed as the picture and comes back in ShownTip.picture.
        const int answer =
            twoButtons
                ? TipDialog::showMessageInfoOkAndCancelBtn(4, QString(), QStringLiteral("Low resolution"),
                                                           QStringLiteral("Confirm"),
                                                           QStringLiteral("UndoMerge"), nullptr)
                : TipDialog::showMessageInfo(4, QStringLiteral("Hint"), QStringLiteral("Exit?"));
        QCOMPARE(answer, expected);
        QCOMPARE(tips.shown().size(), 1);
        const ShownTip shown = tips.shown().first();
        QCOMPARE(shown.picture, 4);
        QCOMPARE(shown.cancelText, twoButtons ? QStringLiteral("UndoMerge") : QString());
        // A one-button message has an empty cancel text and "OK" as its confirm text.
        QCOMPARE(shown.okText, twoButtons ? QStringLiteral("Confirm") : QStringLiteral("OK"));
    }

    // Clicking the check button shows the text, and setPasswordVisible(false) both unchecks the
    // button and restores Password mode, so the button and the echo mode stay in step whichever
    // side changes; the icon size set earlier survives.
    void passwordEditHidesUntilAsked()
    {
        PasswordLineEdit edit;
        edit.setIcon(QStringLiteral(":/Gantry/eye_closed.svg"), QStringLiteral(":/Gantry/eye_open.svg"));
        edit.setIconSize(QSize(28, 28));
        edit.setCheckBtnIcon(QStringLiteral(":/Gantry/eye_closed.svg"),
                             QStringLiteral(":/Gantry/eye_open.svg"));
        QCOMPARE(edit.echoMode(), QLineEdit::Password);
        QVERIFY(!edit.isPasswordVisible());

        edit.checkButton()->click();
        QVERIFY(edit.isPasswordVisible());
        QCOMPARE(edit.echoMode(), QLineEdit::Normal);

        edit.setPasswordVisible(false);
        QVERIFY(!edit.checkButton()->isChecked());
        QCOMPARE(edit.echoMode(), QLineEdit::Password);
        QCOMPARE(edit.iconSize(), QSize(28, 28));
    }

    void focusSignals()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* password = new PasswordLineEdit(&window);
        auto* other = new LeftIconLineEdit(&window);
        layout->addWidget(password);
        layout->addWidget(other);
        // Giving the other field focus first, and waiting for it, starts the spies from a state
        // where the password field has no focus; focus changes arrive through the event loop,
        // hence the QTRY waits.
        other->setFocus();
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(other->hasFocus());
        QSignalSpy in(password, &LeftIconLineEdit::signalFocusIn);
        QSignalSpy out(password, &LeftIconLineEdit::signalFocusOut);
        password->setFocus();
        QTRY_COMPARE(in.count(), 1);
        QCOMPARE(out.count(), 0);
        other->setFocus();
        QTRY_COMPARE(out.count(), 1);
    }

    // Callers use both the short and the longer folder paths, so both must resolve.
    void resourcesCallersName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("loading") << ":/Gantry/Loading.gif";
        QTest::newRow("loading, dialog path") << ":/Gantry/images/Gantry/Dialog/Loading.gif";
        QTest::newRow("add") << ":/Gantry/common_add.svg";
        QTest::newRow("minus") << ":/Gantry/common_minus.svg";
        QTest::newRow("add, common path") << ":/Gantry/Common/common_add.svg";
        QTest::newRow("minus, common path") << ":/Gantry/Common/common_minus.svg";
    }

    void resourcesCallersName()
    {
        QFETCH(QString, path);
        QVERIFY(QFile::exists(path));
        // Existing is not enough: each file must also render to a 24x24 pixmap.
        QVERIFY(!QIcon(path).pixmap(24, 24).isNull());
    }

    void shadowWidgetKeepsLayoutsInsideItsPanel()
    {
        ShadowWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(QStringLiteral("About"), &window);
        layout->addWidget(label);
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.isWindow());
        // With zero layout margins the label still starts kShadowWidth in from each edge, so the
        // widget itself keeps layouts off the shadow border.
        QCOMPARE(label->geometry().topLeft(), QPoint(ShadowWidget::kShadowWidth, ShadowWidget::kShadowWidth));
    }

    void frameLessWidgetMovesByDragging()
    {
        FrameLessWidget window;
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        window.setGeometry(100, 100, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint start = window.pos();
        // Pressing at (10, 10) and moving to (40, 30) is a drag of (30, 20), and the window must
        // move by exactly that; the move event is built by hand so it carries LeftButton as held.
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QMouseEvent move(QEvent::MouseMove, QPoint(40, 30), window.mapToGlobal(QPoint(40, 30)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &move);
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
        QCOMPARE(window.pos(), start + QPoint(30, 20));
    }

    // A note beside a field: left of the anchor, over no input or button, never taking the focus
    // or a click; it stays while the user only moves the mouse and goes once the user acts.
    void toolTipStaysBesideTheField_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("stays");
        QTest::newRow("mouse moves over the button") << "hover" << true;
        QTest::newRow("a modifier alone") << "shift" << true;
        QTest::newRow("typing in the field") << "type" << false;
        QTest::newRow("click on the button below") << "click" << false;
        QTest::newRow("window moved") << "move" << false;
        QTest::newRow("window hidden") << "hide" << false;
        QTest::newRow("empty text") << "empty" << false;
    }
    void toolTipStaysBesideTheField()
    {
        QFETCH(QString, action);
        QFETCH(bool, stays);
        TipForm form(QPoint(500, 200));
        form.edit->setFocus();
        // The anchor is the field's left edge at half its height; the note must lie wholly left of
        // it and straddle its y, cover neither the field nor the button, and leave focus in the
        // field.
        const QPoint anchor = form.edit->mapToGlobal(QPoint(0, form.edit->height() / 2));
        CToolTip::ShowText(anchor, QStringLiteral("The two passwords do not match."));
        QCOMPARE(CToolTip::Text(), QStringLiteral("The two passwords do not match."));
        const QRect tip = CToolTip::Geometry();
        QVERIFY(!tip.intersects(form.globalRect(form.edit)));
        QVERIFY(!tip.intersects(form.globalRect(form.button)));
        QVERIFY(tip.right() < anchor.x());
        QVERIFY(tip.top() < anchor.y() && tip.bottom() > anchor.y());
        QCOMPARE(QApplication::focusWidget(), form.edit);
        // The balloon lets clicks and focus pass through, which is why the click row reaches the
        // button.
        QWidget* balloon = tipWindow();
        QVERIFY(balloon->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(balloon->windowFlags() & Qt::WindowTransparentForInput);
        QVERIFY(balloon->windowFlags() & Qt::WindowDoesNotAcceptFocus);

        QSignalSpy clicked(form.button, &QPushButton::clicked);
        if (action == "hover") {
            QTest::mouseMove(form.button);
        } else if (action == "shift") {
            QTest::keyClick(form.edit, Qt::Key_Shift);
        } else if (action == "type") {
            QTest::keyClicks(form.edit, "x");
            QCOMPARE(form.edit->text(), QStringLiteral("x"));
        } else if (action == "click") {
            QTest::mouseClick(form.button, Qt::LeftButton);
            QCOMPARE(clicked.count(), 1); // the click reached the button
        } else if (action == "move") {
            form.move(form.pos() + QPoint(10, 0));
        } else if (action == "hide") {
            form.hide();
        } else if (action == "empty") {
            CToolTip::ShowText(anchor, QString());
        }
        // Processing events lets the note react to the action before its text is read.
        QCoreApplication::processEvents();
        QCOMPARE(!CToolTip::Text().isEmpty(), stays);
        // Hiding here keeps the note out of the next row.
        CToolTip::HideText();
    }

    // Without room on the left (a field at the screen's edge) the note stands right of the field;
    // without room on either side, above it. It covers neither the field nor the button below.
    void toolTipWhereThereIsRoom_data()
    {
        QTest::addColumn<int>("fieldWidth");
        QTest::addColumn<QString>("side");
        QTest::newRow("no room on the left") << 240 << "right";
        QTest::newRow("no room on either side") << -1 << "above";
    }
    void toolTipWhereThereIsRoom()
    {
        QFETCH(int, fieldWidth);
        QFETCH(QString, side);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The form's left edge sits 20 pixels left of the anchor point, so the field starts
        // exactly at the screen's left edge; with -1 the field is the screen width less 40 wide,
        // which leaves only 40 pixels on its right as well.
        TipForm form(area.topLeft() + QPoint(0, 200), fieldWidth < 0 ? area.width() - 40 : fieldWidth);
        const QRect field = form.globalRect(form.edit);
        const QPoint anchor = form.edit->mapToGlobal(QPoint(0, form.edit->height() / 2));
        // This call passes the field as its third argument.
        CToolTip::ShowText(anchor, QStringLiteral("The user name cannot be empty."), form.edit);
        const QRect tip = CToolTip::Geometry();
        QVERIFY(area.contains(tip));
        QVERIFY(!tip.intersects(field));
        QVERIFY(!tip.intersects(form.globalRect(form.button)));
        if (side == "right") {
            QVERIFY(tip.left() > field.right());
            QVERIFY(tip.top() < anchor.y() && tip.bottom() > anchor.y());
        } else {
            QVERIFY(tip.bottom() < field.top());
        }
        CToolTip::HideText();
        // A hidden note reports a null geometry.
        QVERIFY(CToolTip::Geometry().isNull());
    }

private:
    // A field with a button right under it, as on the sign-in pages.
    struct TipForm : QWidget
    {
        // The window begins 20 pixels left of at, so the field's left edge lands on at.x; the
        // button starts 6 pixels below the field (20 + 32 = 52, button at 58).
        explicit TipForm(const QPoint& at, int fieldWidth = 240)
        {
            setWindowFlags(Qt::FramelessWindowHint);
            edit = new QLineEdit(this);
            edit->setGeometry(20, 20, fieldWidth, 32);
            button = new QPushButton(QStringLiteral("Next"), this);
            button->setGeometry(20, 58, fieldWidth, 32);
            setGeometry(QRect(at - QPoint(20, 0), QSize(fieldWidth + 40, 110)));
            show();
            activateWindow();
            if (!QTest::qWaitForWindowExposed(this)) {
                qWarning("window not exposed");
            }
        }
        QRect globalRect(QWidget* w) const { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }
        QLineEdit* edit = nullptr;
        QPushButton* button = nullptr;
    };

    // Finds the note among the top-level widgets by its object name; when none is there, qFatal
    // ends the whole test run.
    static QWidget* tipWindow()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("gantryToolTip")) {
                return w;
            }
        }
        qFatal("no tip window");
        return nullptr;
    }
};

VISTRO_TEST_MAIN(TestGantryWidgets)
#include "tst_widgets.moc"
