/*
 * Checks the day-count form of DateTime, which is whole days from its zero day plus the fraction
 * of a day for the time. It also checks that fields out of range, such as February 29 outside a
 * leap year, hour 24 or month 13, are refused.
 */
#include "platform/date_time.h"

#include <gtest/gtest.h>

namespace {

TEST(DateTime, DayCountFrom1899) {
    platform::DateTime value = -1;
    ASSERT_TRUE(platform::TryEncodeDateTime({1899, 12, 30, 0, 0, 0, 0}, value));
    EXPECT_EQ(value, 0.0);
    ASSERT_TRUE(platform::TryEncodeDateTime({2004, 5, 31, 12, 0, 0, 0}, value));
    // 38138 whole days from the zero day, plus 0.5 for noon.
    EXPECT_DOUBLE_EQ(value, 38138.5);
    // 59 seconds are 59/86400 of a day past that noon.
    auto parts = platform::DecodeDateTime(38138.5 + 1.0 / 86400 * 59);
    EXPECT_EQ(parts.year, 2004);
    EXPECT_EQ(parts.month, 5);
    EXPECT_EQ(parts.day, 31);
    EXPECT_EQ(parts.hour, 12);
    EXPECT_EQ(parts.second, 59);
}

TEST(DateTime, RefusesFieldsOutOfRange) {
    platform::DateTime value = 0;
    EXPECT_FALSE(platform::TryEncodeDateTime({2003, 2, 29, 0, 0, 0, 0}, value));
    EXPECT_TRUE(platform::TryEncodeDateTime({2004, 2, 29, 0, 0, 0, 0}, value));
    EXPECT_FALSE(platform::TryEncodeDateTime({2004, 1, 1, 24, 0, 0, 0}, value));
    EXPECT_FALSE(platform::TryEncodeDateTime({2004, 13, 1, 0, 0, 0, 0}, value));
}

}  // namespace
