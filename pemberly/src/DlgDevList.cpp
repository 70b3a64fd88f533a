#include "DlgDevList.h"

#include "CaptureDevices.h"
#include "ui_DlgDevList.h"

#include <quillet/QuilletSkin.h>

#include <algorithm>

namespace pemberly {

DlgDevList::DlgDevList(int kind, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::DlgDevList>()), m_nType(kind)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // A modal frame: its controls stand where the form puts them, so the dialog keeps the form's
    // size; a window manager's maximise would otherwise leave them in a corner of a screen-wide grey.
    setFixedSize(size());
    // The suite's look on this dialog alone: a caller's own application style is left as it is.
    setStyleSheet(quillet::SkinStyleSheet(quillet::SkinWhiteRed));

    QStringList names;
    for (const CaptureDevice& d : captureDevices(m_nType))
        names << d.name;
    // The list is sorted as the system's sorted list boxes sort: without regard to case.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    m_ui->comboDevices->addItems(names);
    m_ui->comboDevices->setCurrentIndex(names.isEmpty() ? -1 : 0);
    m_ui->comboDevices->setFocus();

    connect(m_ui->buttonOk, &QPushButton::clicked, this, &DlgDevList::onBnClickedOk);
    connect(m_ui->buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

DlgDevList::~DlgDevList() = default;

void DlgDevList::onBnClickedOk()
{
    // The selected entry counts, not what was typed into the edit: an empty list gives no choice.
    const int index = m_ui->comboDevices->currentIndex();
    m_strDevice = index >= 0 ? m_ui->comboDevices->itemText(index) : QString();
    accept();
}

} // namespace pemberly
