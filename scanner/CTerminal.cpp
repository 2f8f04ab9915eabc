/*
 * Asks the system about the standard streams afresh on each call, keeping no state.
 */
#include "scanner/CTerminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

bool CTerminal::StandardErrorIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

bool CTerminal::StandardOutputIsTerminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

int CTerminal::StandardErrorColumns()
{
    winsize size{};
    // A terminal may report 0 columns; that too gives 80.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}
