#include "app/main_window.h"

#include <QMdiArea>

namespace tw {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("Tracewright");
    setCentralWidget(new QMdiArea(this));
    resize(1024, 768);
}

}  // namespace tw
