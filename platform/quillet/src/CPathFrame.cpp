/*
 * Builds a path field from a line edit and a browse button that opens a file dialog and writes the
 * chosen path back into the edit. SetFileMode, SetNameFilter and SetDirectory only store settings;
 * onBrowse reads them when the dialog opens. While a test script runs, detail::TakeScriptedAnswer
 * supplies the answer instead of exec. Every text change, typed or set, is re-emitted as
 * signalPathChanged.
 */
#include "quillet/CPathFrame.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

#include "ModalScriptPrivate.h"
#include "quillet/CLineEdit.h"

namespace quillet {

CPathFrame::CPathFrame(QWidget* parent) : QFrame(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_pEdit = new CLineEdit(this);
    m_pBrowseBtn = new QToolButton(this);
    m_pBrowseBtn->setObjectName(QStringLiteral("quilletPathButton"));
    m_pBrowseBtn->setFixedSize(32, 30);
    m_pBrowseBtn->setCursor(Qt::PointingHandCursor);
    m_pBrowseBtn->setToolTip(tr("Browse"));
    row->addWidget(m_pEdit, 1);
    row->addWidget(m_pBrowseBtn);
    connect(m_pBrowseBtn, &QToolButton::clicked, this, &CPathFrame::onBrowse);
    // SetPath also goes through setText, so both programmatic and typed changes reach
    // signalPathChanged.
    connect(m_pEdit, &QLineEdit::textChanged, this, &CPathFrame::signalPathChanged);
}

CPathFrame::~CPathFrame() = default;

void CPathFrame::SetFileMode(int mode)
{
    // The edit holds a single path, so multi-file selection folds to ExistingFile. Any other value
    // falls back to Directory; for example, 42 gives Directory.
    switch (mode) {
    case QFileDialog::AnyFile:
    case QFileDialog::ExistingFile:
    case QFileDialog::Directory:
        m_iFileMode = mode;
        break;
    case QFileDialog::ExistingFiles:
        m_iFileMode = QFileDialog::ExistingFile;
        break;
    default:
        m_iFileMode = QFileDialog::Directory;
        break;
    }
}

void CPathFrame::SetNameFilter(const QString& filter)
{
    m_strFilter = filter;
}

void CPathFrame::SetDirectory(const QString& directory)
{
    m_strStartDir = directory;
}

QString CPathFrame::GetDirectory() const
{
    // This returns whatever the edit holds, a file or a folder, in native separators when SetPath
    // set it.
    return m_pEdit->text();
}

void CPathFrame::SetPath(const QString& path)
{
    // The edit shows native separators, while the tooltip keeps the form the caller passed.
    m_pEdit->setText(QDir::toNativeSeparators(path));
    m_pEdit->setToolTip(path);
}

QLineEdit* CPathFrame::GetPathSelEdit() const
{
    return m_pEdit;
}

void CPathFrame::onBrowse()
{
    QFileDialog dialog(this);
    dialog.setFileMode(static_cast<QFileDialog::FileMode>(m_iFileMode));
    if (m_iFileMode == QFileDialog::Directory) {
        // A folder-only dialog ignores the name filter, so the filter is applied only in the file
        // modes.
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    } else if (!m_strFilter.isEmpty()) {
        dialog.setNameFilter(m_strFilter);
    }
    // start where the current path is, else at the start folder when it exists
    QString start = m_pEdit->text().isEmpty() ? m_strStartDir : QFileInfo(m_pEdit->text()).absolutePath();
    // For an edit holding "C:/a/b.txt" the dialog opens in "C:/a". A folder that no longer exists
    // leaves the dialog at its default.
    if (!start.isEmpty() && QDir(start).exists()) {
        dialog.setDirectory(start);
    }

    // The journal entry records the kind, the start folder and the mode, so a test can check how
    // the chooser was opened.
    ShownModal shown;
    shown.kind = ModalKind::PathChooser;
    shown.text = start;
    shown.model = m_iFileMode;
    int result = 0;
    QString chosen;
    // Outside a running script this returns false and the real dialog runs. Under a script, result
    // and chosen come from the queued path.
    if (!detail::TakeScriptedAnswer(ModalKind::PathChooser, &dialog, shown, &result, &chosen)) {
        result = dialog.exec();
        const QStringList files = dialog.selectedFiles();
        chosen = (result == QDialog::Accepted && !files.isEmpty()) ? files.first() : QString();
    }
    // Cancel or an empty selection keeps the current text and emits nothing.
    if (result != 0 && !chosen.isEmpty()) {
        SetPath(chosen);
    }
}

void CPathFrame::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // The base class handles the event first; then the button is given the frame's own enabled
        // state.
        m_pBrowseBtn->setEnabled(isEnabled());
    }
}

} // namespace quillet
