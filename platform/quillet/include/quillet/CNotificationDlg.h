#pragma once
// Notification: a non-modal card (a top-level tool window of its parent) that stacks the frames
// given to it. With auto-disappear each note goes after the time-out, and the card hides when no
// note is left. Time runs on keelson::TimeUtil, so tests drive it with the virtual clock.
#include "quillet/QuilletExport.h"
#include <QFrame>
#include <QList>
#include <QPointer>

class QTimer;
class QVBoxLayout;

namespace quillet {

QUILLET_API void CheckDialogTimeOutsForTest();

class QUILLET_API CNotificationDlg : public QFrame
{
    Q_OBJECT
public:
    explicit CNotificationDlg(QWidget* parent = nullptr);
    ~CNotificationDlg() override;

    void setAutoDisapear(bool autoDisappear);
    [[nodiscard]] bool autoDisapear() const { return m_bAutoDisappear; }
    // Milliseconds a note stays (default 5000).
    void setTimeOut(int ms);
    int timeOut() const { return m_iTimeOutMs; }
    // Takes the frame into the card (the card owns it from now on and deletes it with its note).
    // A null frame adds nothing.
    void addNoteWidget(QFrame* frame);
    int noteCount() const { return m_notes.size(); }

    // How often the time-outs are checked, in real milliseconds.
    static const int kTickMs = 50;

signals:
    void signalAllNotesClosed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Note
    {
        QPointer<QWidget> row;
        qint64 deadline;
    };
    void removeNote(QWidget* row);
    void onTick();
    friend void CheckDialogTimeOutsForTest();

    bool m_bAutoDisappear = true;
    int m_iTimeOutMs = 5000;
    QVBoxLayout* m_pLayout = nullptr;
    QTimer* m_pTick = nullptr;
    QList<Note> m_notes;
};

} // namespace quillet

using quillet::CNotificationDlg;
