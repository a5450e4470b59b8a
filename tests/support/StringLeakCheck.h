// A test fixture that fails a test which leaves string records behind: every test must give back
// every string it made.
#pragma once

#include <gtest/gtest.h>

#include "foundation/TextEncoding.h"
#include "foundation/TextString.h"

namespace vantor {

// The remembered last encoding conversion holds references of its own, so it is dropped before
// each count.
class StringLeakCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetLastConversion();
    mLiveAtStart = TextString::LiveRecords();
  }
  void TearDown() override {
    ForgetLastConversion();
    EXPECT_EQ(TextString::LiveRecords(), mLiveAtStart) << "a string record leaked";
  }

 private:
  int64_t mLiveAtStart = 0;
};

}  // namespace vantor
