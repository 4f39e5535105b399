// norvane: the tool's window. An optional argument names the log file.

#include "program.h"

int main(int argc, char** argv) { return norvane::RunNorvane(argc, argv); }
