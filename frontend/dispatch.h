// Between identification and the operation: the option parser and the function tables.
#pragma once

// fd is the opened device, or -1 when the command needs none. Returns the run's result
// (2 still to be turned into 0 by the caller).
int DispatchCommand(int fd, int argc, char** argv);
