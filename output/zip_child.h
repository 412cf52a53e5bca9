// Runs the external archiver "zip" (found through the search path) as a child process with
// an argument vector, never through a shell, and waits for it.
#pragma once

enum class ZipOutcome {
    kPacked,      // the child exited with status 0
    kNoChild,     // no child process could be created
    kFailed,      // zip could not be started, was ended by a signal or exited non-zero
};

// args is the argument vector after the program name, ending with nullptr. Standard output
// is flushed first so that the child's output does not overtake buffered text.
ZipOutcome RunZip(const char* const* args, bool discardOutput);
