#pragma once
// The filter sub-page of the beauty container: twelve colour filters as picture tiles and one filter
// level with slider and number box. A tile choice sends the filter and the current level to the camera
// previewing in window 1 through the engine binding and, when the engine takes the level, stores name
// and level in FilterTable (template 1). The page observes no preview events: the container switches
// it with setBeautyEnabled.
//
// Unlike the other beauty pages, loading leaves the level slider's signals on: a level that differs
// from the slider's is sent and, when accepted, stored like a user's move.
//
// GUI thread only.
#include <QWidget>

#include <map>
#include <string>

#include "FaceBeautyCall.h"
#include "basalt/ITranslationSupport.h"
#include "settings/BeautySettingInfo.h"

namespace Ui {
class FilterParamFrame;
}

namespace camwise {

class BeautySelectBtn;

class FilterParamFrame : public QWidget, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    static constexpr int kFilterCount = FaceBeautyCall::kFilterCount;

    explicit FilterParamFrame(QWidget* parent = nullptr);
    ~FilterParamFrame() override;

    // The container's switch. On, with a camera in window 1: the controls enabled (disabled for device
    // kind 1) and the stored filter and level shown; without a camera nothing changes. Off: disabled.
    void setBeautyEnabled(bool bEnable);
    void loadParam();
    // Tile captions keep the language they were set in; this re-applies the form's texts.
    void retranslate() override;

    Ui::FilterParamFrame* form() const { return ui; }
    BeautySelectBtn* tile(int index) const;
    int filterType() const { return m_iFilterType; }
    const BeautySettingInfo& record() const { return m_stBeautyInfo; }

private slots:
    void onFilterBtnClicked(int iType);
    void onFilterSliderChanged(int iValue);
    void onFilterLineEditChanged(const QString& strValue);
    void onEnableWidget(bool bEnable);
    void onClearUIAllParam();

private:
    void initWidget();
    void connectSignals();
    void readStored();
    void store();
    void unselectAllBtns();
    void blockAllSignals(bool block);

    Ui::FilterParamFrame* ui;
    int m_iFilterType = 0;
    BeautySettingInfo m_stBeautyInfo;
    std::map<std::string, int> m_mapFilterIndex;
    // Off after a read of FilterTable that failed: a row the page could not read is never rewritten.
    bool m_bStoring = true;
};

} // namespace camwise
