/*
 * Implements the portal calls declared beside it. `request` puts a fresh handle_token into the
 * options and derives the Request path the portal will use from it. It subscribes a stack
 * PortalResponseWait to that path's Response signal and only then sends the call asynchronously. A
 * nested event loop then runs until a Response arrives, the call's reply is an error, or the
 * portal service leaves the bus. Every call goes through `registerApp` first, so registration
 * precedes the connection's first portal call.
 */
#include "platform/portal/PortalConnection.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEventLoop>

namespace velkora {
namespace {

const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

} // namespace

// Only the first answer is kept; once the wait has failed or holds a response, later signals (say
// from a second subscribed path) change nothing.
void PortalResponseWait::onResponse(uint code, const QVariantMap& results)
{
    if (done())
        return;
    response = PortalResponse{code, results};
    emit finished();
}

PortalConnection::PortalConnection(QDBusConnection bus, QString appId) : bus_(std::move(bus)), appId_(std::move(appId)) {}

QString PortalConnection::pathFor(const QString& kind, const QString& token) const
{
    // The sender part is our unique bus name without its ':' and with '_' for every '.'.
    QString sender = bus_.baseService();
    if (sender.startsWith(u':'))
        sender.remove(0, 1);
    sender.replace(u'.', u'_');
    // Example: a base service ":1.42" and token "velkora3" give
    // "/org/freedesktop/portal/desktop/request/1_42/velkora3".
    return QStringLiteral("/org/freedesktop/portal/desktop/%1/%2/%3").arg(kind, sender, token);
}

QString PortalConnection::newToken()
{
    // Pre-increment makes the first token "velkora1"; tokens are unique only per connection
    // object.
    return QStringLiteral("velkora%1").arg(++tokens_);
}

void PortalConnection::registerApp()
{
    if (appRegistered_)
        return;
    // The flag is set before the empty check and before the call, so registration is tried at most
    // once, and its reply is not examined.
    appRegistered_ = true;
    if (appId_.isEmpty())
        return;
    // Must come before any other portal call of this connection; older portals lack the registry.
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(PortalService), QString::fromLatin1(PortalObject),
                                                          QStringLiteral("org.freedesktop.host.portal.Registry"),
                                                          QStringLiteral("Register"));
    message.setArguments({appId_, QVariantMap()});
    bus_.call(message);
}

unsigned PortalConnection::interfaceVersion(const QString& interface)
{
    registerApp();
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(PortalService), QString::fromLatin1(PortalObject),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message.setArguments({interface, QStringLiteral("version")});
    const QDBusMessage reply = bus_.call(message);
    // An error reply or an empty one reads as version 0, the same as a missing portal.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    bool ok = false;
    // A property that is not a number also gives 0.
    const unsigned version = value.toUInt(&ok);
    return ok ? version : 0;
}

void PortalConnection::closeSession(const QString& session)
{
    constexpr int CloseTimeoutMs = 1000;
    bus_.call(QDBusMessage::createMethodCall(QString::fromLatin1(PortalService), session,
                                             QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")),
              QDBus::Block, CloseTimeoutMs);
}

std::optional<PortalResponse> PortalConnection::request(const QString& interface, const QString& method,
                                                        const QVariantList& arguments, QVariantMap options)
{
    registerApp();
    const QString token = newToken();
    // `options` is a copy, so the caller's map never receives the token.
    options.insert(QStringLiteral("handle_token"), token);
    const QString expected = pathFor(QStringLiteral("request"), token);
    const QString service = QString::fromLatin1(PortalService);

    PortalResponseWait wait;
    QEventLoop loop;
    QObject::connect(&wait, &PortalResponseWait::finished, &loop, &QEventLoop::quit);
    // Subscribes the wait's slot to Response on one Request path; used for the predicted path and,
    // if the reply differs, the path the portal names.
    const auto listen = [&](const QString& path) {
        return bus_.connect(service, path, RequestInterface, QStringLiteral("Response"), &wait,
                            SLOT(onResponse(uint, QVariantMap)));
    };
    // Subscribed before the call is sent, so a Response emitted as soon as the portal handles the
    // call is not lost.
    listen(expected);
    QString actual = expected;

    // The portal leaving the bus ends the wait: no answer will come.
    QDBusServiceWatcher watcher(service, bus_, QDBusServiceWatcher::WatchForUnregistration);
    // Sets `failed` without a response, which makes `done()` true and quits the loop.
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &wait, [&wait] {
        wait.failed = true;
        emit wait.finished();
    });

    QDBusMessage message = QDBusMessage::createMethodCall(service, QString::fromLatin1(PortalObject), interface, method);
    message.setArguments(QVariantList(arguments) << options);
    // Asynchronous so the nested loop keeps dispatching the Response and unregistration signals
    // while the portal works.
    QDBusPendingCallWatcher pending(bus_.asyncCall(message));
    QObject::connect(&pending, &QDBusPendingCallWatcher::finished, &wait, [&](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        if (reply.isError()) {
            wait.failed = true;
            emit wait.finished();
            return;
        }
        // Portals older than the predictable paths name another Request object.
        if (reply.value().path() != expected) {
            actual = reply.value().path();
            listen(actual);
        }
    });

    // The loop is entered only when nothing has ended the wait yet, since a finished signal
    // already sent would not quit it.
    if (!wait.done())
        loop.exec();

    // Both subscriptions are removed before the stack wait is destroyed, so no later Response is
    // routed to it.
    bus_.disconnect(service, expected, RequestInterface, QStringLiteral("Response"), &wait, SLOT(onResponse(uint, QVariantMap)));
    if (actual != expected)
        bus_.disconnect(service, actual, RequestInterface, QStringLiteral("Response"), &wait, SLOT(onResponse(uint, QVariantMap)));
    // A response that did arrive is returned even when `failed` was also set.
    if (wait.failed && !wait.response)
        return std::nullopt;
    return wait.response;
}

} // namespace velkora
