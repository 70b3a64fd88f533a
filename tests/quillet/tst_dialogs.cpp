#include <QSignalSpy>
#include <QTest>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "TestMain.h"
#include "keelson/TimeTestControl.h"
#include "quillet/CModalTipDialog.h"
#include "quillet/CNomalMessage.h"
#include "quillet/CNotificationDlg.h"
#include "quillet/CPathFrame.h"
#include "quillet/CPopoverDialog.h"
#include "quillet/QuilletTestControl.h"

using namespace quillet;

class TestDialogs : public QObject
{
    Q_OBJECT
private slots:
    void modalTipAnswersAreScripted_data()
    {
        QTest::addColumn<QList<int>>("script");
        QTest::addColumn<QList<int>>("answers");
        QTest::newRow("confirm") << QList<int>{1} << QList<int>{1};
        QTest::newRow("declined") << QList<int>{0} << QList<int>{0};
        QTest::newRow("in order") << QList<int>{1, 0} << QList<int>{1, 0};
        QTest::newRow("nothing scripted returns 0") << QList<int>{} << QList<int>{0, 0};
    }

    void modalTipAnswersAreScripted()
    {
        QFETCH(QList<int>, script);
        QFETCH(QList<int>, answers);
        ModalScript modal;
        for (int a : script) {
            modal.answer(ModalKind::ModalTip, a);
        }
        QWidget parent;
        for (int i = 0; i < answers.size(); ++i) {
            QCOMPARE(
                CModalTipDialog::ShowModalTipDialog(QStringLiteral("Exit?"), ModalTipQuestion, 1, &parent),
                answers.at(i));
        }
        const QList<ShownModal> shown = modal.shown();
        QCOMPARE(shown.size(), answers.size());
        QCOMPARE(shown.first().text, QStringLiteral("Exit?"));
        QCOMPARE(shown.first().model, int(ModalTipQuestion));
        QCOMPARE(shown.first().size, int(ModalTipSizeNormal));
    }

    void modalTipShowsTitleTextAndModel()
    {
        ModalScript modal;
        modal.answer(ModalKind::ModalTip, 1);
        QString seenButton;
        modal.onShown([&](QWidget* dialog) {
            const auto buttons = dialog->findChildren<QPushButton*>();
            for (QPushButton* b : buttons) {
                if (b->isVisibleTo(dialog)) {
                    seenButton += b->text() + QLatin1Char(';');
                }
            }
        });
        CModalTipDialog dialog;
        dialog.setDialogModel(ModalTipError);
        dialog.setContentTitle(QStringLiteral("DownloadFailed"));
        dialog.setContentText(QStringLiteral("NetworkAnomalies"));
        dialog.setDialogSize(7); // unknown sizes fall back to normal
        QCOMPARE(dialog.exec(), 1);
        QCOMPARE(modal.shown().value(0).title, QStringLiteral("DownloadFailed"));
        QCOMPARE(modal.shown().value(0).model, int(ModalTipError));
        QCOMPARE(dialog.dialogSize(), int(ModalTipSizeNormal));
        // a tip has only its confirm button; the question adds cancel
        QCOMPARE(seenButton, QStringLiteral("Confirm;"));
    }

    void constStringsReplaceTheFixedTexts()
    {
        const QStringList before = CModalTipDialog::constStrings();
        CModalTipDialog::setConstStrings({QStringLiteral("OK!"), QStringLiteral("No")});
        ModalScript modal;
        QStringList texts;
        modal.onShown([&](QWidget* dialog) {
            for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
                if (b->isVisibleTo(dialog)) {
                    texts << b->text();
                }
            }
        });
        CModalTipDialog::ShowModalTipDialog(QStringLiteral("?"), ModalTipQuestion, 0);
        texts.sort();
        QCOMPARE(texts, (QStringList{QStringLiteral("No"), QStringLiteral("OK!")}));
        QCOMPARE(CModalTipDialog::constStrings().value(2), before.value(2));
        CModalTipDialog::setConstStrings(before);
    }

    void messageWarnIsAWarning()
    {
        ModalScript modal;
        CModalTipDialog::ShowMessageWarn(QStringLiteral("The client is running"), 0);
        QCOMPARE(modal.shown().value(0).model, int(ModalTipWarning));
        QCOMPARE(modal.shown().value(0).size, int(ModalTipSizeSmall));
    }

    void popoverHandsTheContentBack()
    {
        ModalScript modal;
        modal.answer(ModalKind::Popover, 0);
        QWidget anchor;
        QPointer<QLabel> content = new QLabel(QStringLiteral("content"));
        {
            CPopoverDialog popover(&anchor, CPopoverDialog::PopoverDown);
            popover.setPopoverDirection(7); // unknown: downwards
            QCOMPARE(popover.popoverDirection(), CPopoverDialog::PopoverDown);
            popover.setContentMargin(20);
            auto* grid = new QGridLayout(popover.GetSetUpUiWidget());
            grid->setContentsMargins(0, 0, 0, 0);
            grid->addWidget(content);
            popover.SetContentWnd(content);
            QCOMPARE(popover.contentWnd(), static_cast<QWidget*>(content.data()));
            popover.exec();
        }
        // the popover is gone; the content lives on and belongs to the caller again
        QVERIFY(!content.isNull());
        QVERIFY(content->parentWidget() == nullptr);
        QVERIFY(!content->isVisible());
        delete content.data();
    }

    void popoverReturnsContentToItsOwner()
    {
        ModalScript modal;
        QWidget anchor;
        QWidget owner;
        auto* content = new QLabel(QStringLiteral("kept"), &owner);
        {
            CPopoverDialog popover(&anchor, 1); // the direction as a tip record carries it
            QCOMPARE(popover.popoverDirection(), CPopoverDialog::PopoverDown);
            popover.SetContentWnd(content);
            QVERIFY(popover.GetSetUpUiWidget()->isAncestorOf(content));
            popover.exec();
            QCOMPARE(content->parentWidget(), &owner);
        }
        QCOMPARE(content->parentWidget(), &owner);
    }

    void notificationDisappearsAfterItsTimeOut()
    {
        keelson::VirtualClock clock;
        QWidget page;
        CNotificationDlg notification(&page);
        QVERIFY(notification.isWindow());
        notification.setFixedWidth(360);
        notification.setAutoDisapear(true);
        notification.setTimeOut(5000);
        QPointer<QFrame> frame = new QFrame;
        notification.addNoteWidget(frame);
        notification.addNoteWidget(nullptr);
        QCOMPARE(notification.noteCount(), 1);
        notification.show();

        clock.advance(4999);
        quillet::CheckDialogTimeOutsForTest();
        QVERIFY(notification.isVisible());

        QSignalSpy closed(&notification, &CNotificationDlg::signalAllNotesClosed);
        clock.advance(1);
        quillet::CheckDialogTimeOutsForTest();
        QVERIFY(!notification.isVisible());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(notification.noteCount(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frame.isNull()); // the note took the frame with it
    }

    void notificationWithoutAutoDisappearStays()
    {
        keelson::VirtualClock clock;
        CNotificationDlg notification;
        notification.setAutoDisapear(false);
        notification.setTimeOut(5000);
        notification.addNoteWidget(new QFrame);
        notification.show();
        clock.advance(60000);
        quillet::CheckDialogTimeOutsForTest();
        QVERIFY(notification.isVisible());
        QCOMPARE(notification.noteCount(), 1);
    }

    void messageBar_data()
    {
        QTest::addColumn<bool>("closeEnable");
        QTest::addColumn<bool>("secondMessage");
        QTest::addColumn<bool>("visibleAfterTimeOut");
        QTest::newRow("with close button it stays") << true << false << true;
        QTest::newRow("without close button it goes") << false << false << false;
        // the page reuses its bar: a message arriving late still gets its full time
        QTest::newRow("a second message restarts the time") << false << true << true;
    }

    void messageBar()
    {
        QFETCH(bool, closeEnable);
        QFETCH(bool, secondMessage);
        QFETCH(bool, visibleAfterTimeOut);
        keelson::VirtualClock clock;
        QWidget page;
        CNomalMessage bar(&page);
        QVERIFY(bar.isWindow());
        bar.setFixedSize(320, 48);
        bar.setCloseEable(closeEnable);
        bar.setState(2 - 1);
        QCOMPARE(bar.state(), int(AlertError));
        bar.setState(9);
        QCOMPARE(bar.state(), int(AlertInformation));
        bar.setMsgText(QStringLiteral("Opening failed"));
        bar.show();
        if (secondMessage) {
            clock.advance(CNomalMessage::kSelfHideMs - 100);
            bar.setCloseEable(closeEnable);
            bar.setMsgText(QStringLiteral("Opening failed again"));
            bar.show();
        }
        clock.advance(secondMessage ? 100 : CNomalMessage::kSelfHideMs);
        quillet::CheckDialogTimeOutsForTest();
        QCOMPARE(bar.isVisible(), visibleAfterTimeOut);
        QCOMPARE(bar.msgText(),
                 secondMessage ? QStringLiteral("Opening failed again") : QStringLiteral("Opening failed"));
        if (secondMessage) {
            clock.advance(CNomalMessage::kSelfHideMs);
            quillet::CheckDialogTimeOutsForTest();
            QVERIFY(!bar.isVisible());
        }
    }

    void pathFrameChooser_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a file is chosen") << "/tmp/update.img"
                                          << "/tmp/update.img";
        QTest::newRow("cancel keeps the path") << ""
                                               << "/old/pkg.img";
    }

    void pathFrameChooser()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        ModalScript modal;
        modal.choosePath(chosen);
        CPathFrame frame;
        frame.SetFileMode(QFileDialog::ExistingFile);
        frame.GetPathSelEdit()->setReadOnly(true);
        frame.SetDirectory(QStringLiteral("/opt"));
        QVERIFY(frame.GetDirectory().isEmpty()); // the start folder is not a choice
        frame.SetPath(QStringLiteral("/old/pkg.img"));
        QSignalSpy changed(&frame, &CPathFrame::signalPathChanged);
        frame.onBrowse();
        QCOMPARE(frame.GetDirectory(), expected);
        QCOMPARE(changed.count(), chosen.isEmpty() ? 0 : 1);
        QCOMPARE(modal.shown().value(0).model, int(QFileDialog::ExistingFile));
        QCOMPARE(frame.GetFileMode(), int(QFileDialog::ExistingFile));
    }
};

VISTRO_TEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
