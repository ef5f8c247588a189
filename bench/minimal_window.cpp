// The baseline of the start-up benchmark: the least a Qt Widgets program does
// to put one window on the screen.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.resize(634, 391);
    window.show();
    return QApplication::exec();
}
