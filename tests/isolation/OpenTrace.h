// Windows: what a process opens and which network calls it makes, seen from inside it. Windows
// has no strace; every file open of a Windows process ends in ntdll's NtCreateFile or
// NtOpenFile, and every connection starts with a call of ws2_32. The recorder points the import
// table entries of those functions, in every module loaded in the process, at recording
// wrappers, and notes each module loaded while it records.
#pragma once

#include <string>
#include <vector>

namespace IsolationTest {

class OpenTrace {
public:
  // Starts recording; false (with the reason) when the entries could not be replaced.
  bool Start(std::string* error);
  // Stops recording and puts the entries back: one line per call, "<function> <path>", the
  // path as the system was given it (NT form, e.g. \??\C:\dir\file) and empty for the network
  // calls; then "load <path>" for each module loaded meanwhile.
  std::vector<std::string> Stop();
};

}  // namespace IsolationTest
