// Program entry.
#include <QApplication>

#include "app/application.h"
#include "app/main_frame.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Tracewright");
    tw::app::CSdrApp app;
    if (!app.InitInstance(QApplication::arguments().mid(1))) return app.ExitInstance();
    // Queued because frameClosed is emitted inside closeEvent: quit runs only after that handler
    // has returned to the event loop.
    QObject::connect(app.MainFrame(), &tw::app::CMainFrame::frameClosed, &qapp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    const int status = QApplication::exec();
    return app.ExitInstance(status);
}
