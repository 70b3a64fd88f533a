/*
 * Binds the seven split buttons to ids 1 to 7 in an exclusive group and opens the storage folder
 * on request. A user click goes through onSourceBtnClicked, which stores a new id and announces
 * it. setSplitType stores the id and checks its button without announcing anything. Both paths
 * share m_iSplitType, which starts at 1 to match the first button being checked.
 */
#include "ScreenSplitBtnFrame.h"

#include <QButtonGroup>

#include "MessageTip.h"
#include "recording/StoragePathManage.h"
#include "ui_ScreenSplitBtnFrame.h"

namespace camwise {

ScreenSplitBtnFrame::ScreenSplitBtnFrame(QWidget* parent) : QFrame(parent), m_pUi(new Ui::ScreenSplitBtnFrame)
{
    m_pUi->setupUi(this);

    m_pGroup = new QButtonGroup(this);
    m_pGroup->setExclusive(true);
    QPushButton* const buttons[] = {m_pUi->firstBtn,  m_pUi->secondBtn,   m_pUi->thirdBtn, m_pUi->fourthBtn,
                                    m_pUi->firSecBtn, m_pUi->thirFourBtn, m_pUi->allBtn};
    // Ids follow the array order: the four single-window buttons get 1 to 4, firSecBtn gets 5,
    // thirFourBtn gets 6 and allBtn gets 7.
    int id = 1;
    for (QPushButton* button : buttons) {
        m_pGroup->addButton(button, id++);
    }
    m_pUi->firstBtn->setChecked(true);

    connect(m_pGroup, &QButtonGroup::idClicked, this, &ScreenSplitBtnFrame::onSourceBtnClicked);
    connect(m_pUi->fileBtn, &QPushButton::clicked, this, &ScreenSplitBtnFrame::onfileBtnClick);
}

ScreenSplitBtnFrame::~ScreenSplitBtnFrame() = default;

void ScreenSplitBtnFrame::onSourceBtnClicked(int id)
{
    // Clicking the button that is already checked emits nothing.
    if (id == m_iSplitType) {
        return;
    }
    m_iSplitType = id;
    emit signalSplitTypeChanged(id);
}

void ScreenSplitBtnFrame::onSourceChanged(int type)
{
    setSplitType(type);
}

void ScreenSplitBtnFrame::setSplitType(int type)
{
    // idClicked fires only on clicks, so checking a button here raises no signal and cannot loop
    // back. A type with no button, such as 0, is still stored, and the checked button stays as it
    // was.
    if (type == m_iSplitType) {
        return;
    }
    m_iSplitType = type;
    if (QAbstractButton* button = m_pGroup->button(type)) {
        button->setChecked(true);
    }
}

void ScreenSplitBtnFrame::onfileBtnClick()
{
    // Where nothing can open the folder, the tip names it in the plug-in's window.
    const QString folder = StoragePathManage::Instance()->getFileStoragePath();
    // An empty storage path does nothing. The result of openFolder is discarded.
    if (!folder.isEmpty()) {
        (void)MessageTip::openFolder(folder, window());
    }
}

} // namespace camwise
