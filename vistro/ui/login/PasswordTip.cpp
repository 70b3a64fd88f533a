#include "PasswordTip.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVariant>
#include <algorithm>

#include "LoginUtil.h"
#include "ui_PasswordTip.h"

namespace commontoolsfw {

namespace {

const int kArrowWidth = 6;

// The style sheet shows met and unmet rules by the "isok" property, read while polishing.
void setOk(QWidget* w, bool ok)
{
    if (auto* icon = qobject_cast<QLabel*>(w);
        icon && icon->objectName().startsWith(QLatin1String("iconLabel"))) {
        icon->setPixmap(QIcon(ok ? QStringLiteral(":/images/images/LoginPage/rule_ok.svg")
                                 : QStringLiteral(":/images/images/LoginPage/rule_no.svg"))
                            .pixmap(16, 16));
        icon->setAlignment(Qt::AlignCenter);
    }
    w->setProperty("isok", ok ? QStringLiteral("true") : QStringLiteral("false"));
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

} // namespace

PasswordTip::PasswordTip(QWidget* parent) : QWidget(parent), ui(new Ui::PasswordTip)
{
    ui->setupUi(this);
    setFixedSize(350, 126);
    setAttribute(Qt::WA_TranslucentBackground);
    retranslate();
    // Nothing typed yet: every rule shows as not met, icons included.
    setRuleState(false, false, false);
}

PasswordTip::~PasswordTip() = default;

void PasswordTip::checkPassword(const QString& userName, const QString& password)
{
    QString reversed = userName;
    std::reverse(reversed.begin(), reversed.end());
    // An empty name is "contained" in every password, so the rule stays unmet until a name is typed.
    const bool containsName =
        password.contains(userName, Qt::CaseSensitive) || password.contains(reversed, Qt::CaseSensitive);
    // The length rule names both bounds; a password past the upper one is refused, so it shows unmet.
    const bool length = password.size() >= 8 && !passwordTooLong(password);

    setRuleState(passwordCharacterKinds(password) > 1, length, !containsName);
}

void PasswordTip::setRuleState(bool kinds, bool length, bool noName)
{
    setOk(ui->iconLabel1, kinds);
    setOk(ui->label1, kinds);
    setOk(ui->iconLabel2, length);
    setOk(ui->label2, length);
    setOk(ui->iconLabel3, noName);
    setOk(ui->label3, noName);
}

void PasswordTip::retranslate()
{
    ui->retranslateUi(this);
    const QString rules[] = {
        tr("YouCanUseACombinationOfNumbersLowercaseUppercaseAndSpecialCharacterForYourPasswordWithAtLeast"
           "TwoKindsOfThemContained"),
        tr("ValidPasswordRange8-16"),
        tr("ThePasswordCannotConpAdgTJOB"),
    };
    QLabel* labels[] = {ui->label1, ui->label2, ui->label3};
    for (int i = 0; i < 3; ++i) {
        labels[i]->setText(rules[i]);
        labels[i]->setToolTip(rules[i]);
    }
}

void PasswordTip::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 127));
    const int body = width() - kArrowWidth;
    painter.drawRoundedRect(QRect(0, 0, body, height()), 5, 5, Qt::AbsoluteSize);
    // The arrow points right, at the password box about 18 px below its top.
    const int m = (height() - 12) / 2;
    const QPoint arrow[] = {QPoint(body, m - 45), QPoint(body, m - 33), QPoint(width(), m - 39)};
    painter.drawPolygon(arrow, 3);
    QWidget::paintEvent(event);
}

} // namespace commontoolsfw
