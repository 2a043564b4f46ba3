// Readable foregrounds on a light terminal background.
//
// The PC's colours were chosen for a black screen: bright yellow, bright
// cyan and bright green stand out there and all but vanish on white. On a
// light background the console writes each foreground that stands on the
// terminal's own background in a form that keeps a contrast ratio of at
// least 4.5:1 against it (the WCAG 2 ratio of relative luminances), taking
// the sixteen colours as xterm's default palette shows them:
//   - white and bright white become the terminal's own foreground (SGR 39;
//     bright white in bold);
//   - a colour that already reaches the ratio keeps its own code;
//   - any other colour, on a terminal of 256 colours, is the colour of the
//     6x6x6 cube or the grey ramp nearest to it (CIELAB distance) among the
//     shades of its hue (HSV hue within 15 degrees; greys for the greys)
//     that reach the ratio, or, when no shade of its hue does, the nearest
//     of all 256 that reaches it;
//   - on a terminal of sixteen colours, the one of the sixteen nearest to it
//     (CIELAB distance) among those that reach the ratio.
// Against white that gives, in 256 colours: bright black 243 (#767676),
// green and bright green 28 (#008700), yellow and bright yellow 58
// (#5f5f00), cyan and bright cyan 23 (#005f5f), bright red 160 (#d70000),
// bright magenta 128 (#af00d7); in sixteen: bright black, green, bright
// green, cyan and bright cyan black (30), yellow, bright yellow and bright
// red red (31), bright magenta magenta (35). Black, red,
// blue, magenta and bright blue reach the ratio as they are.
//
// The table is made once a run, when the background is known, so writing a
// colour is a look-up.
#pragma once

#include <array>
#include <string>

namespace qx::host {

// A colour of the screen, 0-255 a component.
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const Rgb&) const = default;
};

// The colour xterm shows by default for colour number 0-255: its sixteen
// colours, the 6x6x6 cube (16-231) and the grey ramp (232-255).
Rgb xterm_color(int index);

// The relative luminance of a colour (WCAG 2: linear sRGB components
// weighted 0.2126, 0.7152, 0.0722), 0 for black to 1 for white.
double relative_luminance(Rgb c);

// The contrast ratio of two colours (WCAG 2): (L1 + 0.05) / (L2 + 0.05),
// the lighter one's luminance above, from 1 to 21.
double contrast_ratio(Rgb a, Rgb b);

// Whether a background is light: its relative luminance is above one half
// (the mid grey #bcbcbc and lighter).
bool is_light(Rgb background);

// How many colours the terminal shows.
enum class ColorDepth { Sixteen, Many };

// The SGR parameters of each ANSI foreground 0-15 ("33", "38;5;58",
// "1;39") where it stands on the terminal's own light background.
using LightForegrounds = std::array<std::string, 16>;

// The foregrounds that keep the ratio against `background`, as above.
LightForegrounds light_foregrounds(Rgb background, ColorDepth depth);

// The contrast every foreground keeps on a light background.
inline constexpr double MIN_CONTRAST = 4.5;

}  // namespace qx::host
