// Program entry.
#include <QApplication>

#include "app/main_window.h"
#include "app/wiring.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tracewright");
    tw::MainWindow window;
    tw::app::Wiring wiring(&window);
    window.show();
    return QApplication::exec();
}
