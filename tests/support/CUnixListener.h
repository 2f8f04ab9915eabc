// A listening unix socket, bound at a path (which the test makes in a
// temporary folder) or, for a name that starts with '@', in the abstract
// namespace, for the tests that check whether a probe reached it.
#pragma once

#include <string>

class CUnixListener {
public:
    explicit CUnixListener(const std::string& name);
    ~CUnixListener();
    CUnixListener(const CUnixListener&) = delete;
    CUnixListener& operator=(const CUnixListener&) = delete;

    // Whether anyone connected since the last call (takes one connection).
    bool Connected();

private:
    int fd = -1;
};
