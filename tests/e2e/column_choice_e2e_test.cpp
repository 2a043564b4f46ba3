// The automatic column choice by the names, in real terminals of 80x25,
// 120x40 and 200x50 on a long-name volume (the scratch directory): names
// that would read alike when cut are shown whole; a column switch and the
// DOS program keep their usual cells; short names, and one long name among
// many short ones, keep the count the number of entries gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

struct Size {
    int cols, rows;
};
const Size SIZES[] = {{80, 25}, {120, 40}, {200, 50}};

// The lines the program wrote, without its escape sequences.
std::vector<std::string> written_lines(const std::string& out) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < out.size(); ++i) {
        const char ch = out[i];
        if (ch == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
            i += 2;
            while (i < out.size() && !(out[i] >= '@' && out[i] <= '~')) ++i;
        } else if (ch == '\x1b' && i + 1 < out.size() && out[i + 1] == ']') {
            while (i < out.size() && out[i] != '\a' && !(out[i] == '\\' && out[i - 1] == '\x1b')) ++i;
        } else if (ch == '\n') {
            lines.emplace_back();
        } else if (ch != '\r') {
            lines.back() += ch;
        }
    }
    return lines;
}

// One run to its end, without pauses.
struct Listed {
    Listed(Size size, const ScratchDir& dir, std::vector<std::string> args, const std::string& program = "qx_os2")
        : t(size.cols, size.rows) {
        args.push_back("/-P");
        t.start(on_drive_t(program, args, dir.path()));
        EXPECT_TRUE(t.wait_exit()) << t.dump();
        lines = written_lines(t.output());
    }
    // The column count: the vertical lines the top rule meets, and one.
    int columns() const {
        for (const std::string& l : lines) {
            if (l.rfind(test::H, 0) != 0) continue;
            int marks = 0;
            for (size_t at = l.find(test::DOWN); at != std::string::npos; at = l.find(test::DOWN, at + 1)) ++marks;
            return marks + 1;
        }
        return 0;
    }
    bool wrote(const std::string& text) const {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    Terminal t;
    std::vector<std::string> lines;
};

std::vector<std::string> alike_names() {
    std::vector<std::string> out;
    for (int i = 10; i < 50; ++i) out.push_back("Screenshot from 2026-05-01 10-15-" + std::to_string(i) + ".png");
    return out;
}

void short_files(ScratchDir& dir, int n) {
    for (int i = 0; i < n; ++i) stamp(dir.file("f" + std::to_string(1000 + i) + ".txt", "x"));
}

TEST(ColumnChoiceE2E, NamesThatReadAlikeAreShownWhole) {
    ScratchDir alike;
    const std::vector<std::string> names = alike_names();
    for (const std::string& n : names) stamp(alike.file(n, "x"));
    ScratchDir plain;
    short_files(plain, 40);
    for (Size size : SIZES) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        const int by_count = Listed(size, plain, {}).columns();
        Listed run(size, alike, {});
        EXPECT_EQ(run.columns(), 1) << run.t.dump();
        for (const std::string& n : names) EXPECT_TRUE(run.wrote(n)) << n << "\n" << run.t.dump();
        EXPECT_FALSE(run.wrote("^")) << run.t.dump();

        // /3 keeps its own cells: the field grown on a wide screen, the
        // names cut to it.
        Listed three(size, alike, {"/3"});
        EXPECT_EQ(three.columns(), 3) << three.t.dump();
        const int field = 12 + (size.cols > 80 ? (size.cols - 80) / 3 : 0);
        for (const std::string& n : names) {
            const std::string shown = static_cast<int>(n.size()) <= field ? n : n.substr(0, static_cast<size_t>(field - 1)) + "^";
            EXPECT_TRUE(three.wrote(shown)) << shown << "\n" << three.t.dump();
        }

        // The DOS program's 8.3 names: the count of the entries.
        Listed dos(size, alike, {}, "qx");
        EXPECT_EQ(dos.columns(), by_count) << dos.t.dump();
    }
}

TEST(ColumnChoiceE2E, ShortNamesAndOneLongNameKeepTheDesignedCount) {
    ScratchDir plain;
    short_files(plain, 201);
    ScratchDir one_long;
    short_files(one_long, 200);
    stamp(one_long.file(std::string(56, 'L') + ".txt", "x"));
    ScratchDir forty;
    short_files(forty, 40);
    const int forty_expected[] = {3, 2, 1};
    for (size_t s = 0; s < std::size(SIZES); ++s) {
        const Size size = SIZES[s];
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        const int by_count = Listed(size, plain, {}).columns();
        EXPECT_EQ(Listed(size, one_long, {}).columns(), by_count);
        if (size.cols == 200) {
            EXPECT_GT(by_count, 1);  // 201 entries fill several columns there
        }
        EXPECT_EQ(Listed(size, forty, {}).columns(), forty_expected[s]);
    }
}

}  // namespace
}  // namespace qx::e2e
