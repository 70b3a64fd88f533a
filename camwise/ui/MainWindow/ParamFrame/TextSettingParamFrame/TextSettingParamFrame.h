#pragma once
// The on-screen-text page: a free text line and a fixed watermark line burnt into the video of the
// camera previewing in the current window. The choice is kept per preview window (1 to 4) in memory
// and in TextSettingTable, and sent to the camera as one whole 3100 record when the user changes a
// switch or presses Confirm, and again every time a preview starts. The page also answers position
// changes of the text line from the preview area and reports each accepted position back to it.
//
// Threads: everything runs on the GUI thread except notify (also called on device-refresh threads;
// it only emits the relay signals, which reach their slots queued there) and sendOsdTask, the one
// device write that the watermark switch runs on the pool behind the waiting dialog. That run takes
// its inputs (camera, record) on the GUI thread into m_pendingSend before it starts and applies the
// result on the GUI thread after it ends; m_pendingSend is not written while a run is under way
// (m_bSending), so the task reads it without a lock.
#include <memory>

#include <QMap>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "PreviewEvent.h"
#include "basalt/ITranslationSupport.h"
#include "devices/UsbDev.h"

namespace Ui {
class TextSettingParamFrame;
}

namespace camwise {

class TextSettingParamFrame : public QWidget, public basalt::ITranslationSupport, public CPreviewObserver
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    // Where the text line stands in the camera's plane until the preview area moves it.
    static const QPoint kDefaultOsdPoint;
    // Start folder of the watermark picture chooser.
    static const char* const kPictureStartFolder;

    explicit TextSettingParamFrame(QWidget* parent = nullptr);
    ~TextSettingParamFrame() override;

    // Builds the record for the current window's camera from the switches and the text field and
    // sends it, on the GUI thread; true when the camera accepted it (then the window's remembered
    // state and its table row follow the record).
    bool setOSDConfig();
    void onSourceBtnChanged(int slot);
    void notify(PreviewEvent& event) override;
    void retranslate() override;

    Ui::TextSettingParamFrame* form() const { return ui.get(); }
    // The record a camera last accepted from this page (all zero before any).
    const UsbOsdConfig& osdConfig() const { return m_stOsdConfig; }
    QPoint osdPoint() const { return m_ptOsd; }

signals:
    void signalOSDPoint(int source, QPoint point, int textLength);
    void signalStartPreviewSuc();
    void signalStopPreviewSuc();

public slots:
    void onWaterMarkSwitchChange(int state);
    void onTextLaySwitchChange(int state);
    void onTextLayLineEditChange(const QString& text);
    void onConfirmBtnClicked();
    void onStartPreviewSuc();
    void onStopPreviewSuc();
    void onTransSliderChange(int value);
    void onTransLineEditChange(const QString& text);
    void onClearUIAllParam();
    void onMoveOSD(QPoint point);

private:
    // One record on its way to a camera, with what the page keeps once the camera accepts it.
    struct OsdSend
    {
        UsbDev* dev = nullptr;
        int window = 0;
        int mode = 0;
        QString text; // the field's text, trimmed
        UsbOsdConfig config;
    };

    void initWidget();
    void connectSignals();
    void loadSettings();
    // The current window's camera and the record of the page's inputs; false without a camera.
    bool prepareOsdConfig(OsdSend& send) const;
    // Keeps an accepted record (maps, camera record, table, signalOSDPoint) or logs a refusal.
    bool finishOsdConfig(const OsdSend& send, bool accepted);
    bool sendOsdTask(int unused);
    void updatePage(UsbDev* dev);
    void showCameraState();
    void setPictureBlockVisible(bool visible);
    void setInputsEnabled(bool enabled);

    std::unique_ptr<Ui::TextSettingParamFrame> ui;
    UsbOsdConfig m_stOsdConfig;
    QPoint m_ptOsd = kDefaultOsdPoint;
    QMap<int, bool> m_mapWaterMark;
    QMap<int, bool> m_mapTextOverLay;
    QMap<int, QString> m_mapText;     // text last loaded or sent, per window
    QMap<int, QString> m_mapKeepText; // text kept while the text overlay is off, per window
    OsdSend m_pendingSend;
    bool m_bSending = false;
};

} // namespace camwise
