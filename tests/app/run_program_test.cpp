#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QApplication>

#include "app/wiring.h"

namespace tw::app {
namespace {

using document::ProgramRun;

TEST(RunOutsideProgram, AnswersHowTheProgramEnded) {
    ProgramRun r = RunOutsideProgram("/bin/sh", {"-c", "exit 3"}, 10000);
    EXPECT_EQ(r.status, ProgramRun::Exited);
    EXPECT_EQ(r.exitCode, 3);
    r = RunOutsideProgram("/bin/sh", {"-c", "exit 0"}, 10000);
    EXPECT_EQ(r.status, ProgramRun::Exited);
    EXPECT_EQ(r.exitCode, 0);
    r = RunOutsideProgram("/no/such/unpluged", {}, 10000);
    EXPECT_EQ(r.status, ProgramRun::NotStarted);
    // Arguments are passed as they are, no shell in between.
    r = RunOutsideProgram("/bin/sh", {"-c", "[ \"$0\" = 'a b;c' ]", "a b;c"}, 10000);
    EXPECT_EQ(r.exitCode, 0);
}

TEST(RunOutsideProgram, TheBoundAndEscEndAHangingProgram) {
    QElapsedTimer clock;
    clock.start();
    ProgramRun r = RunOutsideProgram("/bin/sleep", {"30"}, 300);
    EXPECT_EQ(r.status, ProgramRun::TimedOut);
    EXPECT_LT(clock.elapsed(), 10000);

    QWidget window;
    window.show();
    QTimer::singleShot(200, [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
    });
    clock.restart();
    r = RunOutsideProgram("/bin/sleep", {"30"}, 20000);
    EXPECT_EQ(r.status, ProgramRun::TimedOut);
    EXPECT_LT(clock.elapsed(), 10000);
}

}  // namespace
}  // namespace tw::app
