/*
 * Hands the command line to VorlinqMain and returns its result unchanged.
 */
#include "frontend/entry.h"

int main(int argc, char** argv) { return VorlinqMain(argc, argv); }
