// The events the live pages follow: each one a JSON text with a sequence number, kept in a
// short ring so that a page's stream that falls behind can tell it missed some, and handed to
// every open stream. The number of open streams is bounded.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace VarelleServe {

class EventHub {
public:
  static constexpr std::size_t kMaxStreams = 32;
  static constexpr std::size_t kKept = 1024;

  // Adds an event (a JSON object's text) for every stream.
  void Publish(const std::string& json);

  // The last sequence number given; a new stream starts after it.
  std::uint64_t Last();

  // Waits at most timeoutMs for events after `after`; returns them (empty on a timeout or
  // when stopping). missed is set when some of them are no longer kept.
  std::vector<std::pair<std::uint64_t, std::string>> Wait(std::uint64_t after, int timeoutMs, bool& missed);

  // Takes a place for a stream; false when kMaxStreams are open.
  bool Open();
  void Close();

  // Ends every wait at once, and every later one.
  void Stop();
  bool Stopping();

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<std::uint64_t, std::string>> events_;
  std::uint64_t last_ = 0;
  std::size_t streams_ = 0;
  bool stopping_ = false;
};

}  // namespace VarelleServe
