/*
 * Numbers each published event and keeps the newest in a deque, from which each waiting stream
 * copies those after its own cursor. One mutex guards the events, the stream count and the stop
 * flag. A publish or a stop wakes all waiters.
 */
#include "EventHub.h"

#include <chrono>

namespace VarelleServe {

void EventHub::Publish(const std::string& json) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace_back(++last_, json);
    if (events_.size() > kKept) events_.pop_front();
  }
  changed_.notify_all();
}

std::uint64_t EventHub::Last() {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_;
}

std::vector<std::pair<std::uint64_t, std::string>> EventHub::Wait(std::uint64_t after, int timeoutMs,
                                                                  bool& missed) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return stopping_ || last_ > after; });
  std::vector<std::pair<std::uint64_t, std::string>> out;
  missed = false;
  if (stopping_ || last_ <= after) return out;
  // A stream that last saw 5 while 8 is the oldest kept has lost 6 and 7: 8 > 6.
  missed = events_.empty() || events_.front().first > after + 1;
  for (const auto& event : events_) {
    if (event.first > after) out.push_back(event);
  }
  return out;
}

bool EventHub::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (streams_ >= kMaxStreams) return false;
  ++streams_;
  return true;
}

void EventHub::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (streams_ > 0) --streams_;
}

void EventHub::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

bool EventHub::Stopping() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

}  // namespace VarelleServe
