/*
 * Checks that the live-object count can be called and is not negative.
 */
#include "support/TestSupport.h"

#include "Kernova/Component.h"

TEST(Smoke, Builds) { EXPECT_GE(LeakDetection::LiveObjectCount(), 0); }
