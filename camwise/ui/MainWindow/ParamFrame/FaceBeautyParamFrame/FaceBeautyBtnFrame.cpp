/*
 * Groups the four page buttons exclusively under ids 0 to 3, with skin checked at the start, and
 * reports a user's click only when its id differs from the one last reported.
 */
#include "FaceBeautyBtnFrame.h"

#include <QButtonGroup>

#include "ui_FaceBeautyBtnFrame.h"

namespace camwise {

FaceBeautyBtnFrame::FaceBeautyBtnFrame(QWidget* parent)
    : QFrame(parent), ui(new Ui::FaceBeautyBtnFrame), m_pBtnGroup(new QButtonGroup(this))
{
    ui->setupUi(this);
    m_pBtnGroup->setExclusive(true);
    m_pBtnGroup->addButton(ui->BeautyBtn, 0);
    m_pBtnGroup->addButton(ui->BeautifulTypeBtn, 1);
    m_pBtnGroup->addButton(ui->FilterBtn, 2);
    m_pBtnGroup->addButton(ui->MakeUpBtn, 3);
    ui->BeautyBtn->setChecked(true);
    // idClicked comes only from user clicks, so setBtnChecked never updates m_iLastId.
    connect(m_pBtnGroup, &QButtonGroup::idClicked, this, &FaceBeautyBtnFrame::onSourceBtnClicked);
    setCaptions();
}

FaceBeautyBtnFrame::~FaceBeautyBtnFrame() = default;

QAbstractButton* FaceBeautyBtnFrame::button(int index) const
{
    return m_pBtnGroup->button(index);
}

void FaceBeautyBtnFrame::setBtnChecked(int index)
{
    // Ids outside 0..3 have no button, so nothing is checked.
    if (QAbstractButton* btn = button(index)) {
        btn->setChecked(true);
    }
}

void FaceBeautyBtnFrame::onSourceBtnClicked(int id)
{
    // m_iLastId starts at 0, so a click on the already checked skin button is dropped. Clicking
    // filter emits 2; a second filter click emits nothing.
    if (id == m_iLastId) {
        return;
    }
    m_iLastId = id;
    emit signialSourceBtnClicked(id);
}

void FaceBeautyBtnFrame::retranslate()
{
    ui->retranslateUi(this);
    // Captions are set after retranslateUi, so the code's texts replace whatever texts the form
    // sets.
    setCaptions();
}

void FaceBeautyBtnFrame::setCaptions()
{
    ui->BeautyBtn->setText(tr("Beauty"));
    ui->BeautifulTypeBtn->setText(tr("BeautifulType"));
    ui->FilterBtn->setText(tr("Filter"));
    ui->MakeUpBtn->setText(tr("Makeup"));
}

} // namespace camwise
