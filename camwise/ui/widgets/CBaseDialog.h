#pragma once
// The plug-in's frameless dialog: a title row (title and a close button that starts hidden) over a
// content frame. Escape, Return, Enter and Select are swallowed, so such a dialog ends only through
// its own code or its close button, never by a stray key while work behind it is still running.
#include <memory>

#include <QDialog>
#include <QString>

class QFrame;
class QHBoxLayout;
class QToolButton;

namespace Ui {
class CBaseDialogClass;
}

namespace camwise {

class CTitleWidget;

class CBaseDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CBaseDialog(QWidget* parent = nullptr);
    ~CBaseDialog() override;

    void SetTitle(const QString& title);
    QString GetTitle() const;
    void HideTitleWidget();
    void SetTitleAlignment(Qt::Alignment alignment);
    // Puts the widget into the content frame; null is refused with a warning.
    void SetContentWnd(QWidget* widget);
    QFrame* GetContentFrame() const;
    // Extra title widgets (buttons) go into the row before the close button.
    void AddTitleWidget(QWidget* widget);
    QToolButton* GetCloseBtn() const;
    void SetCloseBtnVisible(bool visible);
    void SetBackgroundColor(const QString& color);
    // With it set, showing the dialog nudges its size by a pixel and back, which makes some window
    // managers lay out a frameless window again.
    void SetResizeDlgEnabled(bool enabled);

    CTitleWidget* titleWidget() const;

signals:
    void SignalWndSizeStatusChanged();

public slots:
    void onResizeDlg();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::CBaseDialogClass> m_pUi;
    QHBoxLayout* m_pTitleBtnLayout = nullptr;
    bool m_bResizeDlg = false;
};

} // namespace camwise
