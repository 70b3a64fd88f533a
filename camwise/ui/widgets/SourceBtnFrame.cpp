/*
 * Four checkable buttons sit in an exclusive QButtonGroup with ids 1 to 4. A click passes through
 * setCurrentSource before any signal. setChecked and checkedId map an id to buttons[id - 1].
 */
#include "SourceBtnFrame.h"

#include <QButtonGroup>

#include "ui_SourceBtnFrame.h"

namespace camwise {

SourceBtnFrame::SourceBtnFrame(QWidget* parent) : QFrame(parent), m_pUi(new Ui::SourceBtnFrame)
{
    m_pUi->setupUi(this);

    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(m_pUi->source1Btn, 1);
    group->addButton(m_pUi->source2Btn, 2);
    group->addButton(m_pUi->source3Btn, 3);
    group->addButton(m_pUi->source4Btn, 4);
    // This is checked without a click, so setCurrentSource is not called and no signal is emitted.
    m_pUi->source1Btn->setChecked(true);

    // idClicked carries the id that was given to addButton.
    connect(group, &QButtonGroup::idClicked, this, &SourceBtnFrame::onSourceBtnClicked);
    setButtonTexts();
}

SourceBtnFrame::~SourceBtnFrame() = default;

void SourceBtnFrame::onSourceBtnClicked(int id)
{
    // When setCurrentSource returns false, the signal is not emitted.
    if (!setCurrentSource(id)) {
        return;
    }
    emit signialSourceBtnClicked(id);
}

void SourceBtnFrame::setChecked(int id)
{
    QPushButton* const buttons[] = {m_pUi->source1Btn, m_pUi->source2Btn, m_pUi->source3Btn,
                                    m_pUi->source4Btn};
    // The range check keeps buttons[id - 1] within the array.
    if (id < 1 || id > 4) {
        return;
    }
    buttons[id - 1]->setChecked(true);
}

int SourceBtnFrame::checkedId() const
{
    const QPushButton* const buttons[] = {m_pUi->source1Btn, m_pUi->source2Btn, m_pUi->source3Btn,
                                          m_pUi->source4Btn};
    for (int i = 0; i < 4; ++i) {
        if (buttons[i]->isChecked()) {
            return i + 1;
        }
    }
    // This is reached only when no button is checked.
    return 0;
}

void SourceBtnFrame::retranslate()
{
    m_pUi->retranslateUi(this);
    // This runs after retranslateUi, so the digits remain whatever texts the form sets.
    setButtonTexts();
}

void SourceBtnFrame::setButtonTexts()
{
    // digits, not translated
    m_pUi->source1Btn->setText(QStringLiteral("1"));
    m_pUi->source2Btn->setText(QStringLiteral("2"));
    m_pUi->source3Btn->setText(QStringLiteral("3"));
    m_pUi->source4Btn->setText(QStringLiteral("4"));
}

} // namespace camwise
