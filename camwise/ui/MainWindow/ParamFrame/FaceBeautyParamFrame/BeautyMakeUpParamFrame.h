#pragma once
// The make-up sub-page of the beauty container: fifteen make-up styles as picture tiles and one
// make-up level with slider and number field. A style choice switches make-up on for the camera
// previewing in window 1 and sends style and level through the engine binding; a level change sends
// the current style at the new level. Accepted changes are stored in MakeupTable (template 1).
//
// GUI thread only.
#include <memory>

#include "BeautyTilePage.h"
#include "FaceBeautyCall.h"

namespace Ui {
class BeautyMakeUpParamFrame;
}

namespace camwise {

class BeautyMakeUpParamFrame : public BeautyTilePage
{
    Q_OBJECT
public:
    static constexpr int kMakeupCount = FaceBeautyCall::kMakeupCount;

    explicit BeautyMakeUpParamFrame(QWidget* parent = nullptr);
    ~BeautyMakeUpParamFrame() override;

    // Style captions keep the language they were set in; this re-applies the form's texts.
    void retranslate() override;

    Ui::BeautyMakeUpParamFrame* form() const { return ui.get(); }
    int makeupType() const { return m_iSelected; }

private slots:
    void onBeautyMakeupBtnClicked(int iType);
    void onBeautyMakeupSliderChanged(int iValue);

private:
    void loadParam() override;

    std::unique_ptr<Ui::BeautyMakeUpParamFrame> ui;
};

} // namespace camwise
