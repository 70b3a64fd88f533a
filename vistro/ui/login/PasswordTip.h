#pragma once
// The balloon left of the registration page's password box: the three password rules, each shown
// as met or not for the text typed so far. The sign-in dialog owns, places, feeds and shows it.
#include <memory>

#include <QWidget>

#include "basalt/ITranslationSupport.h"

namespace Ui {
class PasswordTip;
}

namespace commontoolsfw {

class PasswordTip : public QWidget, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    explicit PasswordTip(QWidget* parent = nullptr);
    ~PasswordTip() override;

    // Evaluates the rules for this user name and password and shows the result.
    void checkPassword(const QString& userName, const QString& password);
    void retranslate() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setRuleState(bool kinds, bool length, bool noName);

    std::unique_ptr<Ui::PasswordTip> ui;
};

} // namespace commontoolsfw
