// What the progress line needs to know about the terminal it is drawn on,
// and whether the document goes to one.
// Threads: [any thread].
#pragma once

class CTerminal {
public:
    // Whether standard error is a terminal. Called by the reporter, from any
    // thread; never fails.
    static bool StandardErrorIsTerminal();

    // Whether standard output is a terminal; never fails.
    static bool StandardOutputIsTerminal();

    // How many columns the terminal on standard error has; 80 when that
    // cannot be told. Called by the reporter at every redraw.
    static int StandardErrorColumns();
};
