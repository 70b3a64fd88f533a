#pragma once
// Path picker: a read-only or editable path field with a browse button that opens the file or the
// folder chooser at the start folder. The chooser is run through exec, so tests can script it.
#include "quillet/QuilletExport.h"
#include <QFileDialog>
#include <QFrame>

class QLineEdit;
class QToolButton;

namespace quillet {

class CLineEdit;

class QUILLET_API CPathFrame : public QFrame
{
    Q_OBJECT
public:
    explicit CPathFrame(QWidget* parent = nullptr);
    ~CPathFrame() override;

    // A QFileDialog::FileMode: ExistingFile (1) or AnyFile (0) choose a file, Directory (2) a
    // folder (the default), ExistingFiles (3) is taken as ExistingFile.
    void SetFileMode(int mode);
    int GetFileMode() const { return m_iFileMode; }
    // Name filter of the file chooser, e.g. "Images (*.png *.jpg)".
    void SetNameFilter(const QString& filter);
    // The folder the chooser starts in; does not change the chosen path.
    void SetDirectory(const QString& directory);
    QString GetStartDirectory() const { return m_strStartDir; }
    // The chosen path (the field's text).
    QString GetDirectory() const;
    void SetPath(const QString& path);
    QLineEdit* GetPathSelEdit() const;

signals:
    void signalPathChanged(const QString& path);

public slots:
    // Opens the chooser; a chosen path replaces the field's text, a cancel changes nothing.
    void onBrowse();

protected:
    void changeEvent(QEvent* event) override;

private:
    int m_iFileMode = QFileDialog::Directory;
    QString m_strStartDir;
    QString m_strFilter;
    CLineEdit* m_pEdit = nullptr;
    QToolButton* m_pBrowseBtn = nullptr;
};

} // namespace quillet

using quillet::CPathFrame;
