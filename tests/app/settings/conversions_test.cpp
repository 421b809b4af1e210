/*
 * Tests text conversions. Date-times become "dd/mm/yyyy hh:mm:ss", dropping the time at midnight,
 * and are parsed back strictly. StrToInt reads decimal or hex and raises platform::Error
 * otherwise. StampText gives yyyymmddhhmm.
 */
#include "app/settings/conversions.h"

#include <gtest/gtest.h>

#include "platform/error.h"

namespace {

TEST(Conversions, LastBackupTimeTextRoundTrip) {
    platform::DateTime value = 0;
    ASSERT_TRUE(platform::TryEncodeDateTime({2004, 5, 31, 17, 20, 5, 0}, value));
    EXPECT_EQ(app::DateTimeToText(value), "31/05/2004 17:20:05");
    platform::DateTime back = 0;
    ASSERT_TRUE(app::TryTextToDateTime("31/05/2004 17:20:05", back));
    // The time of day is a fraction stored in a double, so the round trip is compared within a
    // tolerance.
    EXPECT_NEAR(back, value, 1e-9);

    ASSERT_TRUE(platform::TryEncodeDateTime({2004, 5, 31, 0, 0, 0, 0}, value));
    EXPECT_EQ(app::DateTimeToText(value), "31/05/2004");  // midnight: no time
    ASSERT_TRUE(app::TryTextToDateTime("31/05/2004", back));
    EXPECT_EQ(back, value);

    EXPECT_EQ(app::DateTimeToText(0), "30/12/1899");
    ASSERT_TRUE(app::TryTextToDateTime("30/12/1899", back));
    EXPECT_EQ(back, 0.0);
}

TEST(Conversions, UnreadableTimesAreRefused) {
    platform::DateTime value = 0;
    // Refused cases: empty text, a bare number, 31 February, year first, hour 25, and an hour
    // without minutes.
    for (const char* text : {"", "0", "31/02/2004", "2004-05-31", "31/05/2004 25:00:00", "31/05/2004 17", "x"})
        EXPECT_FALSE(app::TryTextToDateTime(text, value)) << text;
}

TEST(Conversions, WholeNumbers) {
    EXPECT_EQ(app::StrToInt("3"), 3);
    EXPECT_EQ(app::StrToInt("0x10"), 16);
    try {
        app::StrToInt("");
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_STREQ(e.what(), "'' não é um valor inteiro válido");
    }
    EXPECT_THROW(app::StrToInt("2a"), platform::Error);
    // The value is beyond the int range, so it throws instead of wrapping.
    EXPECT_THROW(app::StrToInt("99999999999"), platform::Error);
}

TEST(Conversions, Stamp) {
    platform::DateTime value = 0;
    ASSERT_TRUE(platform::TryEncodeDateTime({2004, 5, 31, 7, 5, 59, 0}, value));
    // The seconds are dropped: 07:05:59 gives "0705".
    EXPECT_EQ(app::StampText(value), "200405310705");
}

}  // namespace
