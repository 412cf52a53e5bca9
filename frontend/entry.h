// Entry of one run: records the command line, screens the arguments, opens and identifies
// the disk and dispatches to one operation.
#pragma once

// The whole program; returns the exit status.
int VorlinqMain(int argc, char** argv);

// An ordinary (non-mode-word) command: device handling and dispatch.
int main_process(int argc, char** argv);
