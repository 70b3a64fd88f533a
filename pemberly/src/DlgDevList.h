#pragma once
// The device dialog: the capture devices of one kind in a sorted list with the first selected; OK
// keeps the selected entry's name, Cancel, Esc and the close box keep nothing.
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class DlgDevList;
}

namespace pemberly {

class DlgDevList : public QDialog
{
    Q_OBJECT

public:
    explicit DlgDevList(int kind, QWidget* parent = nullptr);
    ~DlgDevList() override;

    // The chosen device's name; empty until OK was pressed on a selected entry.
    QString device() const { return m_strDevice; }

private:
    void onBnClickedOk();

    std::unique_ptr<Ui::DlgDevList> m_ui;
    QString m_strDevice;
    int m_nType = 0;
};

} // namespace pemberly
