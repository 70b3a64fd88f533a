#include <QtTest>

#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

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
        QCOMPARE(shown.okText, twoButtons ? QStringLiteral("Confirm") : QStringLiteral("OK"));
    }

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
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QMouseEvent move(QEvent::MouseMove, QPoint(40, 30), window.mapToGlobal(QPoint(40, 30)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &move);
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
        QCOMPARE(window.pos(), start + QPoint(30, 20));
    }

    void toolTipShowsAndHides()
    {
        CToolTip::ShowText(QPoint(10, 10), QStringLiteral("TheUserNameCannotBeEmpty"));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("TheUserNameCannotBeEmpty"));
        CToolTip::ShowText(QPoint(10, 10), QString());
        QTRY_VERIFY(!QToolTip::isVisible());
    }
};

QTEST_MAIN(TestGantryWidgets)
#include "tst_widgets.moc"
