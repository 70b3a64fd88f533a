#pragma once
// What the skin and face-shape pages share: rows of picture and caption, slider and number box, each
// sending one effect code to the engine for the camera of preview window 1 and storing the page's
// record in its beauty table (template 1) when the engine accepts the change.
//
// A user change goes to the engine first and is stored only when accepted. Loading and clearing block
// the controls' signals and never call the engine; a reset does not block them, so every slider it
// moves is sent and stored like a user's move.
//
// GUI thread only.
#include <QString>
#include <QVector>

#include <functional>

#include "FaceBeautyCall.h"
#include "settings/BeautySettingInfo.h"

class QAbstractButton;
class QObject;
class QLineEdit;
class QSlider;

namespace camwise {

class PublicFaceWidget;
class UsbDev;

namespace beautypage {

// Folder of the rows' pictures.
extern const char* const kIconFolder;
// The one template every beauty page writes.
constexpr int kTemplate = 1;

// The camera previewing in window 1, null when none: the beauty pages serve it whatever the current
// window is.
UsbDev* windowOneCamera();
// The camera's device kind (its private type 23).
int deviceKind(const UsbDev* dev);
// How a page follows the beauty switch: off disables its controls; on shows the stored values and
// enables the controls, except on cameras of kind 1, which have no shape effects and keep only skin
// smoothing and whitening (their stored values are shown but cannot be changed). Nothing is done to
// an enabled page while window 1 has no camera.
void followBeautySwitch(bool on, const std::function<void(bool)>& enableControls,
                        const std::function<void()>& loadStored);
// A record with every number 0 and both names empty.
BeautySettingInfo clearedRecord();

// Reads a page's stored row (table: its BeautyTableCode) into record. An empty table is a first
// start: firstStart is inserted and the record cleared. A failed read (closed database or a failed
// query) clears the record too, but answers false: the page must then store nothing for the rest of
// the run, so that a row it could not read is never overwritten from a cleared record.
bool readStoredRow(int table, const BeautySettingInfo& firstStart, BeautySettingInfo& record);
// Writes the record over the page's row (template kTemplate) while storing is allowed.
void storeRow(bool storing, int table, const BeautySettingInfo& record);

struct LevelRow
{
    PublicFaceWidget* face;
    QSlider* slider;
    QLineEdit* field;
    const char* icon; // file name under kIconFolder
    BeautyEffectType code;
    double BeautySettingInfo::*value;
    int resetValue; // what the reset and the cleared page show
};

class LevelRows
{
public:
    // rows in the order the page walks them; table is the page's BeautyTableCode.
    LevelRows(QVector<LevelRow> rows, QAbstractButton* resetBtn, int table);

    const QVector<LevelRow>& rows() const { return m_rows; }
    const BeautySettingInfo& record() const { return m_record; }
    bool storing() const { return m_bStoring; }

    // Captions (already translated, in row order), pictures, the range 0..100 and a validator for it
    // owned by validatorOwner.
    void setUp(const QStringList& captions, QObject* validatorOwner);

    // Reads the page's stored row into the record. An empty table is a first start: firstStart is
    // inserted and the record cleared. A failed read clears the record and stops every later store,
    // so that a row the page could not read is never overwritten from a cleared record.
    void readStored(const BeautySettingInfo& firstStart);

    // The slider of row i moved to value: sent to window 1's camera and, when accepted, stored.
    void onSliderChanged(int i, int value);
    // The number box of row i changed: its slider follows (non-numbers give 0, the slider clamps).
    void onFieldChanged(int i, const QString& text);

    // Shows the record: sliders at its values (whole part), boxes with up to six significant digits.
    void load();
    // Reset values shown, every control and the reset button disabled; record and store untouched.
    void clear();
    // Reset: the engine's own defaults (answer not looked at), then the reset values moved in with
    // signals on, then stored whatever the engine answered. Nothing without a camera in window 1.
    void reset(bool (FaceBeautyCall::*engineDefaults)(int port));

    void setRowEnabled(int i, bool enabled);
    void blockAllSignals(bool block);

private:
    void store();

    QVector<LevelRow> m_rows;
    QAbstractButton* m_pResetBtn;
    int m_iTable;
    BeautySettingInfo m_record;
    bool m_bStoring = true;
};

} // namespace beautypage
} // namespace camwise
