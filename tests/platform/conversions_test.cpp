/*
 * Pins down how text turns into numbers and back, and which texts are refused with an
 * EConvertError. Two tables drive the parsing checks: each row pairs a text with an optional
 * value, and an empty optional means the exception and its exact message are expected. The
 * remaining checks cover number formatting, splitting at a separator, filling a placeholder and
 * shortening long texts for messages. The cases share no state, so their order does not matter.
 */
#include "platform/conversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace boids {
namespace {

struct IntCase {
    std::string_view Text;
    std::optional<std::int32_t> Value;  // none: refused
};

// Leading blanks, a sign and decimal digits, or "$" and hexadecimal digits, within the 32-bit
// signed range; nothing else, not even a trailing blank.
const IntCase IntCases[] = {
    {" 12", 12},
    {"-12", -12},
    {"+7", 7},
    {"0", 0},
    {"007", 7},
    {"$1F", 31},
    {"$1f", 31},
    {"$7FFFFFFF", 2147483647},
    {"2147483647", 2147483647},
    {"-2147483648", -2147483647 - 1},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"$80000000", std::nullopt},
    {"$100000000", std::nullopt},
    {"12 ", std::nullopt},
    {"", std::nullopt},
    {" ", std::nullopt},
    {"abc", std::nullopt},
    {"1x", std::nullopt},
    {"$", std::nullopt},
    {"$G", std::nullopt},
    {"-", std::nullopt},
    {"+", std::nullopt},
    {"- 1", std::nullopt},
    {"-$1", std::nullopt},
    {"0x1A", std::nullopt},
    {"1.0", std::nullopt},
    {"\t5", std::nullopt},
};

// Both entry points must agree on each row: TryStrToInt reports refusal through its result,
// StrToInt through the exception.
TEST(ConversionsTest, StrToIntAcceptsAndRefusesTheseForms) {
    for (const IntCase& c : IntCases) {
        SCOPED_TRACE(::testing::Message() << "'" << c.Text << "'");
        // No accepted row has the value 12345, so finding it afterwards proves that a refused text
        // wrote nothing.
        std::int32_t tried = 12345;
        const bool ok = TryStrToInt(c.Text, tried);
        EXPECT_EQ(ok, c.Value.has_value());
        if (c.Value) {
            EXPECT_EQ(tried, *c.Value);
            EXPECT_EQ(StrToInt(c.Text), *c.Value);
        } else {
            EXPECT_EQ(tried, 12345) << "a refused text must leave the value alone";
            try {
                (void)StrToInt(c.Text);
                // ADD_FAILURE records the failure without leaving the function, so the remaining
                // rows still run.
                ADD_FAILURE() << "no exception";
            } catch (const EConvertError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "'" + std::string(c.Text) + "' is not a valid integer value");
            }
        }
    }
}

TEST(ConversionsTest, StrToIntMessageQuotesTheTextAsGiven) {
    try {
        (void)StrToInt("abc");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}

struct FloatCase {
    std::string_view Text;
    std::optional<double> Value;
};

// Unlike the integer forms, a blank after the number is accepted here. Digits may be missing on
// one side of the point but not on both, and an exponent needs at least one digit. "1e999" is well
// formed but exceeds the range of a double, so it is refused rather than read as infinity.
const FloatCase FloatCases[] = {
    {"10.9", 10.9},
    {" -3.7 ", -3.7},
    {"+2", 2.0},
    {"1e3", 1000.0},
    {"1E-2", 0.01},
    {"2.5e+1", 25.0},
    {".5", 0.5},
    {"5.", 5.0},
    {"-0", 0.0},
    {"", std::nullopt},
    {" ", std::nullopt},
    {"1,5", std::nullopt},
    {"abc", std::nullopt},
    {"1e", std::nullopt},
    {"1e+", std::nullopt},
    {".", std::nullopt},
    {"-", std::nullopt},
    {"inf", std::nullopt},
    {"nan", std::nullopt},
    {"1e999", std::nullopt},
    {"0x10", std::nullopt},
    {"1 2", std::nullopt},
    {"--1", std::nullopt},
};

TEST(ConversionsTest, StrToFloatAcceptsAndRefusesTheseForms) {
    for (const FloatCase& c : FloatCases) {
        SCOPED_TRACE(::testing::Message() << "'" << c.Text << "'");
        if (c.Value) {
            // The comparison allows a few units in the last place and treats -0.0 and 0.0 as
            // equal, so the row "-0" does not fix the sign of the zero.
            EXPECT_DOUBLE_EQ(StrToFloat(c.Text), *c.Value);
        } else {
            try {
                const double value = StrToFloat(c.Text);
                ADD_FAILURE() << "no exception, gave " << value;
            } catch (const EConvertError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "'" + std::string(c.Text) + "' is not a valid floating point value");
            }
        }
    }
}

TEST(ConversionsTest, FloatToStrWritesWholeNumbersWithoutADecimalPoint) {
    EXPECT_EQ(FloatToStr(245), "245");
    EXPECT_EQ(FloatToStr(-3), "-3");
    EXPECT_EQ(FloatToStr(0), "0");
    EXPECT_EQ(FloatToStr(2.5), "2.5");
    EXPECT_EQ(FloatToStr(0.1), "0.1");  // 15 significant digits hide the binary error
    // Exactly 15 digits, the longest whole number that 15 significant digits can show in full.
    EXPECT_EQ(FloatToStr(123456789012345.0), "123456789012345");
}

TEST(ConversionsTest, FloatToStrReadsBackThroughStrToFloat) {
    // These values need few enough digits that the text form loses nothing; a double needing 17
    // digits would not have to survive the trip.
    for (const double value : {245.0, -3.0, 0.0, 10.9, -0.25, 1e-3, 0.05, 4.5}) {
        EXPECT_DOUBLE_EQ(StrToFloat(FloatToStr(value)), value) << FloatToStr(value);
    }
}

TEST(ConversionsTest, TextBeforeAndAfterSplitAtTheFirstSeparator) {
    struct Case {
        std::string_view Text;
        const char* Before;
        const char* After;
    };
    // Without a separator both halves are empty, which gives the same answer as a text that is
    // just ",". "100,80,20" splits only once, so the rest keeps its own comma.
    const Case cases[] = {
        {"100,80,20", "100", "80,20"}, {",80", "", "80"}, {"100,", "100", ""},
        {"no separator", "", ""},      {"", "", ""},      {",", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextBefore(',', c.Text), c.Before) << "'" << c.Text << "'";
        EXPECT_EQ(TextAfter(',', c.Text), c.After) << "'" << c.Text << "'";
    }
}

TEST(ConversionsTest, FormatMessageReplacesOnlyTheFirstPlaceholder) {
    EXPECT_EQ(FormatMessage("Unable to write to %s", "/tmp/boids.ini"),
              "Unable to write to /tmp/boids.ini");
    EXPECT_EQ(FormatMessage("%s and %s", "a"), "a and %s");
    EXPECT_EQ(FormatMessage("no placeholder", "a"), "no placeholder");
    // The inserted text is itself "%s" and must come out as it went in, so the result is not
    // searched again for placeholders.
    EXPECT_EQ(FormatMessage("'%s'", "%s"), "'%s'");
}

TEST(QuotedValue, CutsLongValuesOnACharacterBoundary) {
    // 40 bytes is the longest text quoted whole; one byte more brings the cut and the three dots.
    EXPECT_EQ(QuotedValue(std::string(40, 'a')), std::string(40, 'a'));
    EXPECT_EQ(QuotedValue(std::string(41, 'a')), std::string(40, 'a') + "...");
    // "é" is two bytes; the cut at 40 would fall inside the one at bytes 39 and 40.
    EXPECT_EQ(QuotedValue(std::string(39, 'a') + "\xC3\xA9" + "bbb"), std::string(39, 'a') + "...");
    // The shortened form also reaches the error message: 100 nines are quoted as 40 and the dots.
    try {
        (void)TextToInteger(std::string(100, '9'));
        FAIL() << "no EConvertError";
    } catch (const EConvertError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "'" + std::string(40, '9') + "...' is not a valid integer value");
    }
}

}  // namespace
}  // namespace boids
