// Why lsan.supp names QScreen::QScreen: a windowed Qt program on the offscreen platform that frees
// everything it made still ends with the platform's screen unfreed. Built apart from the suite:
//   g++ -g -fsanitize=address offscreen_screen.cpp $(pkg-config --cflags --libs Qt5Widgets)
//   QT_QPA_PLATFORM=offscreen ./a.out
// reports the screen (QScreen::QScreen, QPlatformScreen, handleScreenAdded and the plug-in's own
// parts); with LSAN_OPTIONS=suppressions=lsan.supp it reports nothing, while a QObject or QTimer
// this program left behind would still be reported.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    {
        QWidget window;
        window.show();
        QTimer::singleShot(10, &app, &QApplication::quit);
        app.exec();
    }
    return 0;
}
