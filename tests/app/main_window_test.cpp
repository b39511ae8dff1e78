/*
 * Opens the main window alone, checks its title and its MDI area, then closes it and confirms that
 * it is deleted.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QPointer>

namespace tw {
namespace {

TEST(MainWindow, OpensTitledTracewrightAndClosesCleanly) {
    QPointer<MainWindow> window = new MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    EXPECT_EQ(window->windowTitle(), "Tracewright");
    EXPECT_NE(qobject_cast<QMdiArea*>(window->centralWidget()), nullptr);
    window->show();
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->close());
    // Closing only schedules the deletion; this carries it out, after which the QPointer reads
    // null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

}  // namespace
}  // namespace tw
