#pragma once
// The bar under the preview area: seven exclusive buttons that choose the split layout of the four
// preview windows (ids 1 to 7, see PreviewContainerFrame), and a button that opens the storage folder.
// The checked button follows the current window: the central frame reports source-button clicks
// through onSourceChanged. GUI thread only.
#include <memory>

#include <QFrame>

class QButtonGroup;

namespace Ui {
class ScreenSplitBtnFrame;
}

namespace camwise {

class ScreenSplitBtnFrame : public QFrame
{
    Q_OBJECT
public:
    explicit ScreenSplitBtnFrame(QWidget* parent = nullptr);
    ~ScreenSplitBtnFrame() override;

    int splitType() const { return m_iSplitType; }
    // Same as onSourceChanged, for callers outside a connection.
    void setSplitType(int type);
    QButtonGroup* buttonGroup() const { return m_pGroup; }

signals:
    void signalSplitTypeChanged(int type);

public slots:
    // A split button was clicked: a new type is taken and announced; the current one again does nothing.
    void onSourceBtnClicked(int id);
    // The current window changed to type (1 to 4): its button is checked, nothing is announced.
    void onSourceChanged(int type);
    void onfileBtnClick();

private:
    std::unique_ptr<Ui::ScreenSplitBtnFrame> m_pUi;
    QButtonGroup* m_pGroup = nullptr;
    int m_iSplitType = 1;
};

} // namespace camwise
