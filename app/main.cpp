// The executable: builds the real adapters, runs the start-up sequence and, unless start-up ended
// the process, shows the main window and runs the event loop until it is closed.

#include <QApplication>
#include <QDBusConnection>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "carddata/CardSealing.h"
#include "carddata/CardStore.h"
#include "mainwindow/CardList.h"
#include "mainwindow/MouseKeyboard.h"
#include "mainwindow/QueryPanel.h"
#include "mainwindow/TypingOptions.h"
#include "mainwindow/WindowShell.h"
#include "online/AdvertisingPanel.h"
#include "online/HttpFetch.h"
#include "online/UpdateCheck.h"
#include "platform/crypto/SodiumPasswordHasher.h"
#include "platform/crypto/SodiumSealCrypto.h"
#include "platform/files/CommandChannel.h"
#include "platform/files/CoreDumps.h"
#include "platform/files/FilePasswordRecord.h"
#include "platform/files/IniSettings.h"
#include "platform/files/InstanceLock.h"
#include "platform/files/LocalFileSystem.h"
#include "platform/files/PrivateTempFile.h"
#if VELKORA_HAS_SITE
#include "platform/browser/AdvertisingBrowser.h"
#include "platform/http/CurlTransport.h"
#include "platform/sound/AlsaSound.h"
#endif
#include "platform/files/RunDir.h"
#include "platform/portal/InputSession.h"
#include "platform/portal/PortalConnection.h"
#include "platform/portal/PortalHotKeys.h"
#include "platform/portal/PortalKeyTyper.h"
#include "platform/qt/AboutWindow.h"
#include "platform/qt/AppIcon.h"
#include "platform/qt/Interface.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/MaintenanceWindow.h"
#include "platform/qt/QtCardEditorOpener.h"
#include "platform/qt/QtInputBox.h"
#include "platform/qt/QtPendingEvents.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/QtTrayIcon.h"
#include "platform/qt/StartupWarmUp.h"
#include "platform/qt/SurveyWindow.h"
#include "platform/qt/SystemServices.h"
#include "platform/qt/WindowVisibility.h"
#include "platform/qt/TerminationSignals.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteDatabaseFiles.h"
#include "resources/CarriedFiles.h"
#include "startup/CommandLine.h"
#include "startup/LoginPassword.h"
#include "startup/StartupSequence.h"

// Xlib's macros (None, Bool, Status ...) stay out of every header above.
#include "mainwindow/HotKeyTyping.h"
#include "platform/x11/QtEventPump.h"
#include "platform/x11/QuietSessionBus.h"
#include "mainwindow/InputPaths.h"
#include "platform/wayland/WaylandVirtualKeyboard.h"
#include "platform/x11/X11FocusProbe.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11KeyTyper.h"

#ifndef VELKORA_SITE_HOST
#error "VELKORA_SITE_HOST must be defined: the publisher's web site host, or empty for none"
#endif
#ifndef VELKORA_APP_ID
#error "VELKORA_APP_ID must name the program's desktop entry"
#endif

namespace {

#if !VELKORA_HAS_SITE
class NoTransport final : public velkora::HttpTransport {
public:
    std::unique_ptr<velkora::HttpExchange> start(const velkora::HttpRequest&) override { return nullptr; }
};

class NoSound final : public velkora::NotificationSound {
public:
    void play() override {}
};
#endif

// The hot keys and the typing of the session. An X11 session: key grabs and XTest. A Wayland
// session: every means it offers at once (the desktop's portals, Xwayland's grabs and XTest for its
// windows, the compositor's virtual keyboard); the commands serve in both.
struct InputBackEnds {
    std::unique_ptr<velkora::X11HotKeys> x11HotKeys;
    std::unique_ptr<velkora::X11KeyTyper> x11Typer;
    std::unique_ptr<velkora::X11FocusProbe> x11Focus;
    std::unique_ptr<velkora::PortalConnection> portal;
    std::unique_ptr<velkora::PortalHotKeys> portalHotKeys;
    std::unique_ptr<velkora::PortalKeyTyper> portalTyper;
    std::unique_ptr<velkora::WaylandVirtualKeyboard> virtualKeyboard;
    std::unique_ptr<velkora::WaylandHotKeys> waylandHotKeys;
    std::unique_ptr<velkora::FocusRoutedTyper> routedTyper;
    velkora::HotKeyRegistrar* registrar = nullptr;
    velkora::KeyTyper* typer = nullptr;

    void setDispatcher(const std::function<bool(int)>& dispatch)
    {
        if (x11HotKeys)
            x11HotKeys->setDispatcher(dispatch);
        if (portalHotKeys)
            portalHotKeys->setDispatcher(dispatch);
    }
};

void makeWaylandBackEnds(InputBackEnds& ends)
{
    using namespace velkora;
    // Xwayland: on Qt's own connection when Qt runs there, otherwise on one of its own.
    std::string xwayland;
    if (Display* display = qtX11Display()) {
        ends.x11HotKeys = std::make_unique<X11HotKeys>(display);
        xwayland = x11DisplayName(display);
    } else if (const char* name = std::getenv("DISPLAY"); name != nullptr && name[0] != '\0') {
        ends.x11HotKeys = X11HotKeys::onOwnConnection(name);
        if (ends.x11HotKeys)
            xwayland = name;
    }
    if (!xwayland.empty()) {
        ends.x11Typer = std::make_unique<X11KeyTyper>(xwayland);
        ends.x11Focus = std::make_unique<X11FocusProbe>(xwayland);
    }

    ends.portal = std::make_unique<PortalConnection>(QDBusConnection::sessionBus(), QStringLiteral(VELKORA_APP_ID));
    ends.portalHotKeys = std::make_unique<PortalHotKeys>(*ends.portal);
    ends.portalHotKeys->offer(HotKeyModControl, HotKeyKeyF12, QStringLiteral(u"显示/隐藏 Velkora 主窗口"));
    ends.portalHotKeys->offer(HotKeyModAlt, HotKeyKeyP, QStringLiteral(u"智能热键输入：输入查询到的密保答案"));
    ends.waylandHotKeys = std::make_unique<WaylandHotKeys>(ends.portalHotKeys.get(), ends.x11HotKeys.get());

    // Native windows: the compositor's virtual keyboard where it offers one (wlroots: sway), which
    // asks nobody; otherwise the desktop's RemoteDesktop portal (GNOME, KDE), which asks once.
    KeyTyper* native = nullptr;
    ends.virtualKeyboard = WaylandVirtualKeyboard::connect();
    if (ends.virtualKeyboard) {
        native = ends.virtualKeyboard.get();
    } else {
        PortalHotKeys* hotKeys = ends.portalHotKeys.get();
        ends.portalTyper = std::make_unique<PortalKeyTyper>(*ends.portal, defaultRemoteDesktopTokenFile(),
                                                             [hotKeys] { return hotKeys->anyHeld(); });
        native = ends.portalTyper.get();
    }
    ends.routedTyper = std::make_unique<FocusRoutedTyper>(ends.x11Focus.get(), ends.x11Typer.get(), native);
    ends.registrar = ends.waylandHotKeys.get();
    ends.typer = ends.routedTyper.get();
}

InputBackEnds makeInputBackEnds()
{
    using namespace velkora;
    InputBackEnds ends;
    if (inputSessionOf(QGuiApplication::platformName().toStdString(), std::getenv("WAYLAND_DISPLAY"),
                       std::getenv("XDG_SESSION_TYPE")) == InputSession::Wayland) {
        makeWaylandBackEnds(ends);
        return ends;
    }
    // Without an X11 display (no display server at all) both hot keys are refused and say so.
    Display* display = qtX11Display();
    ends.x11HotKeys = std::make_unique<X11HotKeys>(display);
    ends.x11Typer = std::make_unique<X11KeyTyper>(x11DisplayName(display));
    ends.registrar = ends.x11HotKeys.get();
    ends.typer = ends.x11Typer.get();
    return ends;
}

// `velkora --type` and `velkora --toggle`: the action goes to the running instance, and this start
// ends at once. Nothing of the toolkit is set up for it, so that the desktop's key binding acts
// without a noticeable delay.
int forwardToInstance(velkora::InstanceCommand command)
{
    using velkora::CommandDelivery;
    switch (velkora::sendInstanceCommand(command, velkora::defaultCommandSocketFiles())) {
    case CommandDelivery::Delivered:
        return 0;
    case CommandDelivery::NoInstance:
        std::fputs("velkora: 没有正在运行的 Velkora。\n", stderr);
        return 1;
    case CommandDelivery::NoAnswer:
        break;
    }
    std::fputs("velkora: 正在运行的 Velkora 没有应答。\n", stderr);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace velkora;

    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    switch (parseCommandLine(arguments)) {
    case CommandLineAction::Start:
        break;
    case CommandLineAction::Type:
        return forwardToInstance(InstanceCommand::Type);
    case CommandLineAction::Toggle:
        return forwardToInstance(InstanceCommand::Toggle);
    case CommandLineAction::Usage:
        std::fputs("用法: velkora [--type | --toggle]\n", stderr);
        return 2;
    }

    // Decoded serials and grids live in this process's memory: no crash may write them to disk.
    disableCoreDumps();

    // A second launch ends here, silently, before it so much as opens the display. The start-up
    // sequence asks the same locks again as its first step; they are then already held. One lock
    // is this user's, the other sits beside the database, so that two instances never share a run
    // folder even when they do not see the same per-user lock.
    // Beside the program, or, for an installed program, in the user's own data folder: decided
    // once, here, and every file of the program is taken from it.
    const RunFolders folders = chooseRunFolders();
    const std::string& dir = folders.dataDir;
    InstanceLock userLock(defaultInstanceLockFiles());
    InstanceLock folderLock(runFolderLockFile(dir));
    InstanceLocks instance({&userLock, &folderLock});
    if (!instance.acquire())
        return 0;

    // Qt sees only the program's name, never the command line.
    int qtArgc = argc > 0 ? 1 : 0;
    // The desktop entry's name: the Wayland app id of the windows, and the portals' name for us.
    QGuiApplication::setDesktopFileName(QStringLiteral(VELKORA_APP_ID));
    // The menu bar belongs to the main window, at its place in the window's layout, whatever menu
    // service the desktop offers (asking for one would also cost a session bus before the window).
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    // fontconfig is reached early, on a thread of its own, so that its wait overlaps the toolkit's
    // start instead of following it.
    EarlyWork fontConfig(warmUpFontConfig);
    QApplication app(qtArgc, argv);
    fontConfig.finish();
    // A Wayland session needs the session bus before the window (the portals bind the hot keys),
    // and where a bus runs Qt's accessibility bridge asks it whether a screen reader listens: it is
    // reached on a thread of its own meanwhile. An X11 session without a bus launches none.
    std::optional<EarlyWork> sessionBus;
    if (inputSessionOf(QGuiApplication::platformName().toStdString(), std::getenv("WAYLAND_DISPLAY"),
                       std::getenv("XDG_SESSION_TYPE")) == InputSession::Wayland ||
        sessionBusRunsForX11(qtX11Display()))
        sessionBus.emplace(warmUpSessionBus);
    else
        leaveSessionBusAbsent();
    QApplication::setApplicationName(QStringLiteral("Velkora"));
    setUpChineseInterface();
    QApplication::setWindowIcon(velkoraIcon());
    warmUpApplicationFont();
    sessionBus.reset();

    const std::string siteHost = VELKORA_SITE_HOST;

    LocalFileSystem files;
    IniSettings settings(dir + "/config.ini");
    CardStore store(std::make_unique<SqliteConnection>(), dir + "/tamcard1.mdb");
    // The cards' keys, held only here, in locked memory, and wiped when the program ends.
    SqliteDatabaseFiles databaseFiles;
    SodiumSealCrypto sealCrypto;
    CardSealing sealing(sealCrypto, databaseFiles, store);
    QtMessageService messages;
    QtClipboard clipboard;
    QtInputBox inputBox;
    QtCardEditorOpener editor(store, messages, inputBox);

    // The skin goes on before the window is built, so its widgets are styled once, as they are made.
    applySkin(carriedSkin());
    MainWindow window(siteHost);
    CardList cardList(window, store, messages, editor);
    editor.setParentWindow(&window);
    editor.setListReload([&cardList] { cardList.fillCardList(); });
    QueryPanel queryPanel(window, store, messages, settings, clipboard);
    TypingOptions typingOptions(window, settings);
    window.connectBehaviour(cardList, queryPanel, typingOptions);

    QtShell shell;
    QtLocalClock clock;
    HeapTrimmer trimmer;
    QtAboutWindowOpener about(window, siteHost);
    about.setRunFolders(folders);
    MouseKeyboard mouseKeyboard(window, queryPanel);
    WindowShell windowShell(window, messages, shell, files, clock, trimmer, about, folders.helpDir, siteHost);
    about.setOpenSite([&windowShell] { windowShell.openSite(); });
    window.connectShell(windowShell, mouseKeyboard);

    FilePasswordRecord passwordRecord(defaultPasswordRecordFile());
    SodiumPasswordHasher passwordHasher;
    LoginPassword login(passwordRecord, passwordHasher, inputBox, messages, [] {
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }, &sealing);
    window.hooks().changeLoginPassword = [&login] { login.changeLoginPassword(); };

    // The publisher's site: the update check at start, the survey at its end, the advertising panel.
#if VELKORA_HAS_SITE
    CurlTransport transport;
#else
    // A build without a site makes no request, plays no chime and shows no panel: libcurl, the
    // sound and Qt's network library, and the libraries they bring, are not even linked.
    NoTransport transport;
#endif
    // A start that waits on a slow site shows the main window, busy and disabled, meanwhile.
    QtPendingEvents pendingEvents(&window);
    HttpClient http(transport, pendingEvents);
    TempDescriptionFile description;
#if VELKORA_HAS_SITE
    AlsaSound sound;
#else
    NoSound sound;
#endif
    OnlineUpdateCheck update(http, description, sound, messages, shell, siteHost);
    // The panel exists only in a build with a site; its page loads while start-up goes on.
    std::unique_ptr<AdvertisingPanel> advertising;
#if VELKORA_HAS_SITE
    if (!siteHost.empty()) {
        AdvertisingBrowser* browser = placeAdvertisingPanel(window.centralWidget()).browser;
        advertising = std::make_unique<AdvertisingPanel>(*browser, shell, siteHost);
        browser->setNavigationHandler([panel = advertising.get()](const std::string& target) {
            return panel->aboutToNavigate(target);
        });
        advertising->start();
    }
#endif

    InputBackEnds input = makeInputBackEnds();
    // Characters bound for typing are card values in a keyboard map that every client can read:
    // they go also when the program is ended by a signal. The database is closed as at a normal
    // end (a logout ends the program so), so that the next start knows it unchanged, and the
    // cards' keys are wiped.
    TerminationSignals termination([&input, &store, &sealing] {
        if (input.x11Typer)
            input.x11Typer->unbindKeycodes();
        store.closeStore();
        sealing.forgetKeys();
    });
    QtEventPump pump;
    QtToggledWindow visibility(window);
    HotKeyTyping hotKeys(*input.registrar, *input.typer, pump, visibility, queryPanel.loadedCard(), typingOptions);
    input.setDispatcher([&hotKeys](int id) { return hotKeys.dispatchHotKey(id); });
    // A click on the tray icon and the tray menu's 显示/隐藏 do what Ctrl+F12 does.
    window.hooks().trayToggle = [&hotKeys] { hotKeys.toggleMainWindow(); };
    QtMaintenanceWindowOpener maintenance(
        window,
        {messages, settings, databaseFiles, store, pump, clock, [&cardList] { cardList.fillCardList(); },
         // The database could not be opened again: the program cannot go on without it. It ends
         // at once with code 0, from inside the window's modal loop, so no destructor of the Qt
         // objects still in use runs; every file the program writes is already complete.
         [&sealing] {
             sealing.forgetKeys();
             std::fflush(nullptr);
             std::_Exit(0);
         },
         &sealing, &inputBox},
        dir);
    window.hooks().openMaintenance = [&maintenance] { maintenance.openMaintenanceWindow(); };
    QtTrayIcon tray(window, *window.trayMenu(), [&hotKeys] { hotKeys.toggleMainWindow(); });
    QtSurveyOpener survey(http, messages, settings, siteHost);

    StartupContext context{dir,      siteHost, carriedSkin(), instance,      files, window,  login,
                           update,   store,    cardList,      queryPanel,    typingOptions, tray,
                           hotKeys,  settings, survey,        messages,      folders.problem};
    std::error_code noPath;
    context.programPath = std::filesystem::read_symlink("/proc/self/exe", noPath).string();
    if (runStartupSequence(context) == StartupResult::ExitProcess)
        return 0;

    // From here on `velkora --type` and `velkora --toggle` reach this instance: the two hot-key
    // actions, run from the event loop since they may wait handling events themselves.
    CommandListener commands(defaultCommandSocketFiles());
    std::unique_ptr<QSocketNotifier> commandNotifier;
    if (commands.listen()) {
        commandNotifier = std::make_unique<QSocketNotifier>(commands.descriptor(), QSocketNotifier::Read);
        QObject::connect(commandNotifier.get(), &QSocketNotifier::activated, [&commands, &hotKeys] {
            const std::optional<InstanceCommand> command = commands.takeCommand();
            if (!command)
                return;
            QTimer::singleShot(0, [&hotKeys, action = *command] {
                if (action == InstanceCommand::Type)
                    hotKeys.typeResult();
                else
                    hotKeys.toggleMainWindow();
            });
        });
    }

    window.show();
    // What a crashed earlier run left bound, once the window is up (it costs a connection).
    if (input.x11Typer)
        QTimer::singleShot(300, [&input] { input.x11Typer->clearStaleKeycodes(); });
    return QApplication::exec();
}
