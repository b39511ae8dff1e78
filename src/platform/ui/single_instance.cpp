#include "platform/ui/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace tw::ui {

namespace {
constexpr char kMessage[] = "TracewrightVer1001ZrkKelvo\n";
}

SingleInstance::SingleInstance(QString serverName, QObject* parent) : QObject(parent), name_(std::move(serverName)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::ServerName(const std::string& settingsFolder) {
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(settingsFolder), QCryptographicHash::Sha1).toHex().left(12);
    const QString name = QStringLiteral("TracewrightVer1001ZrkKelvo-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return QDir(runtime).filePath(name);
    return name;
}

bool SingleInstance::HandOver(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kMessage);
    socket.waitForBytesWritten(timeoutMs);
    // The copy answers 1 once it has the message; a copy that hangs still counts as running.
    socket.waitForReadyRead(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::Listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) return false;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) return;
                const QByteArray line = socket->readLine();
                if (line == kMessage) {
                    socket->write("1");
                    socket->flush();
                    emit activateRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

SingleInstance::Role SingleInstance::Start(int timeoutMs) {
    if (HandOver(timeoutMs)) return Role::kSecond;
    if (Listen()) return Role::kFirst;
    // Another start may have taken the name meanwhile; else it is left from a crash.
    if (server_->serverError() == QAbstractSocket::AddressInUseError && HandOver(timeoutMs)) return Role::kSecond;
    delete server_;
    server_ = nullptr;
    QLocalServer::removeServer(name_);
    return Listen() ? Role::kFirst : Role::kFailed;
}

}  // namespace tw::ui
