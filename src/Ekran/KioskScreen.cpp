// SPDX-License-Identifier: MIT
#include "Ekran/KioskScreen.h"

#include "Ekran/ScreenSaverHold.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace sorvelin::ekran {

namespace {

Q_LOGGING_CATEGORY(lcKiosk, "sorvelin.app", QtInfoMsg)

// _NET_WM_DESKTOP's value for "on every workspace".
constexpr quint32 kAllDesktops = 0xFFFFFFFF;
// ICCCM WM_STATE values.
constexpr quint32 kWithdrawnState = 0;
constexpr quint32 kIconicState = 3;
// _NET_WM_STATE client message actions, and the source "pager": asked for on the user's behalf.
constexpr quint32 kNetWmStateAdd = 1;
constexpr quint32 kSourcePager = 2;

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

enum Atom {
    NetWmState,
    NetWmStateAbove,
    NetWmStateSticky,
    NetWmStateFullscreen,
    NetWmStateHidden,
    NetWmDesktop,
    NetCurrentDesktop,
    NetShowingDesktop,
    WmState,
    NetActiveWindow,
    AtomCount
};
constexpr std::array<const char*, AtomCount> kAtomNames{
    "_NET_WM_STATE",        "_NET_WM_STATE_ABOVE",  "_NET_WM_STATE_STICKY", "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_HIDDEN", "_NET_WM_DESKTOP",      "_NET_CURRENT_DESKTOP", "_NET_SHOWING_DESKTOP",
    "WM_STATE",             "_NET_ACTIVE_WINDOW"};
// Foreign windows named in the journal are remembered up to this many, then forgotten all at once.
constexpr std::size_t kMaxNamedWindows = 256;

} // namespace

// Qt's own connection to the X server, the window and the atoms the window manager speaks.
struct KioskScreen::X11 {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_window_t root = 0;
    std::array<xcb_atom_t, AtomCount> atoms{};

    xcb_atom_t operator[](Atom a) const { return atoms[a]; }

    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_cookie_t cookie) const
    {
        return {xcb_get_property_reply(connection, cookie, nullptr), &std::free};
    }
    xcb_get_property_cookie_t ask(xcb_window_t w, Atom property, xcb_atom_t type, quint32 length = 1) const
    {
        return xcb_get_property(connection, 0, w, atoms[property], type, 0, length);
    }
    static std::optional<quint32> cardinal(const xcb_get_property_reply_t* r)
    {
        if (r == nullptr || r->format != 32 || xcb_get_property_value_length(r) < 4)
            return std::nullopt;
        return *static_cast<const quint32*>(xcb_get_property_value(r));
    }
    static std::vector<xcb_atom_t> atomList(const xcb_get_property_reply_t* r)
    {
        if (r == nullptr || r->format != 32 || r->type != XCB_ATOM_ATOM)
            return {};
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
        return {data, data + xcb_get_property_value_length(r) / 4};
    }

    // A request to the window manager about the window, as EWMH has it sent to the root window.
    void tellWindowManager(Atom type, std::array<quint32, 5> data) const { tellWindowManager(type, data, window); }
    void tellWindowManager(Atom type, std::array<quint32, 5> data, xcb_window_t about) const
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = type == NetShowingDesktop ? root : about;
        message.type = atoms[type];
        std::memcpy(message.data.data32, data.data(), sizeof(message.data.data32));
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    }

    // On a window the window manager does not hold: read at its next map. Qt merges _NET_WM_STATE
    // with what it finds there, and a window manager clears both when it lets a window go.
    void setUnmappedProperties() const
    {
        const auto state = reply(ask(window, NetWmState, XCB_ATOM_ATOM, 32));
        std::vector<xcb_atom_t> atomsNow = atomList(state.get());
        for (const Atom a : {NetWmStateAbove, NetWmStateSticky, NetWmStateFullscreen}) {
            if (std::find(atomsNow.begin(), atomsNow.end(), atoms[a]) == atomsNow.end())
                atomsNow.push_back(atoms[a]);
        }
        atomsNow.erase(std::remove(atomsNow.begin(), atomsNow.end(), atoms[NetWmStateHidden]), atomsNow.end());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms[NetWmState], XCB_ATOM_ATOM, 32,
                            static_cast<quint32>(atomsNow.size()), atomsNow.data());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms[NetWmDesktop], XCB_ATOM_CARDINAL,
                            32, 1, &kAllDesktops);
    }
};

KioskScreen::KioskScreen(QWidget& window, std::function<bool()> closeLocked, QObject* parent)
    : QObject(parent), window_(window), closeLocked_(std::move(closeLocked)), keepTimer_(this)
{
    // Above the other windows: Qt asks for _NET_WM_STATE_ABOVE.
    window_.setWindowFlags(window_.windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window_.setCursor(Qt::BlankCursor);
    window_.installEventFilter(this);
    keepTimer_.setInterval(kKeepInFrontMs);
    connect(&keepTimer_, &QTimer::timeout, this, &KioskScreen::keepInFront);
}

KioskScreen::~KioskScreen()
{
    window_.removeEventFilter(this);
}

void KioskScreen::show()
{
    // Held while the station runs; the X server or the compositor gives it back should the station die.
    screenSaver_ = HoldScreenSaver(window_);
    // A window manager makes a full-screen window cover the screen; without one the window must ask.
    if (QScreen* s = window_.screen()) {
        window_.setGeometry(s->geometry());
        // A rotated monitor or a new mode (xrandr): the window covers the screen again, and its view
        // is laid out anew for the new size.
        connect(s, &QScreen::geometryChanged, this, [this](const QRect& geometry) {
            if (window_.geometry() != geometry)
                window_.setGeometry(geometry);
        });
    }

    // Only on X itself: other platforms (offscreen among them) may answer for X11 without a connection.
    const auto* native = QGuiApplication::platformName() == QLatin1String("xcb")
                             ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                             : nullptr;
    if (native != nullptr && native->connection() != nullptr) {
        x11_ = std::make_unique<X11>();
        x11_->connection = native->connection();
        x11_->window = static_cast<xcb_window_t>(window_.winId());
        std::array<xcb_intern_atom_cookie_t, AtomCount> cookies{};
        for (int i = 0; i < AtomCount; ++i)
            cookies[i] = xcb_intern_atom(x11_->connection, 0, static_cast<quint16>(std::strlen(kAtomNames[i])),
                                         kAtomNames[i]);
        for (int i = 0; i < AtomCount; ++i) {
            const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(x11_->connection, cookies[i], nullptr),
                                                         &std::free);
            x11_->atoms[i] = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
        }
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(x11_->connection, xcb_query_tree(x11_->connection, x11_->window), nullptr),
            &std::free);
        x11_->root = tree ? tree->root : 0;
        // On every workspace from the first map on; Qt knows no flag for it.
        x11_->setUnmappedProperties();
    }
    window_.showFullScreen();
    if (x11_ && x11_->root != 0)
        keepTimer_.start();
    else if (QGuiApplication::platformName() == QLatin1String("wayland"))
        qCInfo(lcKiosk) << "Wayland'da kiosk penceresini önde tutmak ve klavyeyi geri almak Wayland sunucusuna "
                           "kalıyor; pencere tam ekran istendi";
}

void KioskScreen::keepInFront()
{
    // Hidden by the station itself (it is ending): leave it so.
    if (!x11_ || !window_.isVisible())
        return;
    const X11& x = *x11_;
    const auto attributesCookie = xcb_get_window_attributes(x.connection, x.window);
    const auto wmStateCookie = x.ask(x.window, WmState, x[WmState], 2);
    const auto netStateCookie = x.ask(x.window, NetWmState, XCB_ATOM_ATOM, 32);
    const auto desktopCookie = x.ask(x.window, NetWmDesktop, XCB_ATOM_CARDINAL);
    const auto currentCookie = x.ask(x.root, NetCurrentDesktop, XCB_ATOM_CARDINAL);
    const auto showingCookie = x.ask(x.root, NetShowingDesktop, XCB_ATOM_CARDINAL);
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(x.connection, attributesCookie, nullptr), &std::free);
    const auto wmState = X11::cardinal(x.reply(wmStateCookie).get());
    const std::vector<xcb_atom_t> netState = X11::atomList(x.reply(netStateCookie).get());
    const auto desktop = X11::cardinal(x.reply(desktopCookie).get());
    const auto current = X11::cardinal(x.reply(currentCookie).get());
    const auto showing = X11::cardinal(x.reply(showingCookie).get());
    if (!attributes)
        return; // the window is gone

    const auto has = [&netState, &x](Atom a) {
        return std::find(netState.begin(), netState.end(), x[a]) != netState.end();
    };
    const bool managed = wmState.has_value() && *wmState != kWithdrawnState;
    const bool unmapped = attributes->map_state != XCB_MAP_STATE_VIEWABLE;
    const bool iconic = (wmState && *wmState == kIconicState) || has(NetWmStateHidden);
    const bool showingDesktop = showing && *showing != 0;
    const bool offDesktop = desktop && current && *desktop != kAllDesktops && *desktop != *current;
    const bool hidden = unmapped || iconic || showingDesktop || offDesktop;

    if (showingDesktop)
        x.tellWindowManager(NetShowingDesktop, {0, 0, 0, 0, 0});
    if (managed) {
        // Window managers show "on every workspace" one way or the other (openbox by the desktop alone).
        if (!has(NetWmStateSticky) && (!desktop || *desktop != kAllDesktops)) {
            x.tellWindowManager(NetWmDesktop, {kAllDesktops, kSourcePager, 0, 0, 0});
            x.tellWindowManager(NetWmState, {kNetWmStateAdd, x[NetWmStateSticky], 0, kSourcePager, 0});
        }
        if (!has(NetWmStateAbove))
            x.tellWindowManager(NetWmState, {kNetWmStateAdd, x[NetWmStateAbove], 0, kSourcePager, 0});
        // Mapping an iconic window asks for it back (ICCCM 4.1.4).
        if (iconic)
            xcb_map_window(x.connection, x.window);
    } else if (unmapped) {
        // Unmapped behind the station's back (or no window manager runs): map it again as it was.
        x.setUnmappedProperties();
        xcb_map_window(x.connection, x.window);
    }
    keepOwnWindowsAbove();
    xcb_flush(x.connection);
    if (!hidden) {
        // Said once it is seen in front again, so each time it was hidden is one line of each.
        if (wasHidden_)
            qCInfo(lcKiosk) << "Kiosk penceresi yeniden önde";
        wasHidden_ = false;
        keepKeyboard();
        return;
    }
    // Once for each time it was hidden, however many looks it takes to come back.
    if (!wasHidden_)
        qCInfo(lcKiosk) << "Kiosk penceresi gizlenmişti; geri getiriliyor";
    wasHidden_ = true;
    // Back in front, and the keyboard with it, so the next scan lands.
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* target = modal != nullptr ? modal : &window_;
    target->raise();
    target->activateWindow();
}

void KioskScreen::keepKeyboard()
{
    const X11& x = *x11_;
    std::vector<xcb_window_t> own;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowHandle() != nullptr)
            own.push_back(static_cast<xcb_window_t>(w->winId()));
    const auto isOwn = [&own](xcb_window_t w) { return std::find(own.begin(), own.end(), w) != own.end(); };
    const auto activeCookie = x.ask(x.root, NetActiveWindow, XCB_ATOM_WINDOW);
    const auto focusCookie = xcb_get_input_focus(x.connection);
    const auto active = X11::cardinal(x.reply(activeCookie).get());
    const XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(x.connection, focusCookie, nullptr),
                                                      &std::free);
    // A window manager names the window it gave the keyboard; without one the X server's focus says it.
    xcb_window_t holder = 0;
    if (active)
        holder = *active;
    else if (focus && focus->focus != XCB_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT &&
             focus->focus != x.root)
        holder = focus->focus;
    if (holder == 0 || isOwn(holder))
        return;
    // Something else holds the keyboard (an update notifier, a crash dialog): hidden behind the kiosk,
    // which stays above, it would swallow every scan without a trace. Said once for each window.
    if (namedWindows_.size() >= kMaxNamedWindows)
        namedWindows_.clear();
    if (namedWindows_.insert(holder).second) {
        const auto name = xcb_get_property_reply(
            x.connection, xcb_get_property(x.connection, 0, holder, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64),
            nullptr);
        const XcbReply<xcb_get_property_reply_t> nameReply(name, &std::free);
        const QString title =
            nameReply && nameReply->format == 8
                ? QString::fromLatin1(static_cast<const char*>(xcb_get_property_value(nameReply.get())),
                                      xcb_get_property_value_length(nameReply.get()))
                : QString();
        qCWarning(lcKiosk).noquote() << QStringLiteral("Başka bir pencere klavyeyi aldı (0x%1 \"%2\"); kiosk "
                                                       "klavyeyi geri alıyor")
                                            .arg(holder, 0, 16)
                                            .arg(title);
    }
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* target = modal != nullptr ? modal : &window_;
    const auto targetWindow = static_cast<xcb_window_t>(target->winId());
    if (active) {
        // As a pager asks: a window manager's focus-stealing guard lets it through, unlike an application.
        x.tellWindowManager(NetActiveWindow, {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0}, targetWindow);
    } else {
        xcb_set_input_focus(x.connection, XCB_INPUT_FOCUS_POINTER_ROOT, targetWindow, XCB_CURRENT_TIME);
    }
    target->raise();
    target->activateWindow();
    xcb_flush(x.connection);
}

void KioskScreen::keepOwnWindowsAbove()
{
    // The station's other windows (a message box without a parent, say) would sit below a window that
    // stays above, out of sight and out of reach: they are asked above too, and raised once.
    const X11& x = *x11_;
    std::vector<std::pair<QWidget*, xcb_get_property_cookie_t>> asked;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == &window_ || !w->isVisible() || w->windowHandle() == nullptr)
            continue;
        asked.emplace_back(w, x.ask(static_cast<xcb_window_t>(w->winId()), NetWmState, XCB_ATOM_ATOM, 32));
    }
    for (const auto& [w, cookie] : asked) {
        const auto state = x.reply(cookie);
        // No state yet: the window manager has not taken the window on; the next look asks.
        if (!state || state->type == XCB_ATOM_NONE)
            continue;
        const std::vector<xcb_atom_t> atoms = X11::atomList(state.get());
        if (std::find(atoms.begin(), atoms.end(), x[NetWmStateAbove]) != atoms.end())
            continue;
        x.tellWindowManager(NetWmState, {kNetWmStateAdd, x[NetWmStateAbove], 0, kSourcePager, 0},
                            static_cast<xcb_window_t>(w->winId()));
        w->raise();
    }
}

bool KioskScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A close from the window system (Alt+F4, the window menu, a close request) comes spontaneous; the
    // application quitting on a stop signal closes its windows itself, and that is let through.
    if (watched == &window_ && event->type() == QEvent::Close && event->spontaneous() && closeLocked_ &&
        closeLocked_()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace sorvelin::ekran

#include "moc_KioskScreen.cpp"
