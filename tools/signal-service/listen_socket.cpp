/*
 * Turns a numeric address and port into a bound, listening TCP socket. getaddrinfo parses both
 * without any name lookup, and only its first result is used. The socket is non-blocking and
 * close-on-exec, reuses the address, binds and listens, and is then asked which port it got, so
 * port 0 reports the one the kernel chose. On any failure the descriptor is closed and the error
 * names the address and the system's reason. The destructor closes the descriptor unless release()
 * handed it over.
 */
#include "listen_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// How many finished connections may wait to be accepted; the kernel may lower it to its own limit.
constexpr int kBacklog = 4096;

} // namespace

ListenSocket::ListenSocket(const std::string& address, int port) {
    const std::string where = address + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        throw std::runtime_error("cannot listen on " + where + ": not a numeric address");
    m_fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    const bool listening =
        m_fd >= 0 && ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        ::bind(m_fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(m_fd, kBacklog) == 0;
    // Saved before freeaddrinfo and getsockname, which may change errno.
    const int error = errno;
    freeaddrinfo(found);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (!listening || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        if (m_fd >= 0)
            ::close(m_fd);
        throw std::runtime_error("cannot listen on " + where + ": " + std::strerror(error));
    }
    // Read from the bound address, so "0" given here yields the port actually assigned, in host
    // byte order.
    m_port =
        ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                                          : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
}

ListenSocket::~ListenSocket() {
    if (m_fd >= 0)
        ::close(m_fd);
}
