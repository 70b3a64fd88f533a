#include "BeautySelectBtn.h"

#include <QLabel>

#include "ui_BeautySelectBtn.h"

namespace camwise {

namespace {
const int kCaptionWidth = 72;
const int kCaptionHeight = 17;
} // namespace

BeautySelectBtn::BeautySelectBtn(QWidget* parent) : QPushButton(parent), ui(new Ui::BeautySelectBtn)
{
    ui->setupUi(this);
    // Changing the flags re-parents the frame, which hides it until shown again.
    ui->widget->setWindowFlags(ui->widget->windowFlags() | Qt::FramelessWindowHint);
    ui->widget->show();

    // Over the bottom strip of the picture: the label is the inner button's child, so it sits at the
    // button's own bottom edge, whatever the frame's layout does with the button later.
    m_pCaptionLabel = new QLabel(ui->pushButton);
    m_pCaptionLabel->setFixedSize(kCaptionWidth, kCaptionHeight);
    m_pCaptionLabel->move(0, ui->pushButton->height() - kCaptionHeight);
    m_pCaptionLabel->raise();

    connect(ui->pushButton, &QPushButton::clicked, this, &BeautySelectBtn::onBtnClicked);
}

BeautySelectBtn::~BeautySelectBtn() = default;

void BeautySelectBtn::setImage(const QString& path)
{
    ui->pushButton->setStyleSheet(QStringLiteral("QPushButton {border-image:url(%1);}").arg(path));
}

void BeautySelectBtn::setCaption(const QString& text)
{
    m_pCaptionLabel->setText(text);
    m_pCaptionLabel->setStyleSheet(
        QStringLiteral("QLabel{border:none;background:#777D90;font-size:12px; color: #FFFFFF;}"));
    m_pCaptionLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

void BeautySelectBtn::setSelected(bool selected)
{
    ui->widget->setStyleSheet(selected ? QStringLiteral("QWidget{border:4px solid #5864FF;}")
                                       : QStringLiteral("QWidget{border:none;}"));
}

void BeautySelectBtn::onBtnClicked()
{
    emit signalSelectedBtnClicked(m_iBtnNum);
}

} // namespace camwise
