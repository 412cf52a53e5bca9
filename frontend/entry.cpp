#include "frontend/entry.h"

#include "frontend/dispatch.h"

int VorlinqMain(int argc, char** argv) { return main_process(argc, argv); }

int main_process(int argc, char** argv) { return DispatchCommand(-1, argc, argv); }
