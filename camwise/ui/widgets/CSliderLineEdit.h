#pragma once
// A slider coupled to a number edit: moving the slider writes the edit, finishing an edit moves the
// slider (clamped to its range). signalValueChanged reports each change once. In release mode the
// edit still follows every move, but the signal comes only when the press is released.
#include <memory>

#include <QFrame>
#include <QMetaObject>

class QLineEdit;

namespace Ui {
class UiSliderLineEditClass;
}
namespace quillet {
class CIntValidator;
}

namespace camwise {

class CSlider;

class CSliderLineEdit : public QFrame
{
    Q_OBJECT
public:
    explicit CSliderLineEdit(QWidget* parent = nullptr);
    ~CSliderLineEdit() override;

    void setMinimum(int minimum);
    void setMaximum(int maximum);
    int minimum() const;
    int maximum() const;
    void setRange(int minimum, int maximum);
    // The edit is read-only when not editable.
    void setEditable(bool editable);
    void setValue(int value);
    int value() const;
    void setReleaseMode();

    CSlider* slider() const;
    QLineEdit* lineEdit() const;

signals:
    void signalValueChanged(int iValue);

public slots:
    void OnSliderValueChanged(int iValue);
    void OnTextEditChanged();
    void onChangeLineValue(int iValue);

private:
    std::unique_ptr<Ui::UiSliderLineEditClass> m_pUi;
    quillet::CIntValidator* m_pValidator = nullptr;
    QMetaObject::Connection m_sliderToEdit;
};

} // namespace camwise
