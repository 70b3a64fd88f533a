#pragma once
// Chooses the storage folder for snapshots and recordings (setting "base"/"fileStoragePath"). The
// folder chooser is the only way to change the path; OK stores it once it is a writable folder,
// Cancel and the close button store nothing. Deletes itself when closed.
#include <QString>
#include <memory>

#include "gantry/ShadowWidget.h"

namespace Ui {
class FileSaveDialog;
}

namespace commontoolsfw {

class FileSaveDialog : public gantry::ShadowWidget
{
    Q_OBJECT
public:
    explicit FileSaveDialog(QWidget* parent = nullptr);
    ~FileSaveDialog() override;

    QString pathText() const;

public slots:
    void onOKbtnClick();
    void onOpenFile();
    void onCancelbtnClick();

private:
    // Empty when the folder can take the files, else the tip that says why not.
    QString refusal(const QString& folder) const;
    void markPath(const QString& tip);

    std::unique_ptr<Ui::FileSaveDialog> m_pUi;
    QString m_strPath;
};

} // namespace commontoolsfw
