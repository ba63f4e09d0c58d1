/*
 * Types text into whichever program has the focus through a RemoteDesktop portal session that is
 * opened on first need and then kept for the run. ready() calls openSession(), which creates the
 * session, selects a keyboard (with persistence and a saved restore token when the interface is
 * version 2 or later), starts it and saves any new restore token. typeText turns GB18030 text into
 * keysyms and sends each one as a press and a release. session_ is the shared state: empty means
 * no session, and closeSession, onSessionClosed or an error on the last key clear it so that the
 * next ready() opens a new one.
 */
#include "platform/portal/PortalKeyTyper.h"

#include <QDBusMessage>
#include <QDBusObjectPath>

#include <optional>

#include "carddata/Text.h"
#include "platform/Keysyms.h"
#include "platform/files/FilePasswordRecord.h"
#include "platform/portal/PortalConnection.h"

namespace velkora {
namespace {

const QString RemoteDesktopInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString SessionInterface = QStringLiteral("org.freedesktop.portal.Session");
// Bit of the portal's device-type mask for a keyboard; the same bit is checked in the devices that
// Start grants.
constexpr unsigned KeyboardDevice = 1;
constexpr unsigned PersistUntilRevoked = 2;
// The state argument of NotifyKeyboardKeysym.
constexpr unsigned KeyReleased = 0;
constexpr unsigned KeyPressed = 1;

} // namespace

PortalKeyTyper::PortalKeyTyper(PortalConnection& portal, std::filesystem::path tokenFile, std::function<bool()> keysHeld)
    : portal_(portal), tokenFile_(std::move(tokenFile)), keysHeld_(std::move(keysHeld))
{
}

PortalKeyTyper::~PortalKeyTyper()
{
    closeSession();
}

bool PortalKeyTyper::ready()
{
    // A session lost later leaves givenUp_ false, so the next call opens a new one; only a failed
    // open stops further attempts.
    if (session_.isEmpty() && !givenUp_)
        givenUp_ = !openSession();
    return !session_.isEmpty();
}

bool PortalKeyTyper::openSession()
{
    // Version 0 is taken as no RemoteDesktop portal, which ready() records as given up.
    const unsigned version = portal_.interfaceVersion(RemoteDesktopInterface);
    if (version == 0)
        return false;
    const std::optional<PortalResponse> created =
        portal_.request(RemoteDesktopInterface, QStringLiteral("CreateSession"), {},
                        {{QStringLiteral("session_handle_token"), portal_.newToken()}});
    if (!created || created->code != PortalResponse::Granted)
        return false;
    const QVariant handle = created->results.value(QStringLiteral("session_handle"));
    // The handle is accepted either as an object path or as a plain string.
    const QString session =
        handle.userType() == qMetaTypeId<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
    if (session.isEmpty())
        return false;
    session_ = session;
    // Hooked up before SelectDevices so that a revoked session clears session_; closeSession
    // unhooks it again on every exit path.
    portal_.bus().connect(QString::fromLatin1(PortalService), session_, SessionInterface, QStringLiteral("Closed"), this,
                          SLOT(onSessionClosed()));

    FilePasswordRecord tokenRecord(tokenFile_);
    QVariantMap devices{{QStringLiteral("types"), KeyboardDevice}};
    // persist_mode and restore_token are sent only from version 2 on; with an older interface the
    // user is asked on every run.
    if (version >= 2) {
        devices.insert(QStringLiteral("persist_mode"), PersistUntilRevoked);
        // Only a present, non-empty token is sent; without one the desktop asks for consent.
        if (const PasswordRecordText token = tokenRecord.read();
            token.status == PasswordRecordText::Status::Present && !token.text.empty())
            devices.insert(QStringLiteral("restore_token"), QString::fromStdString(token.text));
    }
    const QVariant path = QVariant::fromValue(QDBusObjectPath(session_));
    const std::optional<PortalResponse> selected =
        portal_.request(RemoteDesktopInterface, QStringLiteral("SelectDevices"), {path}, devices);
    if (!selected || selected->code != PortalResponse::Granted) {
        // Releases the half-made session and empties session_, so ready() reports false.
        closeSession();
        return false;
    }
    const std::optional<PortalResponse> started =
        portal_.request(RemoteDesktopInterface, QStringLiteral("Start"), {path, QString()}, {});
    // A grant that leaves out the keyboard bit counts as failure, since only keys are sent.
    if (!started || started->code != PortalResponse::Granted ||
        !(started->results.value(QStringLiteral("devices")).toUInt() & KeyboardDevice)) {
        closeSession();
        return false;
    }
    // A token is good for one restore: the new one replaces it.
    const QString token = started->results.value(QStringLiteral("restore_token")).toString();
    // With no new token the file keeps whatever it held.
    if (!token.isEmpty())
        tokenRecord.write(token.toStdString());
    return true;
}

void PortalKeyTyper::closeSession()
{
    // Safe to call twice: the second call finds session_ empty.
    if (session_.isEmpty())
        return;
    const QString service = QString::fromLatin1(PortalService);
    portal_.bus().disconnect(service, session_, SessionInterface, QStringLiteral("Closed"), this, SLOT(onSessionClosed()));
    portal_.closeSession(session_);
    session_.clear();
}

void PortalKeyTyper::onSessionClosed()
{
    // The desktop ended the session (the user revoked it): the next typing asks again.
    const QString service = QString::fromLatin1(PortalService);
    // The desktop has already closed the session, so it is not closed again; only the signal is
    // unhooked.
    portal_.bus().disconnect(service, session_, SessionInterface, QStringLiteral("Closed"), this, SLOT(onSessionClosed()));
    session_.clear();
}

void PortalKeyTyper::sendKeysym(std::uint32_t keysym, unsigned state, bool waitForReply)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(PortalService), QString::fromLatin1(PortalObject),
                                                          RemoteDesktopInterface, QStringLiteral("NotifyKeyboardKeysym"));
    // Session path, empty options, keysym as a signed int, then press or release state.
    message.setArguments({QVariant::fromValue(QDBusObjectPath(session_)), QVariantMap(), static_cast<int>(keysym), state});
    if (!waitForReply) {
        portal_.bus().send(message);
        return;
    }
    // An error on the last key means the session is gone for good (revoked, desktop restarted).
    if (portal_.bus().call(message).type() == QDBusMessage::ErrorMessage)
        closeSession();
}

bool PortalKeyTyper::keysDown()
{
    // No callback means no keys are reported as held.
    return keysHeld_ && keysHeld_();
}

void PortalKeyTyper::typeText(const std::string& gbText)
{
    // ready() may ask the user's consent here on the first typing of a run.
    if (gbText.empty() || !ready())
        return;
    std::vector<std::uint32_t> keysyms;
    // GB18030 becomes UTF-8 and then UCS-4 code points; a character whose keysym is 0 is skipped.
    for (char32_t c : QString::fromStdString(gbToUtf8(gbText)).toUcs4()) {
        if (const std::uint32_t keysym = keysymOfCharacter(c))
            keysyms.push_back(keysym);
    }
    // The calls of one connection arrive in order; only the last one is waited for.
    for (std::size_t i = 0; i < keysyms.size(); ++i) {
        sendKeysym(keysyms[i], KeyPressed, false);
        // With three keysyms six messages go out, and only the sixth, the release of the third,
        // waits for its reply.
        sendKeysym(keysyms[i], KeyReleased, i + 1 == keysyms.size());
    }
}

std::filesystem::path defaultRemoteDesktopTokenFile()
{
    // The token file sits in the same folder as the password record.
    return defaultPasswordRecordFile().parent_path() / "remote-desktop-token";
}

} // namespace velkora
