#pragma once
// The skin sub-page of the beauty container: eight skin effects, each a picture and caption, a slider
// and a number box, and a reset. It always serves the camera previewing in window 1 and sends to its
// player port through the engine binding; accepted changes are stored in BeautyTable (template 1).
// It observes no preview events: the container switches it with setBeautyEnabled.
//
// GUI thread only.
#include <memory>

#include "BeautyLevelPage.h"

namespace Ui {
class BeautyParamFrame;
}

namespace camwise {

class BeautyParamFrame : public BeautyLevelPage
{
    Q_OBJECT
public:
    explicit BeautyParamFrame(QWidget* parent = nullptr);
    ~BeautyParamFrame() override;

    // The container's switch: the controls follow the flag (by device kind), then the stored values
    // are shown when window 1 has a camera.
    void setBeautyEnabled(bool bEnable);
    void loadParam();
    void retranslate() override;

    Ui::BeautyParamFrame* form() const { return ui.get(); }

public slots:
    void onBuffSliderChanged(int iValue);
    void onFaceWhiteSliderChanged(int iValue);
    void onRedSliderChanged(int iValue);
    void onSharpSliderChanged(int iValue);
    void onEyeBrightSliderChanged(int iValue);
    void onToothWhitenSliderChanged(int iValue);
    void onRemovePouchSliderChanged(int iValue);
    void onRemoveNasolabialSliderChanged(int iValue);
    void onBuffLineEditChange(const QString& value);
    void onFaceWhiteLineEditChange(const QString& value);
    void onRedLineEditChange(const QString& value);
    void onSharpLineEditChange(const QString& value);
    void onEyeBrightLineEditChange(const QString& value);
    void onToothWhitenLineEditChange(const QString& value);
    void onRemovePouchEditChange(const QString& value);
    void onRemoveNasolabialLineEditChange(const QString& value);
    void onResetBtnClicked();
    void onEnableWidget(bool bEnable);

private:
    // Row positions, in screen order (effect codes 0 to 7).
    enum Row
    {
        RowBuff,
        RowWhite,
        RowRed,
        RowSharp,
        RowEyeBright,
        RowToothWhiten,
        RowRemovePouch,
        RowRemoveNasolabial,
        RowCount
    };

    std::unique_ptr<Ui::BeautyParamFrame> ui;
};

} // namespace camwise
