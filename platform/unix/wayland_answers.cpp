/*
 * Tells whether something accepts connections on the Wayland display's Unix socket, a relative
 * name being taken under XDG_RUNTIME_DIR, by connecting once and closing at once.
 */
#include "platform/display_answers.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

bool WaylandDisplayAnswers(const QByteArray& waylandDisplay) {
    QByteArray path = waylandDisplay;
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) {
            return false;
        }
        path = runtime + '/' + waylandDisplay;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address must keep room for the terminating NUL of sun_path.
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    int connected = -1;
    // Retried only when a signal interrupts it.
    do {
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (connected != 0 && errno == EINTR);
    ::close(fd);
    return connected == 0;
}

} // namespace platform
