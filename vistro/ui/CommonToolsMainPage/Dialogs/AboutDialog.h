#pragma once
// The About window: logo, tool name, running version with its build date, and a button that asks
// for an update check (signalCheckUpdate) and then shows whether the running version is the latest.
// Closing only hides it; the title bar keeps and reuses it.
#include <QPixmap>
#include <memory>

#include "gantry/ShadowWidget.h"

namespace Ui {
class AboutDialog;
}

namespace commontoolsfw {

class AboutDialog : public gantry::ShadowWidget
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    // 1: the running version is the latest; any other value: a check can be made.
    void setUpdateState(int state);
    int updateState() const { return m_iUpdateState; }
    // Update mode 2 (silent) counts as latest; otherwise latest unless newVersion is newer.
    void onCheckUpdateResult(const QString& newVersion, int updateMode);

    void setLogo(const QPixmap& pixmap);
    void setToolName(const QString& name);
    void setVersionText(const QString& text);

signals:
    void signalCheckUpdate();

private:
    std::unique_ptr<Ui::AboutDialog> m_pUi;
    int m_iUpdateState = 0;
};

} // namespace commontoolsfw
