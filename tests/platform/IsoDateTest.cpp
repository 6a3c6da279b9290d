/*
 * Runs each text through both IsoDate parsers. parsePlain accepts only whole seconds, and
 * parseWithFraction only texts with a fractional part. Both require a zone and reject impossible
 * dates, stray trailing characters, a bare dot or a space in place of the T.
 */
#include <gtest/gtest.h>

#include "platform/IsoDate.h"

using namespace brimwell::platform;

// Offsets are subtracted to reach UTC: 16:26:40.250 at +02:00 is 14:26:40.250 UTC, 7200 seconds
// before the Z case, giving 1716992800.25; -0130 adds 5400, giving 1717005400.
TEST(IsoDate, ParsesInternetDateTimes) {
    const struct {
        const char* text;
        std::optional<double> plain, fraction;
    } cases[] = {
        {"2024-05-29T16:26:40Z", 1717000000.0, std::nullopt},
        {"2024-05-29T16:26:40.5Z", std::nullopt, 1717000000.5},
        {"2024-05-29T16:26:40.250+02:00", std::nullopt, 1716992800.25},
        {"2024-05-29T16:26:40-0130", 1717005400.0, std::nullopt},
        {"1970-01-01T00:00:00Z", 0.0, std::nullopt},
        {"1969-12-31T23:59:59Z", -1.0, std::nullopt},
        {"2024-02-29T00:00:00Z", 1709164800.0, std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt, std::nullopt},
        {"2024-05-29T16:26:40", std::nullopt, std::nullopt},  // no zone
        {"2024-05-29T16:26:40.Z", std::nullopt, std::nullopt},
        {"2024-05-29 16:26:40Z", std::nullopt, std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt, std::nullopt},
        {"2024-05-29T24:00:00Z", std::nullopt, std::nullopt},
        {"2024-05-29T16:26:40Zjunk", std::nullopt, std::nullopt},
        {"2024-05-29T16:26:40+2", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsoDate::parsePlain(c.text), c.plain) << c.text;
        auto fraction = IsoDate::parseWithFraction(c.text);
        ASSERT_EQ(fraction.has_value(), c.fraction.has_value()) << c.text;
        if (fraction) {
            EXPECT_NEAR(*fraction, *c.fraction, 1e-6) << c.text;
        }
    }
}
