// A listening TCP socket on the loopback, on a port of the system's choice,
// for the tests that check whether a probe reached the network.
#pragma once

class CLoopbackListener {
public:
    CLoopbackListener();
    ~CLoopbackListener();
    CLoopbackListener(const CLoopbackListener&) = delete;
    CLoopbackListener& operator=(const CLoopbackListener&) = delete;

    // Whether anyone connected since the last call (takes one connection).
    bool Connected();

    int Port() const { return port; }

private:
    int fd = -1;
    int port = 0;
};
