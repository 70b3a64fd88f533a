#pragma once
// An overlay variant of the waiting animation: it covers its parent widget, shows the animation in
// the middle and a cancel button in the top right corner while the pointer is over it. It deletes
// itself when cancelled or stopped.
#include <memory>

#include <QWidget>

namespace Ui {
class CChaseWidget;
}

namespace camwise {

class CMovieLabelWidget;

class CChaseWidget : public QWidget
{
    Q_OBJECT
public:
    // The text and the title flag are accepted for symmetry with CChaseDialog and not used.
    CChaseWidget(QWidget* parent, const QString& strGifPath, const QString& strText = QString(),
                 bool bShowTitle = false);
    ~CChaseWidget() override;

    QWidget* cancelButton() const;
    CMovieLabelWidget* movieLabel() const { return m_pMovieLabel; }

signals:
    void SignalCancel();

public slots:
    void OnCancelBtnClicked();
    void OnStopChaseByAccept();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::CChaseWidget> m_pUi;
    CMovieLabelWidget* m_pMovieLabel = nullptr;
};

} // namespace camwise
