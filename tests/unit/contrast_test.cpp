// The contrast ratio and the foregrounds a light background takes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/host/contrast.h"

namespace qx::host {
namespace {

constexpr Rgb WHITE{255, 255, 255};

// The colour number a foreground's SGR parameters name ("33", "94",
// "38;5;58"), or -1 for the terminal's own ("39", "1;39").
int color_number(const std::string& sgr) {
    if (sgr.rfind("38;5;", 0) == 0) return std::atoi(sgr.c_str() + 5);
    const int n = std::atoi(sgr.c_str());
    if (n >= 30 && n <= 37) return n - 30;
    if (n >= 90 && n <= 97) return n - 90 + 8;
    return -1;
}

TEST(Contrast, PaletteAndRatio) {
    EXPECT_EQ(xterm_color(3), (Rgb{0xcd, 0xcd, 0x00}));
    EXPECT_EQ(xterm_color(12), (Rgb{0x5c, 0x5c, 0xff}));
    EXPECT_EQ(xterm_color(16), (Rgb{0, 0, 0}));
    EXPECT_EQ(xterm_color(58), (Rgb{95, 95, 0}));
    EXPECT_EQ(xterm_color(231), (Rgb{255, 255, 255}));
    EXPECT_EQ(xterm_color(232), (Rgb{8, 8, 8}));
    EXPECT_EQ(xterm_color(255), (Rgb{238, 238, 238}));
    // The ratios WCAG's own examples give, and those the issue was about.
    EXPECT_NEAR(contrast_ratio({0, 0, 0}, WHITE), 21.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(WHITE, WHITE), 1.0, 1e-9);
    EXPECT_NEAR(contrast_ratio({0x76, 0x76, 0x76}, WHITE), 4.54, 0.01);
    EXPECT_NEAR(contrast_ratio(xterm_color(3), WHITE), 1.70, 0.01);
    EXPECT_NEAR(contrast_ratio(xterm_color(2), WHITE), 2.16, 0.01);
    EXPECT_NEAR(contrast_ratio(WHITE, xterm_color(6)), 1.98, 0.01);
    // Light means a relative luminance above one half.
    EXPECT_TRUE(is_light(WHITE));
    EXPECT_TRUE(is_light({0xbd, 0xbd, 0xbd}));
    EXPECT_FALSE(is_light({0xbb, 0xbb, 0xbb}));
    EXPECT_FALSE(is_light({0x00, 0x00, 0x80}));
}

// The table against white, and every foreground of every table at least
// 4.5:1 against its background.
TEST(Contrast, LightForegrounds) {
    struct Case {
        int ansi;
        const char* many;     // 256 colours
        const char* sixteen;  // sixteen colours
    } cases[] = {
        {0, "30", "30"},        {1, "31", "31"},        {2, "38;5;28", "30"},   {3, "38;5;58", "31"},
        {4, "34", "34"},        {5, "35", "35"},        {6, "38;5;23", "30"},   {7, "39", "39"},
        {8, "38;5;243", "30"},  {9, "38;5;160", "31"},  {10, "38;5;28", "30"},  {11, "38;5;58", "31"},
        {12, "94", "94"},       {13, "38;5;128", "35"}, {14, "38;5;23", "30"},  {15, "1;39", "1;39"},
    };
    const LightForegrounds many = light_foregrounds(WHITE, ColorDepth::Many);
    const LightForegrounds sixteen = light_foregrounds(WHITE, ColorDepth::Sixteen);
    for (const Case& c : cases) {
        EXPECT_EQ(many[static_cast<size_t>(c.ansi)], c.many) << c.ansi;
        EXPECT_EQ(sixteen[static_cast<size_t>(c.ansi)], c.sixteen) << c.ansi;
    }
    // Light backgrounds of every kind: white, light grey, a cream, a pale
    // blue, and one just light enough.
    for (const Rgb bg : {WHITE, Rgb{0xe0, 0xe0, 0xe0}, Rgb{0xfd, 0xf6, 0xe3}, Rgb{0xd0, 0xe8, 0xff},
                         Rgb{0xbd, 0xbd, 0xbd}}) {
        ASSERT_TRUE(is_light(bg));
        for (const ColorDepth depth : {ColorDepth::Many, ColorDepth::Sixteen}) {
            const LightForegrounds table = light_foregrounds(bg, depth);
            for (int n = 0; n < 16; ++n) {
                const std::string& sgr = table[static_cast<size_t>(n)];
                const int number = color_number(sgr);
                SCOPED_TRACE(testing::Message() << "background " << bg.r << "," << bg.g << "," << bg.b
                                                << " colour " << n << ": " << sgr);
                if (n == 7 || n == 15) {
                    EXPECT_EQ(number, -1);
                    continue;
                }
                ASSERT_GE(number, 0);
                if (depth == ColorDepth::Sixteen) {
                    EXPECT_LT(number, 16);
                }
                EXPECT_GE(contrast_ratio(xterm_color(number), bg), MIN_CONTRAST);
            }
        }
    }
}

// A colour that reaches the ratio keeps its own code; on a background where
// red no longer does, red takes a darker red of the cube.
TEST(Contrast, ShadesKeepTheirHue) {
    const LightForegrounds grey = light_foregrounds({0xe0, 0xe0, 0xe0}, ColorDepth::Many);
    EXPECT_EQ(grey[1], "38;5;124");  // #af0000
    EXPECT_EQ(grey[4], "34");
}

}  // namespace
}  // namespace qx::host
