// The service name: one player at a time on the session bus; a second start
// hands its files to the one that holds it.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>

#include "app/desktop/Mpris.h"
#include "player/playlist/Playlist.h"

namespace desktop {

Claim claimServiceName() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return Claim::NoBus;
    auto reply = bus.interface()->registerService(kServiceName, QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) return Claim::NoBus;
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Claim::Owner : Claim::Taken;
}

void releaseServiceName() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return;
    bus.unregisterObject(kObjectPath);
    bus.interface()->unregisterService(kServiceName);
}

bool handOver(const std::vector<std::string>& paths) {
    QStringList uris;
    for (const std::string& path : paths) uris << QString::fromStdString(player::fileUrlOf(path));
    QDBusMessage call = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kOpenInterface, "Open");
    call << uris;
    // A player that does not answer within seconds is not one to hand files to.
    QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace desktop
