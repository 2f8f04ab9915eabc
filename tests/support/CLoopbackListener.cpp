/*
 * Listens on a loopback TCP port and reports connections by accepting one from the queue and
 * closing it at once.
 */
#include "CLoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

CLoopbackListener::CLoopbackListener()
{
    // Non-blocking, so that Connected returns false at once when nobody is waiting.
    fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(listen(fd, 8), 0);
    // The port was left at 0 for the system to choose; only now can it be read back.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
}

CLoopbackListener::~CLoopbackListener()
{
    close(fd);
}

bool CLoopbackListener::Connected()
{
    int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) {
        close(connection);
    }
    return connection >= 0;
}
