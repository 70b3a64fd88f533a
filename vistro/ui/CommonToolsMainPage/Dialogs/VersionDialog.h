#pragma once
// Shows the running edition's product name and the client version. Deletes itself when closed.
#include <QString>
#include <memory>

#include "gantry/ShadowWidget.h"

namespace Ui {
class VersionDialog;
}

namespace commontoolsfw {

class VersionDialog : public gantry::ShadowWidget
{
    Q_OBJECT
public:
    // The client version, independent of the version Basalt reports for update checks.
    static constexpr const char* kClientVersion = "2.0.0.2";

    explicit VersionDialog(QWidget* parent = nullptr);
    ~VersionDialog() override;

    QString productName() const;
    QString versionText() const { return m_strVersion; }

private:
    std::unique_ptr<Ui::VersionDialog> m_pUi;
    QString m_strVersion;
};

} // namespace commontoolsfw
