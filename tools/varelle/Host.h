/*
 * Declares the entry point that takes the program's arguments and returns its exit status.
 */
#pragma once

namespace VarelleHost {
int Main(int argc, char** argv);
}
