// Program entry.
#include <QApplication>

#include "app/main_window.h"
#include "app/qt_message_sink.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tracewright");
    tw::MainWindow window;
    tw::QtMessageSink messages(&window);
    tw::message::ScopedSink installed(messages);
    window.show();
    return QApplication::exec();
}
