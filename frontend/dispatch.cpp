#include "frontend/dispatch.h"

// Options and function tables are not wired yet: a run ends after the identification.
int DispatchCommand(int /*fd*/, int /*argc*/, char** /*argv*/) { return 0; }
