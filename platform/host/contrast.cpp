// Readable foregrounds on a light terminal background: the contrast ratio
// and the choice of the shade that keeps it (see contrast.h).
#include "platform/host/contrast.h"

#include <algorithm>
#include <cmath>

#include "platform/host/terminal_codes.h"

namespace qx::host {

namespace {

// xterm's default sixteen colours, by ANSI index.
constexpr Rgb XTERM_16[16] = {
    {0x00, 0x00, 0x00}, {0xcd, 0x00, 0x00}, {0x00, 0xcd, 0x00}, {0xcd, 0xcd, 0x00},
    {0x00, 0x00, 0xee}, {0xcd, 0x00, 0xcd}, {0x00, 0xcd, 0xcd}, {0xe5, 0xe5, 0xe5},
    {0x7f, 0x7f, 0x7f}, {0xff, 0x00, 0x00}, {0x00, 0xff, 0x00}, {0xff, 0xff, 0x00},
    {0x5c, 0x5c, 0xff}, {0xff, 0x00, 0xff}, {0x00, 0xff, 0xff}, {0xff, 0xff, 0xff},
};

// The component levels of xterm's colour cube.
constexpr int CUBE_LEVELS[6] = {0, 95, 135, 175, 215, 255};

// How far a shade's hue may lie from its colour's, in degrees.
constexpr double HUE_TOLERANCE = 15.0;

// A component 0-255 in linear light.
double linear(int component) {
    const double v = component / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// CIELAB coordinates of a colour (D65 white).
struct Lab {
    double l, a, b;
};


// ... of a colour whose components are already linear.
Lab lab_of(double r, double g, double b) {
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    const double fx = f(x), fy = f(y), fz = f(z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double distance(const Lab& p, const Lab& q) {
    return std::hypot(p.l - q.l, p.a - q.a, p.b - q.b);
}

// The HSV hue of a colour in degrees, or -1 for a grey.
double hue_of(Rgb c) {
    const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    if (hi == lo) return -1;
    const double d = hi - lo;
    double h = hi == c.r ? (c.g - c.b) / d : hi == c.g ? 2.0 + (c.b - c.r) / d : 4.0 + (c.r - c.g) / d;
    h *= 60.0;
    return h < 0 ? h + 360.0 : h;
}

// Whether `shade` is a shade of the hue `hue` (-1: a grey).
bool same_hue(double hue, Rgb shade) {
    const double h = hue_of(shade);
    if (hue < 0 || h < 0) return hue < 0 && h < 0;
    const double d = std::fabs(h - hue);
    return std::min(d, 360.0 - d) <= HUE_TOLERANCE;
}

// The SGR parameters of a colour of 256.
std::string indexed(int index) {
    std::string s = "38;5;";
    append_number(s, index);
    return s;
}

}  // namespace

Rgb xterm_color(int index) {
    if (index < 16) return XTERM_16[index < 0 ? 0 : index];
    if (index < 232) {
        const int n = index - 16;
        return {CUBE_LEVELS[n / 36], CUBE_LEVELS[n / 6 % 6], CUBE_LEVELS[n % 6]};
    }
    const int level = 8 + 10 * (std::min(index, 255) - 232);
    return {level, level, level};
}

double relative_luminance(Rgb c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast_ratio(Rgb a, Rgb b) {
    const double la = relative_luminance(a), lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool is_light(Rgb background) {
    return relative_luminance(background) > 0.5;
}

LightForegrounds light_foregrounds(Rgb background, ColorDepth depth) {
    LightForegrounds out;
    const double bg = relative_luminance(background);
    // The colours that may stand in: the sixteen, or the cube and the ramp.
    // Their few component levels are made linear once, and a colour's CIELAB
    // coordinates are worked out only when it is compared, so the table
    // costs a few microseconds.
    const int first = depth == ColorDepth::Many ? 16 : 0;
    const int last = depth == ColorDepth::Many ? 256 : 16;
    std::array<double, 256> lin;
    lin.fill(-1);
    auto linear_of = [&](int v) {
        double& l = lin[static_cast<size_t>(v)];
        if (l < 0) l = linear(v);
        return l;
    };
    struct Candidate {
        Rgb rgb;
        bool readable;
        bool have_lab;
        Lab lab;
    };
    std::array<Candidate, 256> cand;
    for (int i = first; i < last; ++i) {
        const Rgb c = xterm_color(i);
        const double l = 0.2126 * linear_of(c.r) + 0.7152 * linear_of(c.g) + 0.0722 * linear_of(c.b);
        cand[static_cast<size_t>(i)] = {c, (std::max(l, bg) + 0.05) / (std::min(l, bg) + 0.05) >= MIN_CONTRAST, false, {}};
    }
    auto lab_at = [&](Candidate& c) -> const Lab& {
        if (!c.have_lab) c.lab = lab_of(linear_of(c.rgb.r), linear_of(c.rgb.g), linear_of(c.rgb.b)), c.have_lab = true;
        return c.lab;
    };
    for (int n = 0; n < 16; ++n) {
        std::string& sgr = out[static_cast<size_t>(n)];
        if (n == 7 || n == 15) {
            sgr = n == 7 ? "39" : "1;39";
            continue;
        }
        const Rgb own = XTERM_16[n];
        const double l = 0.2126 * linear_of(own.r) + 0.7152 * linear_of(own.g) + 0.0722 * linear_of(own.b);
        if ((std::max(l, bg) + 0.05) / (std::min(l, bg) + 0.05) >= MIN_CONTRAST) {
            append_number(sgr, (n < 8 ? 30 : 90) + n % 8);
            continue;
        }
        const Lab target = lab_of(linear_of(own.r), linear_of(own.g), linear_of(own.b));
        const double hue = hue_of(own);
        // The nearest readable shade of the hue; failing that (a sixteen-colour
        // terminal, or a background too dark for every shade of the hue) the
        // nearest readable colour.
        int best = -1;
        double best_d = 0;
        if (depth == ColorDepth::Many) {
            for (int i = first; i < last; ++i) {
                Candidate& c = cand[static_cast<size_t>(i)];
                if (!c.readable || !same_hue(hue, c.rgb)) continue;
                const double d = distance(target, lab_at(c));
                if (best < 0 || d < best_d) best = i, best_d = d;
            }
        }
        const bool any_hue = best < 0;
        for (int i = first; any_hue && i < last; ++i) {
            Candidate& c = cand[static_cast<size_t>(i)];
            if (!c.readable) continue;
            const double d = distance(target, lab_at(c));
            if (best < 0 || d < best_d) best = i, best_d = d;
        }
        if (best < 0) {
            // Nothing reaches the ratio (a background too dark to be called
            // light): the terminal's own foreground.
            sgr = "39";
        } else if (best >= 16) {
            sgr = indexed(best);
        } else {
            append_number(sgr, (best < 8 ? 30 : 90) + best % 8);
        }
    }
    return out;
}

}  // namespace qx::host
