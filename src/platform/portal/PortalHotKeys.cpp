/*
 * Binds hot keys through the GlobalShortcuts portal. `registerHotKey` turns a modifier mask and
 * key code into a trigger text such as "CTRL+c" and an id such as "ctrl-c", and adds it to
 * `wanted_`. If the open session was never asked for that id, `bindAll` closes the session,
 * creates a new one and binds every wanted shortcut at once. Only ids the desktop reported with a
 * trigger become Bound and are recorded in `registered_`. Activated signals for the current
 * session and a registered id queue the dispatch callback with the hot key's number. `wanted_` and
 * `registered_` outlive sessions, whereas `asked_`, `triggered_` and `held_` are cleared with each
 * session.
 */
#include "platform/portal/PortalHotKeys.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QList>

#include "platform/portal/PortalConnection.h"

namespace velkora {

// One entry of the a(sa{sv}) lists of shortcuts that the portal takes and gives back.
struct PortalShortcutEntry {
    QString id;
    QVariantMap properties;
};

// Marshals an entry as a (sa{sv}) structure, the element type of the portal's shortcut lists.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcutEntry& entry)
{
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcutEntry& entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

} // namespace velkora

// Lets a PortalShortcutEntry travel inside a QVariant, which the D-Bus type registration below
// relies on.
Q_DECLARE_METATYPE(velkora::PortalShortcutEntry)

namespace velkora {
namespace {

const QString ShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

void registerShortcutTypes()
{
    // The static initialiser runs once per process, so both types are registered before any list
    // is marshalled or read back.
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcutEntry>();
        qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
        return true;
    }();
    (void)registered;
}

// An entry list that is not a QDBusArgument yields an empty list, as if the desktop reported no
// shortcuts.
QList<PortalShortcutEntry> shortcutsOf(const QVariant& value)
{
    QList<PortalShortcutEntry> entries;
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> entries;
    return entries;
}

} // namespace

// Examples: 0x43 gives "c", 0x35 gives "5", 0x61 gives "KP_1", 0x70 gives "F1" and 0x87 gives
// "F24"; any other code gives no value. Modifiers are always prefixed in the order CTRL, ALT,
// SHIFT, LOGO, so Control+Alt with 0x43 gives "CTRL+ALT+c".
std::optional<QString> portalTrigger(std::uint32_t modifiers, std::uint32_t virtualKey)
{
    QString key;
    if (virtualKey >= 0x30 && virtualKey <= 0x39)
        key = QChar(u'0' + (virtualKey - 0x30));
    else if (virtualKey >= 0x41 && virtualKey <= 0x5A)
        key = QChar(u'a' + (virtualKey - 0x41));
    else if (virtualKey >= 0x60 && virtualKey <= 0x69)
        key = QStringLiteral("KP_%1").arg(virtualKey - 0x60);
    else if (virtualKey >= 0x70 && virtualKey <= 0x87)
        key = QStringLiteral("F%1").arg(virtualKey - 0x70 + 1);
    else
        return std::nullopt;

    QString trigger;
    if (modifiers & HotKeyModControl)
        trigger += QStringLiteral("CTRL+");
    if (modifiers & HotKeyModAlt)
        trigger += QStringLiteral("ALT+");
    if (modifiers & HotKeyModShift)
        trigger += QStringLiteral("SHIFT+");
    if (modifiers & HotKeyModWin)
        trigger += QStringLiteral("LOGO+");
    return trigger + key;
}

QString portalShortcutId(const QString& trigger)
{
    // Example: "CTRL+ALT+c" becomes "ctrl-alt-c".
    return trigger.toLower().replace(u'+', u'-');
}

PortalHotKeys::PortalHotKeys(PortalConnection& portal) : portal_(portal)
{
    registerShortcutTypes();
}

PortalHotKeys::~PortalHotKeys()
{
    closeSession();
}

bool PortalHotKeys::available()
{
    // The portal's version is asked once; the cached answer serves every later call.
    if (!available_)
        available_ = portal_.interfaceVersion(ShortcutsInterface) >= 1;
    return *available_;
}

void PortalHotKeys::offer(std::uint32_t modifiers, std::uint32_t virtualKey, const QString& description)
{
    const std::optional<QString> trigger = portalTrigger(modifiers, virtualKey);
    if (!trigger)
        return;
    const QString id = portalShortcutId(*trigger);
    // A repeated id is ignored, so the first description stays.
    for (const Shortcut& shortcut : wanted_) {
        if (shortcut.id == id)
            return;
    }
    wanted_.push_back({id, *trigger, description});
}

KeyBinding PortalHotKeys::registerHotKey(int id, std::uint32_t modifiers, std::uint32_t virtualKey)
{
    const std::optional<QString> trigger = portalTrigger(modifiers, virtualKey);
    if (!trigger)
        return KeyBinding::Refused;
    const QString shortcut = portalShortcutId(*trigger);
    if (registered_.count(shortcut))
        return KeyBinding::Refused; // a combination serves one hot key
    // The trigger text doubles as the description the desktop shows.
    offer(modifiers, virtualKey, *trigger);
    // Without the portal the shortcut stays recorded in `wanted_`, ready for a later session.
    if (!available())
        return KeyBinding::LeftToDesktop;
    // A combination that the current session was not asked for needs a new session asking for all.
    if (session_.isEmpty() || !asked_.count(shortcut)) {
        if (!bindAll())
            return KeyBinding::LeftToDesktop;
    }
    if (!triggered_.count(shortcut))
        return KeyBinding::LeftToDesktop;
    registered_[shortcut] = id;
    return KeyBinding::Bound;
}

bool PortalHotKeys::bindAll()
{
    // Ends the previous session first, which also clears `asked_`, `triggered_` and `held_`.
    closeSession();
    const QString sessionToken = portal_.newToken();
    const std::optional<PortalResponse> created =
        portal_.request(ShortcutsInterface, QStringLiteral("CreateSession"), {},
                        {{QStringLiteral("session_handle_token"), sessionToken}});
    if (!created || created->code != PortalResponse::Granted)
        return false;
    const QVariant handle = created->results.value(QStringLiteral("session_handle"));
    // The handle may arrive as an object path or as a plain string; both are read.
    session_ = handle.userType() == qMetaTypeId<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
    if (session_.isEmpty())
        return false;

    watchPresses(true);

    QList<PortalShortcutEntry> shortcuts;
    for (const Shortcut& shortcut : wanted_) {
        shortcuts.push_back({shortcut.id,
                             {{QStringLiteral("description"), shortcut.description},
                              {QStringLiteral("preferred_trigger"), shortcut.trigger}}});
        // Ids count as asked even if the bind below fails, so while this session stays open they
        // do not start another one.
        asked_.insert(shortcut.id);
    }
    const std::optional<PortalResponse> bound = portal_.request(
        ShortcutsInterface, QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString()}, {});
    if (!bound || bound->code != PortalResponse::Granted)
        return false;
    for (const PortalShortcutEntry& entry : shortcutsOf(bound->results.value(QStringLiteral("shortcuts")))) {
        // A shortcut that the desktop left without a key never fires. Desktops that do not
        // describe triggers at all are taken at their word.
        const auto description = entry.properties.constFind(QStringLiteral("trigger_description"));
        if (description == entry.properties.constEnd() || !description->toString().isEmpty())
            triggered_.insert(entry.id);
    }
    return true;
}

void PortalHotKeys::watchPresses(bool watch)
{
    using Subscribe = bool (QDBusConnection::*)(const QString&, const QString&, const QString&, const QString&, QObject*,
                                                const char*);
    // Both QDBusConnection members share one signature, so a single member pointer serves
    // subscribing and unsubscribing.
    const Subscribe subscribe = watch ? static_cast<Subscribe>(&QDBusConnection::connect)
                                      : static_cast<Subscribe>(&QDBusConnection::disconnect);
    QDBusConnection& bus = portal_.bus();
    const QString service = QString::fromLatin1(PortalService);
    const QString object = QString::fromLatin1(PortalObject);
    (bus.*subscribe)(service, object, ShortcutsInterface, QStringLiteral("Activated"), this,
                     SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    (bus.*subscribe)(service, object, ShortcutsInterface, QStringLiteral("Deactivated"), this,
                     SLOT(onDeactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
}

void PortalHotKeys::closeSession()
{
    if (session_.isEmpty())
        return;
    watchPresses(false);
    portal_.closeSession(session_);
    session_.clear();
    asked_.clear();
    triggered_.clear();
    held_.clear();
}

void PortalHotKeys::onActivated(const QDBusObjectPath& session, const QString& shortcut, qulonglong, const QVariantMap&)
{
    // Signals from an earlier or a foreign session are ignored.
    if (session.path() != session_)
        return;
    const auto it = registered_.find(shortcut);
    if (it == registered_.end())
        return;
    // `held_` records shortcuts currently pressed until their Deactivated signal arrives.
    held_.insert(shortcut);
    if (!dispatch_)
        return;
    // The action runs from the event loop, not from inside the D-Bus signal: it may wait handling
    // events itself.
    QMetaObject::invokeMethod(this, [dispatch = dispatch_, id = it->second] { dispatch(id); }, Qt::QueuedConnection);
}

void PortalHotKeys::onDeactivated(const QDBusObjectPath& session, const QString& shortcut, qulonglong, const QVariantMap&)
{
    if (session.path() != session_)
        return;
    held_.erase(shortcut);
}

} // namespace velkora
