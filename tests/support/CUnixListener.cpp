/*
 * Listens on a unix socket, at a path or an abstract name, and reports connections by accepting
 * and closing one queued connection per call without blocking.
 */
#include "CUnixListener.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

CUnixListener::CUnixListener(const std::string& name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    EXPECT_LT(name.size(), sizeof address.sun_path) << name;
    // Leaves fd at -1, so the destructor closes nothing.
    if (name.empty() || name.size() >= sizeof address.sun_path) {
        return;
    }
    std::memcpy(address.sun_path, name.data(), name.size());
    if (name[0] == '@') {
        address.sun_path[0] = '\0';
    }
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The length covers just the name's own bytes, since in an abstract name trailing zeros would
    // count as part of it.
    auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0) << name;
    EXPECT_EQ(listen(fd, 8), 0);
}

CUnixListener::~CUnixListener()
{
    if (fd >= 0) {
        close(fd);
    }
}

bool CUnixListener::Connected()
{
    int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) {
        close(connection);
    }
    return connection >= 0;
}
