#pragma once
// The desktop portal (xdg-desktop-portal) on one D-Bus connection. Most portal methods answer
// twice: the method's reply names a Request object, and the real answer comes later as that
// object's Response signal, often after the desktop has asked the user. The Request's path is known
// before the call (it is built from our bus name and a token we choose), so we listen before we
// call and cannot miss an early Response.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace velkora {

inline constexpr char PortalService[] = "org.freedesktop.portal.Desktop";
inline constexpr char PortalObject[] = "/org/freedesktop/portal/desktop";

struct PortalResponse {
    enum : unsigned { Granted = 0, Cancelled = 1, Ended = 2 };
    unsigned code = Ended;
    QVariantMap results;
};

class PortalConnection final : public QObject {
    Q_OBJECT
public:
    // `appId` is the name of the program's desktop entry; desktops that do not learn it from the
    // process are told it once, before the first portal call (portals that cannot be told ignore it).
    PortalConnection(QDBusConnection bus, QString appId);

    QDBusConnection& bus() { return bus_; }

    // The version of a portal interface; 0 when the desktop offers no such portal.
    unsigned interfaceVersion(const QString& interface);

    // Calls `method` with `arguments` followed by `options` (plus a fresh handle_token) and waits,
    // handling events, until the Request answers. No value when the call itself fails or the portal
    // goes away before answering.
    std::optional<PortalResponse> request(const QString& interface, const QString& method,
                                          const QVariantList& arguments, QVariantMap options);

    // Ends a portal session (org.freedesktop.portal.Session.Close). Waits a second at most: a
    // portal that does not answer must not hold up the program's end.
    void closeSession(const QString& session);

    // A token for a handle or session path, unique within this connection.
    QString newToken();

    // The session object path that a session_handle_token of `token` names.
    QString sessionPath(const QString& token) const { return pathFor(QStringLiteral("session"), token); }

private:
    QString pathFor(const QString& kind, const QString& token) const;
    void registerApp();

    QDBusConnection bus_;
    QString appId_;
    bool appRegistered_ = false;
    unsigned tokens_ = 0;
};

// Receives one Request's Response. Internal to PortalConnection::request; a QObject for its slot.
class PortalResponseWait final : public QObject {
    Q_OBJECT
public:
    std::optional<PortalResponse> response;
    bool failed = false;
    bool done() const { return failed || response.has_value(); }

public Q_SLOTS:
    void onResponse(uint code, const QVariantMap& results);

Q_SIGNALS:
    void finished();
};

} // namespace velkora
