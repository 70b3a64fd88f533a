#pragma once
// The completion page: says how the uninstall ended and offers Complete.
#include <QWidget>

#include <memory>

namespace Ui {
class UnInstallCompletedUI;
}

namespace appinstaller {

class UnInstallCompletedPage : public QWidget
{
    Q_OBJECT
public:
    explicit UnInstallCompletedPage(QWidget* parent = nullptr);
    ~UnInstallCompletedPage() override;

    // A failed uninstall shows its reason with the warning mark in place of "Uninstalled".
    void showFailure(const QString& text);

signals:
    void signalClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onCompletedBtnClicked();

private:
    void keepOnOneLine();

    std::unique_ptr<Ui::UnInstallCompletedUI> m_ui;
};

} // namespace appinstaller
