// The sign-in dialog's failure tips wherever the dialog stands and in either skin: a tip covers no
// field or button even with the dialog dragged partly off the screen, its outline and arrow stand out
// from the column behind them, and it is wide enough for its text in every language.
#include <QTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>
#include <cmath>

#include "BasaltTestSupport.h"
#include "LoginMainPage.h"
#include "LoginPage.h"
#include "LoginTestControl.h"
#include "RegisteredLocalAccountPage.h"
#include "SignInFixture.h"
#include "TestMain.h"
#include "basalt/AppConfig.h"
#include "basalt/UserManager.h"
#include "gantry/CToolTip.h"

using namespace commontoolsfw;
using namespace signin;
using basalt::UserManager;

namespace {

QWidget* tipWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("gantryToolTip") && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

// Contrast ratio of two colours as the accessibility guidelines define it (1 to 21).
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace

class TestSignInTips : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_users.open()); }
    void cleanup() { m_users.close(); }

    // Dragged anywhere, the dialog's failure tip covers none of its fields and buttons.
    void tipCoversNoControlWhereverTheDialogStands_data()
    {
        QTest::addColumn<QPoint>("offset"); // from the dialog centred on the screen
        QTest::addColumn<QString>("failure");
        const QList<QPair<QByteArray, QPoint>> places{
            {"centred", QPoint(0, 0)},
            {"partly off the left", QPoint(-420, 0)},
            {"far off the left", QPoint(-560, 0)},
            {"partly off the right", QPoint(300, 0)},
            {"partly off the top", QPoint(0, -260)},
            {"partly off the bottom", QPoint(0, 260)},
            {"partly off the left and the top", QPoint(-420, -260)},
        };
        for (const auto& place : places) {
            for (const char* failure : {"wrong password", "empty name", "passwords differ"}) {
                QTest::newRow(place.first + ": " + failure) << place.second << QString(failure);
            }
        }
    }
    void tipCoversNoControlWhereverTheDialogStands()
    {
        QFETCH(QPoint, offset);
        QFETCH(QString, failure);
        if (failure != "passwords differ") {
            QVERIFY(m_users->signIn(kName, kPassword, kAnswers));
        }
        LoginMainPage dialog;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QRect frame(QPoint(0, 0), dialog.size());
        frame.moveCenter(area.center());
        dialog.move(frame.topLeft() + offset);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        if (failure == "passwords differ") {
            auto* registration = page<RegisteredLocalAccountPage>(&dialog);
            fillRegistration(registration, "bob", "B0b-passw0rd", "B0b-passw0rx");
            QTest::mouseClick(child<QPushButton>(registration, "nextStepBtn"), Qt::LeftButton);
        } else {
            auto* login = page<LoginPage>(&dialog);
            login->setUserAndPassword(failure == "empty name" ? QString() : kName, "wrong");
            QTest::mouseClick(child<QPushButton>(login, "loginBtn"), Qt::LeftButton);
        }
        const QRect tip = gantry::CToolTip::Geometry();
        QVERIFY(!tip.isNull());
        for (QWidget* w : reachableControls(&dialog)) {
            QVERIFY2(!tip.intersects(globalRect(w)), qPrintable(QString("%1 at %2,%3 %4x%5")
                                                                    .arg(w->objectName())
                                                                    .arg(tip.x())
                                                                    .arg(tip.y())
                                                                    .arg(tip.width())
                                                                    .arg(tip.height())));
        }
    }

    // The tip beside the password box: its outline and arrow stand out from the column behind them,
    // and its text fits, in both skins and every language.
    void tipStandsOutAndFits_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<QString>("language");
        for (int skin : {0, 1}) {
            for (const char* language : {"en", "zh", "ru"}) {
                QTest::newRow(QByteArray(skin ? "dark skin, " : "light skin, ") + language)
                    << skin << QString(language);
            }
        }
    }
    void tipStandsOutAndFits()
    {
        QFETCH(int, skin);
        QFETCH(QString, language);
        QTranslator translator;
        QVERIFY(installTexts(translator, language));
        QVERIFY(basalt::AppConfig::Instance()->changeSkin(skin));
        QVERIFY(m_users->signIn(kName, kPassword, kAnswers));
        LoginMainPage dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* login = page<LoginPage>(&dialog);
        login->setUserAndPassword(kName, QString());
        QVERIFY(!login->login());
        const QString text = gantry::CToolTip::Text();
        if (language == "ru") {
            QCOMPARE(text, QString("Пароль не может быть пустым."));
        }
        QWidget* tip = tipWindow();
        QVERIFY(tip);
        auto* password = child<QLineEdit>(login, "passwordLineEdit");
        const QRect box = globalRect(password);
        QVERIFY(tip->geometry().right() < box.left()); // beside the box, its arrow pointing at it

        // The outline, and the column just right of the arrow's point.
        const QImage balloon = tip->grab().toImage();
        const QColor outline = balloon.pixelColor(balloon.width() / 2, 0);
        const QPoint behind = dialog.mapFromGlobal(QPoint(tip->geometry().right() + 2, box.center().y()));
        const QColor column = dialog.grab().toImage().pixelColor(behind);
        QVERIFY2(
            contrast(outline, column) >= 3.0,
            qPrintable(
                QString("%1 on %2: %3").arg(outline.name(), column.name()).arg(contrast(outline, column))));
        // The arrow is not cut away by the tip's shape.
        const int arrowRow = tip->mapFromGlobal(box.center()).y();
        QVERIFY(tip->mask().contains(QPoint(tip->width() - 3, arrowRow)));

        // The whole text inside the body, left of the arrow.
        auto* label = tip->findChild<QLabel*>(QStringLiteral("gantryToolTipLabel"));
        QVERIFY(label);
        QVERIFY(tip->rect().adjusted(0, 0, -6, 0).contains(label->geometry()));
        if (label->fontMetrics().horizontalAdvance(text) > label->contentsRect().width()) {
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(text));
        }
    }

private:
    Users m_users;
};

VISTRO_TEST_MAIN(TestSignInTips)
#include "tst_signintips.moc"
