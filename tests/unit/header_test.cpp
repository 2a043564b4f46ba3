// Pure helpers of the header, the footer and the driver.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "lister/lister.h"

namespace qx {
namespace {

// add_commas puts a comma before each group of three digits counted from the right, across the
// whole uint64_t range; the cases cross the 32-bit limit and end at the largest 64-bit value.
TEST(Header, AddCommas) {
    struct Case {
        uint64_t value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {999999, "999,999"},
        {1000000, "1,000,000"},
        {1234567, "1,234,567"},
        {4294967295u, "4,294,967,295"},
        {4294967296u, "4,294,967,296"},
        {18446744073709551615u, "18,446,744,073,709,551,615"},
    };
    for (const Case& k : cases) EXPECT_EQ(add_commas(k.value), k.text) << k.value;
}

// fixdirec turns each '/' into '\\' in place and leaves a path already written with backslashes
// unchanged.
TEST(Header, FixdirecTurnsEverySlash) {
    std::string path = "C:/WORK/SRC/*.*";
    fixdirec(path);
    EXPECT_EQ(path, "C:\\WORK\\SRC\\*.*");
    std::string plain = "C:\\";
    fixdirec(plain);
    EXPECT_EQ(plain, "C:\\");
}

}  // namespace
}  // namespace qx
