// The events the live pages follow: handed out in order after a page's place, a page that fell
// behind the kept ones told so, the number of streams bounded, and every wait ended by Stop.
#include "EventHub.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using VarelleServe::EventHub;

TEST(EventHub, APageGetsWhatCameAfterItsPlaceInOrder) {
  EventHub hub;
  hub.Publish("a");
  const std::uint64_t place = hub.Last();
  hub.Publish("b");
  hub.Publish("c");
  bool missed = true;
  const auto events = hub.Wait(place, 1000, missed);
  EXPECT_FALSE(missed);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].second, "b");
  EXPECT_EQ(events[1].second, "c");
  EXPECT_EQ(events[1].first, hub.Last());
  EXPECT_TRUE(hub.Wait(hub.Last(), 10, missed).empty());
}

TEST(EventHub, APageThatFellBehindTheKeptEventsIsToldSo) {
  EventHub hub;
  for (std::size_t i = 0; i < EventHub::kKept + 1; ++i) hub.Publish(std::to_string(i));
  bool missed = false;
  const auto events = hub.Wait(0, 1000, missed);
  EXPECT_TRUE(missed);
  ASSERT_EQ(events.size(), EventHub::kKept);
  EXPECT_EQ(events.front().second, "1");
  // One that kept up misses nothing.
  EXPECT_EQ(hub.Wait(1, 1000, missed).size(), EventHub::kKept);
  EXPECT_FALSE(missed);
}

TEST(EventHub, StreamsAreBoundedAndTheirPlacesComeBack) {
  EventHub hub;
  for (std::size_t i = 0; i < EventHub::kMaxStreams; ++i) EXPECT_TRUE(hub.Open()) << i;
  EXPECT_FALSE(hub.Open());
  hub.Close();
  EXPECT_TRUE(hub.Open());
}

TEST(EventHub, StopEndsAWaitAtOnce) {
  EventHub hub;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    hub.Stop();
  });
  bool missed = false;
  // A wait of an hour: only Stop ends it (the test's timeout guards against a hang).
  EXPECT_TRUE(hub.Wait(hub.Last(), 3600 * 1000, missed).empty());
  stopper.join();
  EXPECT_TRUE(hub.Stopping());
}

}  // namespace
