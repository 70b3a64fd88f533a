#pragma once
// The result page of the firmware-upgrade dialog: a success or a failure page with the result text,
// and the Close button.
#include <memory>

#include <QWidget>

#include "basalt/ITranslationSupport.h"

namespace Ui {
class CompletedPageUI;
}

namespace camwise {

class CompletedPage : public QWidget, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    enum Mode
    {
        Success = 0,
        Failed = 1
    };

    explicit CompletedPage(QWidget* parent = nullptr);
    ~CompletedPage() override;

    // 0 shows the success page, 1 the failure page; other values change nothing.
    void setCurrentPage(int mode);
    int currentMode() const { return m_iMode; }
    // Into the result text of the current mode's page; the page then fits the text's height.
    void setResultText(const QString& text);
    // The result text of the current mode's page.
    QString resultText() const;

    void retranslate() override;

signals:
    void signalClose();

private:
    std::unique_ptr<Ui::CompletedPageUI> m_pUi;
    int m_iMode = Success;
};

} // namespace camwise
