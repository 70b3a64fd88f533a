/*
 * Edits the storage folder setting in a dialog that deletes itself on close. The constructor loads
 * the stored path into the edit and into m_strPath, and the chooser replaces the edit's text. OK
 * checks the folder with refusal and writes it through FileRead; Cancel puts the stored path back.
 * markPath flags the edit and shows or hides the tip for each outcome.
 */
#include "FileSaveDialog.h"

#include <QFileInfo>
#include <QShortcut>

#include "DesktopServices.h"
#include "basalt/ErrorInfoMgr.h"
#include "basalt/FileRead.h"
#include "basalt/ReloadStyle.h"
#include "quillet/CToolTip.h"
#include "ui_FileSaveDialog.h"

namespace commontoolsfw {

namespace {
const char* const kSection = "base";
const char* const kKey = "fileStoragePath";
} // namespace

FileSaveDialog::FileSaveDialog(QWidget* parent) : gantry::ShadowWidget(parent), m_pUi(new Ui::FileSaveDialog)
{
    m_pUi->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() | Qt::Dialog);
    setAttribute(Qt::WA_DeleteOnClose);
    // m_strPath holds the last stored value, and Cancel restores it.
    m_strPath = basalt::FileRead::Instance()->get(kSection, kKey).toString();
    m_pUi->lineEdit->setText(m_strPath);
    connect(m_pUi->openBtn, &QPushButton::clicked, this, &FileSaveDialog::onOpenFile);
    connect(m_pUi->okBtn, &QPushButton::clicked, this, &FileSaveDialog::onOKbtnClick);
    connect(m_pUi->cancelBtn, &QPushButton::clicked, this, &FileSaveDialog::onCancelbtnClick);
    connect(m_pUi->m_pCloseBtn, &QToolButton::clicked, this, &QWidget::close);
    // A plain widget hears no Escape of its own: the key cancels as a dialog's would.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &FileSaveDialog::onCancelbtnClick);
}

FileSaveDialog::~FileSaveDialog()
{
    // Hides any tip that markPath left showing, so it does not stay on screen after the dialog is
    // deleted.
    quillet::CToolTip::hideText();
}

QString FileSaveDialog::pathText() const
{
    return m_pUi->lineEdit->text();
}

void FileSaveDialog::onOpenFile()
{
    const QString folder =
        ChooseExistingDirectory(this, tr("FilePath"), m_pUi->lineEdit->text(),
                                QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // The chooser's window is gone; without a window manager nobody else gives this dialog the
    // keyboard back, and Escape or Return would go nowhere.
    activateWindow();
    if (!folder.isEmpty()) {
        m_pUi->lineEdit->setText(folder);
        // A chosen folder clears any earlier refusal mark; a cancel leaves the edit and the mark
        // as they were.
        markPath(QString());
    }
}

QString FileSaveDialog::refusal(const QString& folder) const
{
    // The checks run in order and the first failure wins. First comes blank text such as three
    // spaces, then a path that is missing or is a file, then a folder without write permission.
    if (folder.trimmed().isEmpty()) {
        return tr("TheStorageFolderIsEmpty");
    }
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir()) {
        return tr("TheStorageFolderDoesNotExist");
    }
    if (!info.isWritable()) {
        return tr("TheStorageFolderIsNotWritable");
    }
    return QString();
}

void FileSaveDialog::markPath(const QString& tip)
{
    QLineEdit* edit = m_pUi->lineEdit;
    // The paramvalid property drives the edit's style, which reloadStyle applies again. An empty
    // tip means valid and hides the tooltip; any other tip shows just below the edit.
    edit->setProperty("paramvalid", tip.isEmpty());
    basalt::reloadStyle(edit);
    edit->setToolTip(tip);
    if (tip.isEmpty()) {
        quillet::CToolTip::hideText();
    } else {
        quillet::CToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), tip);
    }
}

void FileSaveDialog::onOKbtnClick()
{
    // The snapshots and recordings go here: a folder that cannot take them is refused, not stored.
    const QString folder = m_pUi->lineEdit->text();
    const QString why = refusal(folder);
    if (!why.isEmpty()) {
        markPath(why);
        return;
    }
    // A failed write keeps the dialog open with the file-write message and leaves m_strPath
    // unchanged.
    if (!basalt::FileRead::Instance()->set(kSection, kKey, QVariant(folder))) {
        markPath(basalt::ErrorInfoMgr().getTipMessageByCode(basalt::ErrorFileWrite, 0, QString()));
        return;
    }
    m_strPath = folder;
    close();
}

void FileSaveDialog::onCancelbtnClick()
{
    m_pUi->lineEdit->setText(m_strPath);
    close();
}

} // namespace commontoolsfw
