// The OS layer's random bytes, its file stamp and its wait for a termination request.
#include "support/TestSupport.h"

#include "os/FileStamp.h"
#include "os/Random.h"
#include "os/Termination.h"

#ifndef _WIN32
#  include <pthread.h>
#  include <signal.h>
#endif

#include <set>
#include <string>
#include <vector>

namespace {

TEST(OsRandom, FillsTheWholeBufferWithBytesThatDiffer) {
  // Sizes below, at and past a word; on Linux one past what one getrandom call hands out.
  std::vector<std::size_t> sizes{1, 3, 4, 33, 1u << 20};
#ifndef _WIN32
  sizes.push_back(34000000);
#endif
  for (const std::size_t size : sizes) {
    std::vector<unsigned char> a(size, 0), b(size, 0);
    std::string error;
    ASSERT_TRUE(Os::RandomBytes(a.data(), a.size(), error)) << error;
    ASSERT_TRUE(Os::RandomBytes(b.data(), b.size(), error)) << error;
    if (size >= 33) {
      EXPECT_NE(a, b) << size;
      // The last bytes are written too: not left as the buffer held them.
      EXPECT_NE(std::vector<unsigned char>(a.end() - 16, a.end()), std::vector<unsigned char>(16, 0));
    }
  }
}

TEST(OsFileStamp, ChangesWithTheFileAndTellsAMissingOne) {
  const std::string path = TestSupport::ScratchDir() + "stamped.txt";
  EXPECT_FALSE(Os::StampOf(path).exists);
  TestSupport::WriteFile(path, "one");
  const Os::FileStamp first = Os::StampOf(path);
  EXPECT_TRUE(first.exists);
  EXPECT_EQ(first.size, 3u);
  EXPECT_EQ(Os::StampOf(path), first);
  TestSupport::WriteFile(path, "three");
  const Os::FileStamp second = Os::StampOf(path);
  EXPECT_EQ(second.size, 5u);
  EXPECT_NE(second, first);
}

#ifndef _WIN32
TEST(OsTermination, ASigtermSentToTheProcessEndsTheWait) {
  sigset_t before;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  ASSERT_TRUE(Os::CatchTermination());
  EXPECT_FALSE(Os::WaitForTermination(10)) << "nothing was sent yet";
  kill(getpid(), SIGTERM);
  EXPECT_TRUE(Os::WaitForTermination(30000));
  EXPECT_FALSE(Os::WaitForTermination(10)) << "the request was taken";
  kill(getpid(), SIGINT);
  EXPECT_TRUE(Os::WaitForTermination(30000));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}
#endif

}  // namespace
