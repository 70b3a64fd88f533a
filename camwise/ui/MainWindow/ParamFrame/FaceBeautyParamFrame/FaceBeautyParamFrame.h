#pragma once
// The beauty page as a whole: a title row with the help button and the master switch that turns face
// beautification on or off for the camera previewing in window 1, the four page buttons, and below
// them one of the sub-pages skin, face shape, filter and make-up. The switch is kept in
// BeautyEnableTable (template 1) and passed to the engine; the sub-pages are switched on or off by the
// camera's abilities, and preview starts and stops are followed.
//
// Nothing in the plug-in creates the container. A host creates it with a parent, attaches it to the
// preview area as a preview observer like the other pages, and detaches it before deleting it.
//
// Threads: GUI thread only. notify runs on the raising thread, but the two events it relays (5 and 7)
// are raised on the GUI thread; the device events from refresh threads are ignored.
#include <memory>

#include <QWidget>

#include "PreviewEvent.h"
#include "basalt/ITranslationSupport.h"
#include "settings/BeautySettingInfo.h"

namespace Ui {
class FaceBeautyParamFrame;
}

namespace camwise {

class BeautifulTypeParamFrame;
class BeautyMakeUpParamFrame;
class BeautyParamFrame;
class FilterParamFrame;
class TipInfoFrame;

class FaceBeautyParamFrame : public QWidget, public basalt::ITranslationSupport, public CPreviewObserver
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    explicit FaceBeautyParamFrame(QWidget* parent = nullptr);
    ~FaceBeautyParamFrame() override;

    void retranslate() override;
    void notify(PreviewEvent& event) override;

    Ui::FaceBeautyParamFrame* form() const { return ui.get(); }
    TipInfoFrame* tipFrame() const { return m_pTipFrame.get(); }
    BeautyParamFrame* skinPage() const { return m_pBeautyParamFrame.get(); }
    BeautifulTypeParamFrame* faceShapePage() const { return m_pBeautifulTypeParamFrame.get(); }
    FilterParamFrame* filterPage() const { return m_pFilterParamFrame.get(); }
    BeautyMakeUpParamFrame* makeUpPage() const { return m_pMakeUpParamFrame.get(); }
    // The sub-page in the page area, null after an index outside 0 to 3.
    QWidget* currentPage() const { return m_pCurrentPage; }
    int currentIndex() const { return m_iCurrentIndex; }

signals:
    void signalStartPreview();
    void signalClearUIAllParam();
    // Beautification switched on or off; nothing listens yet.
    void signalStartFaceBeauty(bool bStart);

public slots:
    void onShowFaceBeautyTipFrame();
    void onHideFaceBeautyTipFrame();
    void onStartPreview();
    void onClearUIAllParam();
    void onFaceBeautyChanged(int iValue);

private slots:
    void onPageChanged(int index);

private:
    QWidget* pageAt(int index) const;
    void readStored();

    std::unique_ptr<Ui::FaceBeautyParamFrame> ui;
    // The pages and the balloon are owned here: only the shown page sits in the layout, the balloon
    // is a window of its own.
    std::unique_ptr<TipInfoFrame> m_pTipFrame;
    std::unique_ptr<BeautyParamFrame> m_pBeautyParamFrame;
    std::unique_ptr<BeautifulTypeParamFrame> m_pBeautifulTypeParamFrame;
    std::unique_ptr<FilterParamFrame> m_pFilterParamFrame;
    std::unique_ptr<BeautyMakeUpParamFrame> m_pMakeUpParamFrame;
    int m_iCurrentIndex = 0;
    QWidget* m_pCurrentPage = nullptr;
    // Only BeautyEnable is used.
    BeautySettingInfo m_stBeautyInfo;
};

} // namespace camwise
