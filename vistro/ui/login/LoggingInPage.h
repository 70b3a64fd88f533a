#pragma once
// A "please wait" window of the sign-in dialog. The dialog creates it hidden; the login page keeps
// the dialog responsive on its own while a login runs, so it is not shown.
#include <memory>

#include "basalt/ITranslationSupport.h"
#include "gantry/FrameLessWidget.h"

namespace Ui {
class LoggingInPage;
}

namespace commontoolsfw {

class LoggingInPage : public gantry::FrameLessWidget, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    explicit LoggingInPage(QWidget* parent = nullptr);
    ~LoggingInPage() override;

    void retranslate() override;

private:
    std::unique_ptr<Ui::LoggingInPage> ui;
};

} // namespace commontoolsfw
