// The POSIX implementation of the random source, the termination wait and the file stamp.
#include "os/FileStamp.h"
#include "os/Random.h"
#include "os/Termination.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace Os {

// Fills the whole buffer or returns false with error set; after a failure the buffer may be partly
// written. A size of zero succeeds without any system call.
bool RandomBytes(void* buffer, std::size_t size, std::string& error) {
  unsigned char* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    // A call may deliver less than asked: if 256 of 1000 bytes arrive, the next one asks for 744
    // at out + 256.
    const ssize_t got = ::getrandom(out + done, size - done, 0);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == ENOSYS) break;  // an old kernel: the device below
    error = std::string("getrandom: ") + std::strerror(errno);
    return false;
  }
  if (done == size) return true;
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("/dev/urandom: ") + std::strerror(errno);
    return false;
  }
  // done carries over from the loop above, so the device supplies just the bytes still lacking.
  while (done < size) {
    const ssize_t got = ::read(fd, out + done, size - done);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      error = std::string("/dev/urandom: ") + (got == 0 ? "no more bytes" : std::strerror(errno));
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

namespace {

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

// Blocked signals stay pending instead of ending the process, which lets WaitForTermination
// collect them. The mask belongs to the calling thread and is inherited by threads it starts
// later, so call this before starting them.
bool CatchTermination() {
  const sigset_t set = TerminationSignals();
  return ::pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

bool WaitForTermination(int timeoutMs) {
  const sigset_t set = TerminationSignals();
  timespec timeout{};
  timeout.tv_sec = timeoutMs / 1000;
  // tv_nsec must stay below one second: 2500 ms becomes 2 s and 500000000 ns.
  timeout.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
  for (;;) {
    const int signal = ::sigtimedwait(&set, nullptr, &timeout);
    if (signal == SIGINT || signal == SIGTERM) return true;
    if (signal < 0 && errno == EINTR) continue;  // another signal: the wait is cut short
    // A timeout ends here, as does any other error.
    return false;
  }
}

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat info {};
  // Any stat failure, not just a missing file, returns the default stamp.
  if (::stat(path.c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  stamp.size = static_cast<std::uintmax_t>(info.st_size);
  // Widening the seconds before multiplying keeps the product in 64 bits: 5 s and 20 ns give
  // 5000000020.
  stamp.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  return stamp;
}

}  // namespace Os
