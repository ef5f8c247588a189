#pragma once

#include <string>

// A bound, listening TCP socket for a numeric address ("127.0.0.1", "::1",
// "0.0.0.0"); port 0 takes any free port. Throws when it cannot listen.
class ListenSocket {
public:
    ListenSocket(const std::string& address, int port);
    ~ListenSocket();
    ListenSocket(const ListenSocket&) = delete;
    ListenSocket& operator=(const ListenSocket&) = delete;

    int fd() const { return m_fd; }
    int port() const { return m_port; }
    // Hands the descriptor over; it is no longer closed here.
    void release() { m_fd = -1; }

private:
    int m_fd = -1;
    int m_port = 0;
};
