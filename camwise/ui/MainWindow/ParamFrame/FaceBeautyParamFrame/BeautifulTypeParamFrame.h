#pragma once
// The face-shape sub-page of the beauty container: eleven shape effects (codes 8 to 18), each a
// picture and caption, a slider and a number field, and a reset. It always serves the camera
// previewing in window 1 and sends to its player port through the engine binding; accepted changes
// are stored in BeautifulTypeTable (template 1). It observes no preview events: the container
// switches it with setBeautyEnabled. Wherever the page walks all rows it goes in effect-code order.
//
// GUI thread only.
#include <memory>

#include "BeautyLevelPage.h"

namespace Ui {
class BeautifulTypeParamFrame;
}

namespace camwise {

class BeautifulTypeParamFrame : public BeautyLevelPage
{
    Q_OBJECT
public:
    explicit BeautifulTypeParamFrame(QWidget* parent = nullptr);
    ~BeautifulTypeParamFrame() override;

    // The container's switch. Off: every control disabled. On, with a camera in window 1: the controls
    // enabled (all disabled for a camera of device kind 1) and the stored values shown.
    void setBeautyEnabled(bool bEnable);
    // Row captions are set once by the constructor; this re-applies the form's texts.
    void retranslate() override;

    Ui::BeautifulTypeParamFrame* form() const { return ui.get(); }

private slots:
    void onBigEyeSliderChanged(int iValue);
    void onCheekThinSliderChanged(int iValue);
    void onCheekVSliderChanged(int iValue);
    void onCheekNarrowSliderChanged(int iValue);
    void onEyeCircleSliderChanged(int iValue);
    void onCheekBonesSliderChanged(int iValue);
    void onLowerJawSliderChanged(int iValue);
    void onNoseSliderChanged(int iValue);
    void onMouthSliderChanged(int iValue);
    void onLongNoseSliderChanged(int iValue);
    void onSmileSliderChanged(int iValue);
    void onBigEyeLineEditChange(const QString& value);
    void onCheekThinLineEditChange(const QString& value);
    void onCheekVLineEditChange(const QString& value);
    void onCheekNarrowLineEditChange(const QString& value);
    void onEyeCircleLineEditChange(const QString& value);
    void onCheekBonesEditChange(const QString& value);
    void onLowerJawLineEditChange(const QString& value);
    void onNoseLineEditChange(const QString& value);
    void onMouthLineEditChange(const QString& value);
    void onLongNoseLineEditChange(const QString& value);
    void onSmileLineEditChange(const QString& value);
    void onResetBtnClicked();
    void onEnableWidget(bool bEnable);

private:
    // Row positions in effect-code order (code 8 + position).
    enum Row
    {
        RowBigEye,
        RowCheekThin,
        RowCheekV,
        RowCheekNarrow,
        RowEyeCircle,
        RowCheekBones,
        RowLowerJaw,
        RowNose,
        RowMouth,
        RowLongNose,
        RowSmile,
        RowCount
    };

    void loadParam();

    std::unique_ptr<Ui::BeautifulTypeParamFrame> ui;
};

} // namespace camwise
