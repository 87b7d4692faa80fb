// One 325×374 window with a line of Cyrillic text in the window font, and a tray icon:
// what any Qt tray program of Dawnling's size pays before it does anything.
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Floor"));
    window.setFixedSize(325, 374);
    QLabel label(QStringLiteral("Время пробуждения"), &window);
    label.move(16, 16);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkBlue);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();
    window.show();
    return QApplication::exec();
}
