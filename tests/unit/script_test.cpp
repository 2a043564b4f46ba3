// The pieces of the output for scripts: JSON strings, base64 and RFC 3339
// times, each a table of cases.
#include <gtest/gtest.h>

#include <string>

#include "lister/lister.h"

namespace qx {
namespace {

TEST(JsonString, EscapesWhatJsonMustAndReplacesBytesThatAreNoUtf8) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"quote\" back\\", "\"quote\\\" back\\\\\""},
        {"nl\ntab\tcr\rbs\bff\f", "\"nl\\ntab\\tcr\\rbs\\bff\\f\""},
        {std::string("nul\0esc\x1b\x7f", 9), "\"nul\\u0000esc\\u001b\x7f\""},
        {"\xe6\x97\xa5\xf0\x9f\x98\x80\xe2\x80\xae", "\"\xe6\x97\xa5\xf0\x9f\x98\x80\xe2\x80\xae\""},  // CJK, emoji, bidi kept
        {"bad\xff", "\"bad\xef\xbf\xbd\""},
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},                 // overlong form
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // a surrogate
        {"cut\xe6\x97", "\"cut\xef\xbf\xbd\xef\xbf\xbd\""},           // a character cut short
    };
    for (const Case& c : cases) {
        std::string out;
        json_string(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(Base64, EncodesEveryTailLength) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"bad\xff", "YmFk/w=="},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(base64(in), out) << in;
}

TEST(Rfc3339, LocalTimeWithItsOffset) {
    struct Case {
        int64_t when;
        int offset;
        const char* out;
    };
    const Case cases[] = {
        {0, 0, "1970-01-01T00:00:00Z"},
        {170856000, 0, "1975-06-01T12:00:00Z"},
        {170856000, 19800, "1975-06-01T17:30:00+05:30"},
        {170856000, -36000, "1975-06-01T02:00:00-10:00"},
        {-1, 3600, "1970-01-01T00:59:59+01:00"},
        {951782400, 0, "2000-02-29T00:00:00Z"},
        {4102444800 + 86399, 0, "2100-01-01T23:59:59Z"},
        {-62167219200 - 1, 0, "0000-01-01T00:00:00Z"},  // before year 0: held to the first
    };
    for (const Case& c : cases) EXPECT_EQ(rfc3339(c.when, c.offset), c.out) << c.when;
}

}  // namespace
}  // namespace qx
