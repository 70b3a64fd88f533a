// The beauty selection widgets: the tile's number, selection frame and picture, and the caption row.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "BeautySelectBtn.h"
#include "PublicFaceWidget.h"
#include "TestMain.h"
#include "ui_BeautySelectBtn.h"
#include "ui_PublicFaceWidget.h"

using camwise::BeautySelectBtn;
using camwise::PublicFaceWidget;

class tst_BeautySelectBtn : public QObject
{
    Q_OBJECT

private slots:
    // Two rows: -1 means setBtnNum is never called, so the tile reports its starting number 0; 7
    // is set first and must come back unchanged.
    void clickReportsTheNumber_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("reported");
        QTest::newRow("new tile") << -1 << 0;
        QTest::newRow("numbered 7") << 7 << 7;
    }

    void clickReportsTheNumber()
    {
        QFETCH(int, number);
        QFETCH(int, reported);
        BeautySelectBtn tile;
        // Skipping setBtnNum for the -1 row is what lets the first row check the number a fresh
        // tile starts with.
        if (number >= 0) {
            tile.setBtnNum(number);
        }
        tile.show();
        QSignalSpy clicked(&tile, &BeautySelectBtn::signalSelectedBtnClicked);
        // The click lands on the inner push button, not on the tile; the tile passes it on as
        // signalSelectedBtnClicked carrying its number.
        QTest::mouseClick(tile.form()->pushButton, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // first() is the argument list of the single emission, and its first entry is the reported
        // number.
        QCOMPARE(clicked.first().first().toInt(), reported);
    }

    // The caption strip lies over the bottom of the picture, inside the inner button.
    void layout()
    {
        BeautySelectBtn tile;
        // The numbers fit together: the caption starts at y 51 and is 17 high, so its bottom edge
        // (51 + 17 = 68) meets the bottom of the 68 by 68 inner button.
        QCOMPARE(tile.size(), QSize(94, 75));
        QCOMPARE(tile.form()->widget->geometry(), QRect(0, 0, 72, 72));
        QVERIFY(tile.form()->widget->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(tile.form()->pushButton->size(), QSize(68, 68));
        QLabel* caption = tile.captionLabel();
        // The caption is a child of the inner button, so it moves and hides with the button rather
        // than with the tile.
        QCOMPARE(caption->parentWidget(), tile.form()->pushButton);
        QCOMPARE(caption->geometry(), QRect(0, 51, 72, 17));

        tile.setCaption(QStringLiteral("Punk"));
        QCOMPARE(caption->text(), QStringLiteral("Punk"));
        QCOMPARE(caption->styleSheet(),
                 QStringLiteral("QLabel{border:none;background:#777D90;font-size:12px; color: #FFFFFF;}"));
        QCOMPARE(caption->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
        tile.show();
        // Checked only after show(), because a widget never reports visible while its window is
        // hidden.
        QVERIFY(caption->isVisible());
        QVERIFY(tile.form()->widget->isVisible());
    }

    void selection()
    {
        BeautySelectBtn tile;
        // Selection swaps the frame widget's whole style sheet between a 4px border and no border;
        // both directions are checked so a stale border cannot remain.
        tile.setSelected(true);
        QCOMPARE(tile.form()->widget->styleSheet(), QStringLiteral("QWidget{border:4px solid #5864FF;}"));
        tile.setSelected(false);
        QCOMPARE(tile.form()->widget->styleSheet(), QStringLiteral("QWidget{border:none;}"));
    }

    void picture_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("style");
        QTest::newRow("a picture")
            << ":/FaceBeauty/images/FaceBeauty/makeup_punk.png"
            << "QPushButton {border-image:url(:/FaceBeauty/images/FaceBeauty/makeup_punk.png);}";
        // An empty path is not special-cased: it still yields a border-image rule, just with an
        // empty url().
        QTest::newRow("empty path: no picture") << ""
                                                << "QPushButton {border-image:url();}";
    }

    void picture()
    {
        QFETCH(QString, path);
        QFETCH(QString, style);
        BeautySelectBtn tile;
        tile.setImage(path);
        QCOMPARE(tile.form()->pushButton->styleSheet(), style);
    }

    void faceWidget()
    {
        PublicFaceWidget face;
        QCOMPARE(face.size(), QSize(237, 94));
        face.setLabelText(QStringLiteral("Smooth"));
        QCOMPARE(face.form()->m_pTextLabel->text(), QStringLiteral("Smooth"));
        QCOMPARE(face.form()->m_pTextLabel->toolTip(), QStringLiteral("Smooth"));

        // A 64 by 48 source must come out 32 by 32, so setPicture scales to a fixed square;
        // keeping the aspect ratio would have given 32 by 24.
        QPixmap big(64, 48);
        big.fill(Qt::red);
        face.setPicture(big);
        QCOMPARE(face.form()->m_pPicLabel->pixmap(Qt::ReturnByValue).size(), QSize(32, 32));
    }
};

VISTRO_TEST_MAIN(tst_BeautySelectBtn)
#include "tst_beautyselectbtn.moc"
