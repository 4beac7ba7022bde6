/*
 * Checks which texts parse as numbers, and that a failed parseDouble leaves its target untouched.
 */
#include "app/TextUtil.h"

#include <gtest/gtest.h>

using namespace quor;

TEST(ParseDouble, AcceptsPlainDecimals) {
  struct Case { const char* text; double value; };
  for (auto c : {Case{"1.5", 1.5}, {"-2", -2}, {"+3", 3}, {".5", 0.5}, {"5.", 5}, {"1e3", 1000}}) {
    double v = 0;
    EXPECT_TRUE(parseDouble(c.text, v)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(ParseDouble, RejectsEverythingElseAndLeavesTarget) {
  for (const char* t : {"", " 1", "1 ", "1,5", "0x10", "inf", "nan", "1e999", "1.5abc", "+-1", "-", ".", "1e"}) {
    double v = 42;
    EXPECT_FALSE(parseDouble(t, v)) << t;
    EXPECT_EQ(v, 42) << t;
  }
}

TEST(ParseFloat, RangeOfFloat) {
  float f = 0;
  // 1e39 fits a double but exceeds the largest float, about 3.4028e38, so float needs its own
  // range check.
  EXPECT_FALSE(parseFloat("1e39", f));
  EXPECT_TRUE(parseFloat("3.4e38", f));
}
