#include "platform/x11/Fcitx5Pause.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace velkora {
namespace {

const QString Service = QStringLiteral("org.fcitx.Fcitx5");

// A call to fcitx5's controller; its reply, or an error reply when fcitx5 does not answer quickly.
QDBusMessage callController(QDBusConnection& bus, const char* method)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(Service, QStringLiteral("/controller"),
                                                             QStringLiteral("org.fcitx.Fcitx.Controller1"),
                                                             QString::fromLatin1(method));
    return bus.call(call, QDBus::Block, 500);
}

} // namespace

Fcitx5Pause::Fcitx5Pause()
    : connectionName_(QStringLiteral("velkora-fcitx5-%1").arg(reinterpret_cast<quintptr>(this), 0, 16))
{
}

Fcitx5Pause::~Fcitx5Pause()
{
    switchBackOn();
    if (connected_)
        QDBusConnection::disconnectFromBus(connectionName_);
}

bool Fcitx5Pause::switchOff()
{
    if (switchedOff_)
        return true;
    // A connection of its own, made when first needed, to the session bus of the moment (libdbus
    // would keep the address it saw first).
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    QDBusConnection bus = address.isEmpty()
                              ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_)
                              : QDBusConnection::connectToBus(address, connectionName_);
    connected_ = true;
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(Service))
        return false;
    // 2: on in the focused field; 1: off there; 0: no field has the focus.
    const QDBusReply<int> state = callController(bus, "State");
    if (!state.isValid() || state.value() != 2)
        return false;
    switchedOff_ = callController(bus, "Deactivate").type() == QDBusMessage::ReplyMessage;
    return switchedOff_;
}

void Fcitx5Pause::switchBackOn()
{
    if (!switchedOff_)
        return;
    switchedOff_ = false;
    QDBusConnection bus(connectionName_);
    callController(bus, "Activate");
}

} // namespace velkora
