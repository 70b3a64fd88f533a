/*
 * Sets this wait window up as a top-level window and rewords it from its form whenever the
 * language changes.
 */
#include "LoggingInPage.h"

#include "ui_LoggingInPage.h"

namespace commontoolsfw {

LoggingInPage::LoggingInPage(QWidget* parent) : gantry::FrameLessWidget(parent), ui(new Ui::LoggingInPage)
{
    setWindowFlags(windowFlags() | Qt::Window);
    ui->setupUi(this);
}

LoggingInPage::~LoggingInPage() = default;

void LoggingInPage::retranslate()
{
    ui->retranslateUi(this);
}

} // namespace commontoolsfw
