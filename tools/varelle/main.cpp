// varelle: a command-line host that loads the library as a debugger would.
#include "Host.h"

int main(int argc, char** argv) { return VarelleHost::Main(argc, argv); }
