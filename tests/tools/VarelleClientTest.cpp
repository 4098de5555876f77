// The client-side header a host builds on: its listener answers the library as a component
// must, keeps an exception on the host's side, and its references stay balanced.
#include "VarelleClient.h"

#include "hyIVarelle.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using VarelleClient::Ref;
using VarelleClient::StringListener;

// A listener whose callback holds a token: the token's count shows when the listener is gone.
Ref<StringListener> Counting(const std::shared_ptr<int>& token, std::string* seen) {
  return StringListener::Make([token, seen](const char* text) {
    if (text == nullptr) throw std::runtime_error("no text");
    *seen = text;
  });
}

TEST(VarelleClient, ListenerAnswersItsInterfacesAndKeepsExceptionsOnTheHostSide) {
  auto token = std::make_shared<int>(0);
  std::string seen;
  Ref<StringListener> listener = Counting(token, &seen);

  EXPECT_EQ(listener->OnEvent("hello"), NS_OK);
  EXPECT_EQ(seen, "hello");
  EXPECT_EQ(listener->OnEvent(nullptr), NS_ERROR_FAILURE);

  void* raw = nullptr;
  ASSERT_EQ(listener->QueryInterface(hyIStringEventListener::GetIID(), &raw), NS_OK);
  static_cast<nsISupports*>(raw)->Release();
  ASSERT_EQ(listener->QueryInterface(nsISupports::GetIID(), &raw), NS_OK);
  static_cast<nsISupports*>(raw)->Release();
  raw = reinterpret_cast<void*>(1);
  EXPECT_EQ(listener->QueryInterface(hyIVarelle::GetIID(), &raw), NS_ERROR_NO_INTERFACE);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(listener->QueryInterface(nsISupports::GetIID(), nullptr), NS_ERROR_NULL_POINTER);

  listener.Reset();
  EXPECT_EQ(token.use_count(), 1) << "the listener must be gone with its last reference";
}

TEST(VarelleClient, ReferencesStayBalancedThroughCopyMoveAndReceive) {
  auto token = std::make_shared<int>(0);
  std::string seen;
  {
    Ref<StringListener> first = Counting(token, &seen);
    Ref<StringListener> copy = first;                 // 2
    Ref<StringListener> moved = std::move(copy);      // still 2
    EXPECT_FALSE(copy);
    Ref<nsISupports> asSupports = VarelleClient::QueryTo<nsISupports>(moved);  // 3
    ASSERT_TRUE(asSupports);
    EXPECT_EQ(first->AddRef(), 4u);
    first->Release();
    // Receive drops what it held before handing out its slot.
    Ref<StringListener> slot = first;                 // 4
    *slot.Receive() = nullptr;                        // 3
    EXPECT_EQ(first->AddRef(), 4u);
    first->Release();
  }
  EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
