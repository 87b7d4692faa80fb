#include "platform/XdgActivation.h"

#include "platform/Log.h"

#include <QDeadlineTimer>
#include <QGuiApplication>

#include <wayland-client-core.h>

#include <cstring>
#include <dlfcn.h>
#include <poll.h>

namespace platform {

namespace {

// The protocol's two interfaces, as wayland-scanner would write them (xdg-activation-v1);
// only get_activation_token, commit and the destroys are sent.
const wl_interface* const kNoTypes[] = {nullptr, nullptr};
const wl_message kTokenRequests[] = {
    {"set_serial", "uo", const_cast<const wl_interface**>(kNoTypes)},
    {"set_app_id", "s", const_cast<const wl_interface**>(kNoTypes)},
    {"set_surface", "o", const_cast<const wl_interface**>(kNoTypes)},
    {"commit", "", const_cast<const wl_interface**>(kNoTypes)},
    {"destroy", "", const_cast<const wl_interface**>(kNoTypes)},
};
const wl_message kTokenEvents[] = {{"done", "s", const_cast<const wl_interface**>(kNoTypes)}};
const wl_interface kTokenInterface = {
    "xdg_activation_token_v1", 1, 5, kTokenRequests, 1, kTokenEvents};
const wl_interface* const kActivationTypes[] = {&kTokenInterface, nullptr, nullptr};
const wl_message kActivationRequests[] = {
    {"destroy", "", const_cast<const wl_interface**>(kNoTypes)},
    {"get_activation_token", "n", const_cast<const wl_interface**>(kActivationTypes)},
    {"activate", "so", const_cast<const wl_interface**>(kActivationTypes + 1)},
};
const wl_interface kActivationInterface = {"xdg_activation_v1", 1, 3,
                                           kActivationRequests, 0, nullptr};

constexpr std::uint32_t kDisplaySync = 0, kDisplayGetRegistry = 1, kRegistryBind = 0;
constexpr std::uint32_t kActivationDestroy = 0, kActivationGetToken = 1;
constexpr std::uint32_t kTokenSetAppId = 1, kTokenCommit = 3, kTokenDestroy = 4;
constexpr int kAnswerMs = 1000;

// The Wayland client library's calls, taken from the copy that Qt's Wayland plugin has
// loaded: the program itself does not need the library on an X11 desktop.
struct Wayland {
    decltype(&wl_display_connect) connect = nullptr;
    decltype(&wl_display_disconnect) disconnect = nullptr;
    decltype(&wl_display_get_fd) getFd = nullptr;
    decltype(&wl_display_flush) flush = nullptr;
    decltype(&wl_display_prepare_read) prepareRead = nullptr;
    decltype(&wl_display_cancel_read) cancelRead = nullptr;
    decltype(&wl_display_read_events) readEvents = nullptr;
    decltype(&wl_display_dispatch_pending) dispatchPending = nullptr;
    decltype(&wl_proxy_marshal_flags) marshalFlags = nullptr;
    decltype(&wl_proxy_add_listener) addListener = nullptr;
    decltype(&wl_proxy_get_version) getVersion = nullptr;
    decltype(&wl_proxy_destroy) destroy = nullptr;
    const wl_interface* registryInterface = nullptr;
    const wl_interface* callbackInterface = nullptr;

    bool Load() {
        void* library = ::dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!library)
            return false;
        bool all = true;
        const auto take = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                ::dlsym(library, name));
            all = all && function;
        };
        take(connect, "wl_display_connect");
        take(disconnect, "wl_display_disconnect");
        take(getFd, "wl_display_get_fd");
        take(flush, "wl_display_flush");
        take(prepareRead, "wl_display_prepare_read");
        take(cancelRead, "wl_display_cancel_read");
        take(readEvents, "wl_display_read_events");
        take(dispatchPending, "wl_display_dispatch_pending");
        take(marshalFlags, "wl_proxy_marshal_flags");
        take(addListener, "wl_proxy_add_listener");
        take(getVersion, "wl_proxy_get_version");
        take(destroy, "wl_proxy_destroy");
        take(registryInterface, "wl_registry_interface");
        take(callbackInterface, "wl_callback_interface");
        ::dlclose(library); // still loaded by Qt's plugin
        return all;
    }
};

struct Session {
    std::uint32_t activationName = 0;
    bool globalsKnown = false;
    QString token;
    bool tokenDone = false;
};

void onGlobal(void* data, wl_proxy*, std::uint32_t name, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, kActivationInterface.name) == 0)
        static_cast<Session*>(data)->activationName = name;
}
void onGlobalRemove(void*, wl_proxy*, std::uint32_t) {}
void onSyncDone(void* data, wl_proxy*, std::uint32_t) {
    static_cast<Session*>(data)->globalsKnown = true;
}
void onTokenDone(void* data, wl_proxy*, const char* token) {
    auto* session = static_cast<Session*>(data);
    session->token = QString::fromUtf8(token);
    session->tokenDone = true;
}

// The listeners' tables: functions in the order of the interfaces' events.
using Handler = void (*)();
const Handler kRegistryListener[] = {reinterpret_cast<Handler>(&onGlobal),
                                     reinterpret_cast<Handler>(&onGlobalRemove)};
const Handler kSyncListener[] = {reinterpret_cast<Handler>(&onSyncDone)};
const Handler kTokenListener[] = {reinterpret_cast<Handler>(&onTokenDone)};

// Reads and handles the compositor's events until `done` holds or the deadline passes.
bool dispatchUntil(const Wayland& wl, wl_display* display, const bool& done,
                   const QDeadlineTimer& deadline) {
    while (!done) {
        if (wl.prepareRead(display) != 0) {
            wl.dispatchPending(display);
            continue;
        }
        wl.flush(display);
        pollfd ready{wl.getFd(display), POLLIN, 0};
        if (::poll(&ready, 1, int(deadline.remainingTime())) <= 0) {
            wl.cancelRead(display);
            return false;
        }
        if (wl.readEvents(display) != 0 || wl.dispatchPending(display) < 0)
            return false;
    }
    return true;
}

QString requestToken(const Wayland& wl, wl_display* display) {
    const QDeadlineTimer deadline(kAnswerMs);
    auto* displayProxy = reinterpret_cast<wl_proxy*>(display);
    Session session;
    wl_proxy* registry = wl.marshalFlags(displayProxy, kDisplayGetRegistry, wl.registryInterface,
                                         wl.getVersion(displayProxy), 0, nullptr);
    wl.addListener(registry, const_cast<Handler*>(kRegistryListener), &session);
    wl_proxy* sync = wl.marshalFlags(displayProxy, kDisplaySync, wl.callbackInterface,
                                     wl.getVersion(displayProxy), 0, nullptr);
    wl.addListener(sync, const_cast<Handler*>(kSyncListener), &session);
    QString token;
    if (dispatchUntil(wl, display, session.globalsKnown, deadline) && session.activationName) {
        wl_proxy* activation =
            wl.marshalFlags(registry, kRegistryBind, &kActivationInterface, 1, 0,
                            session.activationName, kActivationInterface.name, 1u, nullptr);
        wl_proxy* request =
            wl.marshalFlags(activation, kActivationGetToken, &kTokenInterface, 1, 0, nullptr);
        wl.addListener(request, const_cast<Handler*>(kTokenListener), &session);
        const QString appId = QGuiApplication::desktopFileName();
        if (!appId.isEmpty())
            wl.marshalFlags(request, kTokenSetAppId, nullptr, 1, 0, appId.toUtf8().constData());
        wl.marshalFlags(request, kTokenCommit, nullptr, 1, 0);
        if (dispatchUntil(wl, display, session.tokenDone, deadline))
            token = session.token;
        wl.marshalFlags(request, kTokenDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
        wl.marshalFlags(activation, kActivationDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    }
    wl.destroy(sync);
    wl.destroy(registry);
    return token;
}

} // namespace

QString RequestXdgActivationToken() {
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return {};
    Wayland wl;
    if (!wl.Load())
        return {};
    // The compositor Qt uses, found as Qt found it (WAYLAND_DISPLAY).
    wl_display* display = wl.connect(nullptr);
    if (!display) {
        qCWarning(lcDesktop) << "no xdg-activation token: the compositor cannot be reached";
        return {};
    }
    const QString token = requestToken(wl, display);
    wl.disconnect(display);
    if (token.isEmpty())
        qCWarning(lcDesktop) << "the compositor gave no xdg-activation token";
    return token;
}

} // namespace platform
