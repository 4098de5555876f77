// The Windows implementation of the random source, the termination wait and the file stamp.
// rand_s draws from the system's generator (RtlGenRandom); the C runtime declares it only
// when _CRT_RAND_S is defined before its headers.
#define _CRT_RAND_S
#include <stdlib.h>

#include "os/FileStamp.h"
#include "os/Random.h"
#include "os/Termination.h"
#include "os/WindowsApi.h"

#include <atomic>
#include <cstring>
#include <string>

namespace Os {

bool RandomBytes(void* buffer, std::size_t size, std::string& error) {
  unsigned char* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    unsigned int word = 0;
    if (rand_s(&word) != 0) {
      error = "rand_s failed";
      return false;
    }
    const std::size_t take = size - done < sizeof word ? size - done : sizeof word;
    std::memcpy(out + done, &word, take);
    done += take;
  }
  return true;
}

namespace {

HANDLE g_terminate = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD kind) {
  switch (kind) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (g_terminate != nullptr) ::SetEvent(g_terminate);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

bool CatchTermination() {
  if (g_terminate == nullptr) g_terminate = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return g_terminate != nullptr && ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

bool WaitForTermination(int timeoutMs) {
  if (g_terminate == nullptr) {
    ::Sleep(static_cast<DWORD>(timeoutMs));
    return false;
  }
  return ::WaitForSingleObject(g_terminate, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0;
}

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA data;
  const int wideLength = ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  if (wideLength <= 0) return stamp;
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], wideLength);
  if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return stamp;
  stamp.exists = true;
  stamp.size = (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  stamp.modifiedNs = static_cast<std::int64_t>(ticks) * 100;
  return stamp;
}

}  // namespace Os
