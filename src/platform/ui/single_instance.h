// One running copy per user and settings folder: the first start listens on
// a local server; a later start finds it, asks it to come to the front and
// ends. A server name left behind by a copy that crashed is taken over.
#pragma once

#include <QObject>
#include <QString>
#include <string>

class QLocalServer;

namespace tw::ui {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { kFirst, kSecond, kFailed };

    explicit SingleInstance(QString serverName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "TracewrightVer1001ZrkKelvo", the user id and a hash of the settings
    // folder (copies with other settings folders run side by side); in
    // $XDG_RUNTIME_DIR when it is set.
    static QString ServerName(const std::string& settingsFolder);

    // kSecond when a running copy answered the hand-over (the caller then
    // ends); kFirst when this copy now listens; kFailed when it can neither
    // reach a copy nor listen (the caller runs alone).
    Role Start(int timeoutMs = 2000);

    const QString& Name() const { return name_; }

signals:
    // A later start asked this copy to come to the front.
    void activateRequested();

private:
    bool HandOver(int timeoutMs);
    bool Listen();

    QString name_;
    QLocalServer* server_ = nullptr;
};

}  // namespace tw::ui
