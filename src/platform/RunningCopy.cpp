// SPDX-License-Identifier: MIT
#include "platform/RunningCopy.h"

#include "platform/StopSignals.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QList>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QWidget>

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcRunning, "sorvelin.app", QtInfoMsg)

namespace sorvelin::running {

namespace {

// A copy answers from its event loop, which nothing holds for long; one that says nothing this long is
// taken for hung, and the start goes on.
constexpr int kAnswerWaitMs = 3000;
constexpr char kFound = '1';
constexpr char kNotFound = '0';

std::optional<sockaddr_un> socketAddress(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address{};
    if (bytes.isEmpty() || static_cast<std::size_t>(bytes.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return address;
}

// A connection to whoever answers at address; none where nobody listens (no socket, or one a copy that
// died left behind).
UniqueFd connectTo(const sockaddr_un& address)
{
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd && ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        fd.reset();
    return fd;
}

bool askWaylandCopy()
{
    // An X11 session names no compositor; a Wayland copy of the same user in another session (its
    // runtime folder is shared) is not this session's.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    const auto address = socketAddress(WaylandAnswerPath());
    if (!address)
        return false;
    const UniqueFd fd = connectTo(*address);
    if (!fd)
        return false;
    pollfd ready{fd.get(), POLLIN, 0};
    // A stop signal ends the wait: the start then goes on to its end, which the stop makes short.
    for (int waited = 0; waited < kAnswerWaitMs && !StopRequested(); waited += 100) {
        const int r = ::poll(&ready, 1, 100);
        if (r > 0) {
            char answer = kNotFound;
            return ::read(fd.get(), &answer, 1) == 1 && answer == kFound;
        }
        if (r < 0 && errno != EINTR)
            return false;
    }
    return false;
}

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

struct ConnectionDeleter {
    void operator()(xcb_connection_t* c) const noexcept { xcb_disconnect(c); }
};

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

Reply<xcb_get_property_reply_t> property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type)
{
    // 4096 32-bit units is far more than a class or a title needs.
    return Reply<xcb_get_property_reply_t>(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 4096), nullptr));
}

QByteArray propertyBytes(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type)
{
    auto reply = property(c, w, name, type);
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

std::optional<xcb_window_t> windowProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name)
{
    auto reply = property(c, w, name, XCB_ATOM_WINDOW);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

struct Atoms {
    xcb_atom_t utf8String, netWmName, clientLeader, netActiveWindow, netSupportingWmCheck;
};

bool matches(xcb_connection_t* c, const Atoms& a, xcb_window_t w, const QByteArray& windowClass,
             const QString& title)
{
    // WM_CLASS holds "instance\0class\0".
    const QList<QByteArray> parts = propertyBytes(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    if (parts.size() < 2 || parts.at(1) != windowClass)
        return false;
    const QByteArray name = propertyBytes(c, w, a.netWmName, a.utf8String);
    const QString text = name.isEmpty() ? QString::fromLatin1(propertyBytes(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
                                        : QString::fromUtf8(name);
    return text == title;
}

// Top-level windows are the root's children, or one level below them where a window manager has
// wrapped each client in a frame.
std::optional<xcb_window_t> find(xcb_connection_t* c, const Atoms& a, xcb_window_t parent, int depth,
                                 const QByteArray& windowClass, const QString& title)
{
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        if (matches(c, a, children[i], windowClass, title))
            return children[i];
    }
    if (depth > 0) {
        for (int i = 0; i < count; ++i) {
            if (auto found = find(c, a, children[i], depth - 1, windowClass, title))
                return found;
        }
    }
    return std::nullopt;
}

void activate(xcb_connection_t* c, const Atoms& a, xcb_window_t root, xcb_window_t w)
{
    if (windowProperty(c, root, a.netSupportingWmCheck)) {
        // Source 2 speaks for the user, so the manager de-iconifies and focuses without refusing.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = a.netActiveWindow;
        event.data.data32[0] = 2;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_map_window(c, w);
        xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    }
    xcb_flush(c);
}

} // namespace

bool ActivateRunningCopy(const QString& windowClass, const QString& title)
{
    if (askWaylandCopy())
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, ConnectionDeleter> c(xcb_connect(nullptr, &screenNumber));
    if (!c || xcb_connection_has_error(c.get()))
        return false;
    const xcb_setup_t* setup = xcb_get_setup(c.get());
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    if (it.rem == 0)
        return false;
    const xcb_window_t root = it.data->root;

    const Atoms a{atom(c.get(), "UTF8_STRING"), atom(c.get(), "_NET_WM_NAME"), atom(c.get(), "WM_CLIENT_LEADER"),
                  atom(c.get(), "_NET_ACTIVE_WINDOW"), atom(c.get(), "_NET_SUPPORTING_WM_CHECK")};
    const auto found = find(c.get(), a, root, 1, windowClass.toUtf8(), title);
    if (!found)
        return false;
    // The owner stands for the application; a window without one is found but left alone.
    if (windowProperty(c.get(), *found, a.clientLeader))
        activate(c.get(), a, root, *found);
    return true;
}

QString WaylandAnswerPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo(runtime).isAbsolute())
        return {};
    // The compositor by its socket's name (WAYLAND_DISPLAY may name it by a path); Qt's default otherwise.
    QString display = QFileInfo(qEnvironmentVariable("WAYLAND_DISPLAY")).fileName();
    if (display.isEmpty())
        display = QStringLiteral("wayland-0");
    return runtime + QStringLiteral("/sorvelin-") + display + QStringLiteral(".sock");
}

WaylandAnswer::WaylandAnswer(QWidget& window, QString startTitle, QString path)
    : window_(window), startTitle_(std::move(startTitle)), path_(std::move(path))
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return;
    const auto address = socketAddress(path_);
    struct stat folder {};
    const QByteArray folderName = QFile::encodeName(QFileInfo(path_).absolutePath());
    // Another user who could write there could answer in the station's place.
    if (!address || ::stat(folderName.constData(), &folder) != 0 || folder.st_uid != ::geteuid() ||
        (folder.st_mode & 077) != 0) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString why = runtime.isEmpty() ? QStringLiteral("XDG_RUNTIME_DIR tanımlı değil")
                            : !address        ? QStringLiteral("soket yolu çok uzun (“%1”)").arg(path_)
                                              : QStringLiteral("XDG_RUNTIME_DIR (“%1”) kullanıcının kendi "
                                                               "klasörü değil")
                                                    .arg(runtime);
        qCWarning(lcRunning).noquote() << QStringLiteral("Wayland'da çalışan kopya kuralı işlemiyor: %1; ikinci "
                                                         "bir başlatma bu kopyayı bulamaz")
                                              .arg(why);
        return;
    }
    // A copy that answers there already keeps its place: a start finds that one.
    if (connectTo(*address))
        return;
    // What a copy that died left behind; anything but a socket is left alone.
    struct stat left {};
    const QByteArray file = QFile::encodeName(path_);
    if (::lstat(file.constData(), &left) == 0) {
        if (!S_ISSOCK(left.st_mode))
            return;
        ::unlink(file.constData());
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0)
        return;
    struct stat bound {};
    if (::listen(fd.get(), 8) != 0 || ::lstat(file.constData(), &bound) != 0) {
        ::unlink(file.constData());
        return;
    }
    inode_ = bound.st_ino;
    listener_ = std::move(fd);
    notifier_ = std::make_unique<QSocketNotifier>(listener_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { answer(); });
}

WaylandAnswer::~WaylandAnswer()
{
    if (!listener_)
        return;
    notifier_.reset();
    const QByteArray file = QFile::encodeName(path_);
    struct stat now {};
    if (::lstat(file.constData(), &now) == 0 && now.st_ino == inode_)
        ::unlink(file.constData());
}

void WaylandAnswer::answer()
{
    for (;;) {
        const UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!peer)
            return;
        // Only the user's own starts are answered.
        ucred credentials{};
        socklen_t length = sizeof(credentials);
        if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
            credentials.uid != ::geteuid())
            continue;
        // As on X11: found only while the window carries its start-up title.
        const bool found = window_.windowTitle() == startTitle_;
        const char reply = found ? kFound : kNotFound;
        static_cast<void>(::send(peer.get(), &reply, 1, MSG_NOSIGNAL | MSG_DONTWAIT));
        if (!found)
            continue;
        qCInfo(lcRunning) << "Başka bir başlatma bu kopyayı buldu; pencere öne isteniyor";
        // Restored and activated; the compositor decides whether it takes the keyboard.
        window_.setWindowState((window_.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window_.raise();
        window_.activateWindow();
    }
}

} // namespace sorvelin::running
