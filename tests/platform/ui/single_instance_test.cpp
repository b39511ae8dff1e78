/*
 * Starts SingleInstance under a private name and checks the role it takes: the first start
 * listens, a later one hands over to it, and a socket file without a listener is taken over. The
 * fixture puts the name in a fresh temporary folder, so tests don't meet each other's sockets. The
 * last test checks how ServerName derives a name.
 */
#include "platform/ui/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tw::ui {
namespace {

struct SingleInstanceTest : ::testing::Test {
    QTemporaryDir dir;
    QString name() const { return dir.filePath("instance"); }
};

TEST_F(SingleInstanceTest, TheFirstStartListensAndALaterStartHandsOverAndIsTold) {
    SingleInstance first(name());
    ASSERT_EQ(first.Start(500), SingleInstance::Role::kFirst);
    QSignalSpy activated(&first, &SingleInstance::activateRequested);

    // The later start blocks in its hand-over; run it beside the first copy's event loop.
    SingleInstance::Role second = SingleInstance::Role::kFailed;
    // The thread writes second, which is read only after wait(), so no lock is needed.
    QThread* thread = QThread::create([&] {
        SingleInstance later(name());
        second = later.Start(2000);
    });
    thread->start();
    // The 5000 ms limit leaves room for the later start's 2000 ms.
    QElapsedTimer t;
    t.start();
    while (!thread->isFinished() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    thread->wait();
    delete thread;
    EXPECT_EQ(second, SingleInstance::Role::kSecond);
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(SingleInstanceTest, ANameLeftByACrashedCopyIsTakenOver) {
    // A socket file that nobody listens on, as a killed copy leaves it.
    const QByteArray path = QFile::encodeName(name());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // No terminator is copied; the zeroed addr supplies it when the path is shorter than sun_path.
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    // Closing the descriptor doesn't unlink the file, so the name is still occupied.
    ASSERT_TRUE(QFile::exists(name()));

    SingleInstance next(name());
    EXPECT_EQ(next.Start(500), SingleInstance::Role::kFirst);
    // The role alone wouldn't show that the name accepts connections again.
    QLocalSocket probe;
    probe.connectToServer(name());
    EXPECT_TRUE(probe.waitForConnected(500));
}

TEST(SingleInstanceName, DependsOnTheSettingsFolderAndTheUser) {
    const QString a = SingleInstance::ServerName("/home/a/.config/Kelvo/QXStudio/");
    const QString b = SingleInstance::ServerName("/tmp/other/Kelvo/QXStudio/");
    EXPECT_NE(a, b);
    // Equal folders must give equal names, or two copies couldn't find each other.
    EXPECT_EQ(a, SingleInstance::ServerName("/home/a/.config/Kelvo/QXStudio/"));
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QStringLiteral("TracewrightVer1001ZrkKelvo-%1-").arg(getuid())));
}

}  // namespace
}  // namespace tw::ui
