/*
 * A frame built from a designer form that keeps its slider and number edit in step. The slider
 * holds the value, and the edit shows it behind a validator that matches the slider's range.
 * Finished edits are pushed into the slider with its signals blocked, so signalValueChanged fires
 * once per change. setReleaseMode rewires the slider's signals after construction.
 */
#include "CSliderLineEdit.h"

#include <QSignalBlocker>
#include <algorithm>

#include "CSlider.h"
#include "quillet/CLineEdit.h"
#include "quillet/CValidator.h"
#include "ui_CSliderLineEdit.h"

namespace camwise {

CSliderLineEdit::CSliderLineEdit(QWidget* parent) : QFrame(parent), m_pUi(new Ui::UiSliderLineEditClass)
{
    m_pUi->setupUi(this);
    CSlider* slider = m_pUi->horizontalSlider;
    // Syncs the edit to the slider's starting value before any connection exists.
    OnSliderValueChanged(slider->value());
    m_pValidator = new quillet::CIntValidator(slider->minimum(), slider->maximum(), this);
    m_pUi->lineEdit->setValidator(m_pValidator);
    // The connection is kept so that setReleaseMode can remove exactly this one.
    m_sliderToEdit = connect(slider, &QSlider::valueChanged, this, &CSliderLineEdit::OnSliderValueChanged);
    connect(m_pUi->lineEdit, &QLineEdit::editingFinished, this, &CSliderLineEdit::OnTextEditChanged);
}

CSliderLineEdit::~CSliderLineEdit()
{
    // hiding a focused edit while the widgets are torn down finishes its edit; that must not reach
    // this half-destroyed object
    disconnect(m_pUi->lineEdit, nullptr, this, nullptr);
}

CSlider* CSliderLineEdit::slider() const
{
    return m_pUi->horizontalSlider;
}

QLineEdit* CSliderLineEdit::lineEdit() const
{
    return m_pUi->lineEdit;
}

void CSliderLineEdit::setMinimum(int minimum)
{
    // Validator and slider bounds move together, so the edit accepts what the slider can hold.
    m_pValidator->setBottom(minimum);
    m_pUi->horizontalSlider->setMinimum(minimum);
}

void CSliderLineEdit::setMaximum(int maximum)
{
    m_pValidator->setTop(maximum);
    m_pUi->horizontalSlider->setMaximum(maximum);
}

int CSliderLineEdit::minimum() const
{
    return m_pUi->horizontalSlider->minimum();
}

int CSliderLineEdit::maximum() const
{
    return m_pUi->horizontalSlider->maximum();
}

void CSliderLineEdit::setRange(int minimum, int maximum)
{
    m_pValidator->setRange(minimum, maximum);
    m_pUi->horizontalSlider->setRange(minimum, maximum);
}

void CSliderLineEdit::setEditable(bool editable)
{
    m_pUi->lineEdit->setReadOnly(!editable);
}

void CSliderLineEdit::setValue(int value)
{
    m_pUi->horizontalSlider->setValue(value);
}

int CSliderLineEdit::value() const
{
    return m_pUi->horizontalSlider->value();
}

void CSliderLineEdit::setReleaseMode()
{
    CSlider* slider = m_pUi->horizontalSlider;
    // Afterwards the edit follows every move through onChangeLineValue, which emits nothing, while
    // OnSliderValueChanged runs only on release. UniqueConnection keeps repeated calls from
    // doubling the links.
    disconnect(m_sliderToEdit);
    connect(slider, &CSlider::SignalValueChangedReleased, this, &CSliderLineEdit::OnSliderValueChanged,
            Qt::UniqueConnection);
    connect(slider, &QSlider::valueChanged, this, &CSliderLineEdit::onChangeLineValue, Qt::UniqueConnection);
}

void CSliderLineEdit::OnSliderValueChanged(int iValue)
{
    {
        const QSignalBlocker blocker(m_pUi->lineEdit);
        m_pUi->lineEdit->setText(QString::number(iValue));
    }
    emit signalValueChanged(iValue);
}

void CSliderLineEdit::OnTextEditChanged()
{
    QLineEdit* edit = m_pUi->lineEdit;
    // Nothing happens unless the edit has focus at the moment editing finishes.
    if (!edit->hasFocus()) {
        return;
    }
    CSlider* slider = m_pUi->horizontalSlider;
    const QString typed = edit->text();
    // toInt yields 0 for text it cannot read. With a range of 0 to 100, typing 250 sets the slider
    // to 100 and rewrites the edit to 100.
    const int clamped = std::clamp(typed.toInt(), slider->minimum(), slider->maximum());
    {
        // Blocking the slider stops valueChanged from re-entering OnSliderValueChanged, which
        // would emit a second time.
        const QSignalBlocker blocker(slider);
        slider->setValue(clamped);
    }
    const QString shown = QString::number(clamped);
    if (shown != typed) {
        const QSignalBlocker blocker(edit);
        edit->setText(shown);
    }
    emit signalValueChanged(clamped);
}

void CSliderLineEdit::onChangeLineValue(int iValue)
{
    const QSignalBlocker blocker(m_pUi->lineEdit);
    m_pUi->lineEdit->setText(QString::number(iValue));
}

} // namespace camwise
