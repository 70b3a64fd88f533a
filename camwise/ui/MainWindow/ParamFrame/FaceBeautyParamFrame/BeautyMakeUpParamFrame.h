#pragma once
// The make-up sub-page of the beauty container: fifteen make-up styles as picture tiles and one
// make-up level with slider and number field. A style choice switches make-up on for the camera
// previewing in window 1 and sends style and level through the engine binding; a level change sends
// the current style at the new level. Accepted changes are stored in MakeupTable (template 1). The
// page observes no preview events: the container switches it with setBeautyEnabled.
//
// GUI thread only.
#include <QWidget>

#include <map>
#include <string>

#include "FaceBeautyCall.h"
#include "basalt/ITranslationSupport.h"
#include "settings/BeautySettingInfo.h"

namespace Ui {
class BeautyMakeUpParamFrame;
}

namespace camwise {

class BeautySelectBtn;

class BeautyMakeUpParamFrame : public QWidget, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    static constexpr int kMakeupCount = FaceBeautyCall::kMakeupCount;

    explicit BeautyMakeUpParamFrame(QWidget* parent = nullptr);
    ~BeautyMakeUpParamFrame() override;

    // The container's switch. On, with a camera in window 1: the controls enabled (disabled for device
    // kind 1) and the page's record shown; without a camera nothing changes. Off: disabled.
    void setBeautyEnabled(bool bEnable);
    // Style captions keep the language they were set in; this re-applies the form's texts.
    void retranslate() override;

    Ui::BeautyMakeUpParamFrame* form() const { return ui; }
    BeautySelectBtn* styleBtn(int index) const;
    int makeupType() const { return m_iMakeupType; }
    const BeautySettingInfo& record() const { return m_stBeautyInfo; }

private slots:
    void onBeautyMakeupBtnClicked(int iType);
    void onBeautyMakeupSliderChanged(int iValue);
    void onBeautyMakeupLineEditChanged(const QString& strValue);
    void onEnableWidget(bool bEnable);
    void onClearUIAllParam();

private:
    void initWidget();
    void connectSignals();
    void readStored();
    void store();
    void loadParam();
    void unselectAllBtns();
    void blockAllSignals(bool block);

    Ui::BeautyMakeUpParamFrame* ui;
    int m_iMakeupType = 0;
    BeautySettingInfo m_stBeautyInfo;
    std::map<std::string, int> m_mapMakeupIndex;
    // Off after a read of MakeupTable that failed: a row the page could not read is never rewritten.
    bool m_bStoring = true;
};

} // namespace camwise
