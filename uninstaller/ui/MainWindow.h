#pragma once
// The uninstaller's frameless window: a 720 x 480 panel in a 12-pixel shadow margin whose stack holds
// the progress page, then the completion page. Where no compositor shows the margin's clear pixels
// (quillet/WindowShadow.h) the window is cut to the panel.
#include <QWidget>

#include <memory>

namespace Ui {
class MainWindowUI;
}

namespace appinstaller {

class InstallingPage;
class UnInstallCompletedPage;

class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

public slots:
    void onUninstall();
    void onFinishedUnInstall();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<Ui::MainWindowUI> m_ui;
    InstallingPage* m_pInstallingPage = nullptr;
    UnInstallCompletedPage* m_pCompletedPage = nullptr;
};

} // namespace appinstaller
