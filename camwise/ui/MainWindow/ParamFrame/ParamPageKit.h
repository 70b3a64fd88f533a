#pragma once
// What every parameter page shares: the current camera lookup, the page tips, the help balloon's
// placement, the waiting-dialog runner with the pages' animation and text, and the slider with its
// number field that writes one camera property.
//
// GUI thread only, except currentCamera(), which pool tasks call too (it reads the atomic current
// window and takes the manager's list lock).
#include <QObject>
#include <QPoint>
#include <QString>

#include <cstdint>

#include "CWaitWatcher.h"
#include "MessageTip.h"
#include "PreviewEvent.h"
#include "devices/UsbDev.h"

class QLabel;
class QLineEdit;
class QSlider;
class QWidget;

namespace camwise {

class TipInfoFrame;

namespace parampage {

// Animation of the pages' waiting dialog.
extern const char* const kWaitingGif;

// The camera previewing in the current window, null when none.
UsbDev* currentCamera();

// A page tip over the preview area: normal font, kind 1 success or 2 failure. The text is made in the
// language in use, and made again if the user switches it while the tip is open.
void showTip(int kind, const MessageTip::Text& text);

// Top-left corner (global) that puts the balloon's horizontal centre under the button's centre and its
// top edge on the button's bottom edge.
QPoint balloonPosition(const QWidget* button, int balloonWidth);
// Fills the balloon with the text, places it under the button and shows it.
void showBalloon(TipInfoFrame* balloon, const QWidget* button, const QString& text);

// The waiting dialog's parent (the preview area; null before the central frame set it).
QWidget* previewArea();

// Runs page->task(arg) on the pool behind the modal waiting dialog over the preview area; the task's
// result once the dialog has closed. waitingText is "Waiting" translated in the page's context.
template <class Page> bool runTask(Page* page, bool (Page::*task)(int), int arg, const QString& waitingText)
{
    return CWaitWatcher::Instance()->runWithWaitDialog(page, task, arg, previewArea(), QString(kWaitingGif),
                                                       waitingText);
}

// A page's notify: passes a preview start or stop on as the page's own signal. notify also runs on
// device-refresh threads, so the page connects those signals to its slots queued; other events pass by.
template <class Page>
void relayPreviewEvent(Page* page, const PreviewEvent& event, void (Page::*started)(),
                       void (Page::*stopped)())
{
    if (event.code == PreviewEvent::PreviewStarted) {
        (page->*started)();
    } else if (event.code == PreviewEvent::PreviewStopped) {
        (page->*stopped)();
    }
}

// Index in the property capability block of a property set command (3016 + 2k gives k), -1 for others.
int propertyCapIndex(uint32_t setCommand);
// Writes value with manual mode through the property set command to the camera and, on success,
// keeps it as the camera's cached value. A null camera writes nothing. The device layer logs a refusal.
bool writeProperty(UsbDev* dev, uint32_t setCommand, int value);

// A property slider with its label and number field. Moving the slider writes the property to the
// current camera (one write per value step, on the GUI thread) and shows the number; typing a number
// moves the slider (clamped to its range). Clearing and filling never write.
class PropertySlider : public QObject
{
    Q_OBJECT
public:
    // label may be null. The validator made by fill() is a child of the page.
    PropertySlider(QWidget* label, QSlider* slider, QLineEdit* field, uint32_t setCommand, QWidget* page);

    // Disabled, at the slider's current minimum, the field showing that number.
    void clear();
    // Enabled with the camera's range and cached value when its capability entry is adjustable (mode
    // not 0); otherwise cleared. True when enabled.
    bool fill(UsbDev* dev);

    uint32_t setCommand() const { return m_setCommand; }

private slots:
    void onSliderValueChanged(int value);
    void onFieldTextChanged(const QString& text);

private:
    void setEnabled(bool enabled);

    QWidget* m_pLabel;
    QSlider* m_pSlider;
    QLineEdit* m_pField;
    uint32_t m_setCommand;
    QWidget* m_pPage;
};

} // namespace parampage
} // namespace camwise

// Pages hand camera records to the preview area and to their own relay slots.
Q_DECLARE_METATYPE(camwise::UsbDev*)
