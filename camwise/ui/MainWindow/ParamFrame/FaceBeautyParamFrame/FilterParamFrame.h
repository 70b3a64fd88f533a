#pragma once
// The filter sub-page of the beauty container: twelve colour filters as picture tiles and one filter
// level with slider and number box. A tile choice sends the filter and the current level to the camera
// previewing in window 1 through the engine binding and, when the engine takes the level, stores name
// and level in FilterTable (template 1).
//
// Unlike the other beauty pages, loading leaves the level slider's signals on: a level that differs
// from the slider's is sent and, when accepted, stored like a user's move.
//
// GUI thread only.
#include <memory>

#include "BeautyTilePage.h"
#include "FaceBeautyCall.h"

namespace Ui {
class FilterParamFrame;
}

namespace camwise {

class FilterParamFrame : public BeautyTilePage
{
    Q_OBJECT
public:
    static constexpr int kFilterCount = FaceBeautyCall::kFilterCount;

    explicit FilterParamFrame(QWidget* parent = nullptr);
    ~FilterParamFrame() override;

    void loadParam() override;
    // Tile captions keep the language they were set in; this re-applies the form's texts.
    void retranslate() override;

    Ui::FilterParamFrame* form() const { return ui.get(); }
    int filterType() const { return m_iSelected; }

private slots:
    void onFilterBtnClicked(int iType);
    void onFilterSliderChanged(int iValue);

private:
    std::unique_ptr<Ui::FilterParamFrame> ui;
};

} // namespace camwise
