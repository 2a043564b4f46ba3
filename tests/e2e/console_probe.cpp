// A small program that drives the host console the way the lister does, for
// the terminal tests: coloured cells, drawing characters, escaped host text,
// a prompt that is erased after a key, and the key's code.
//
//   qx_console_probe [--lines N] [--flood N] [--no-key]
//
// --lines N writes N numbered lines first; --flood N writes N lines of 100
// characters first (to fill a pipe); --no-key leaves the prompt out.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/host.h"
#include "platform/text.h"

int main(int argc, char** argv) {
    int lines = 0, flood = 0;
    bool key = true;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--lines") && i + 1 < argc) lines = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--flood") && i + 1 < argc) flood = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--no-key")) key = false;
    }
    auto sys = qx::host::make_system();
    auto con = qx::host::make_console(*sys);
    try {
        con->screen_init();
        int width, height, x, y, shape_start, shape_end;
        con->screen_size(width, height);
        con->get_cursor_shape(shape_start, shape_end);
        con->hide_cursor();
        con->get_xy(x, y);
        con->scr_write("start=" + std::to_string(x) + "," + std::to_string(y) + " size=" + std::to_string(width) +
                       "x" + std::to_string(height) + "\n");
        std::string filler(100, 'f');
        filler.back() = '\n';
        for (int i = 0; i < flood; ++i) con->scr_write(filler);
        for (int i = 1; i <= lines; ++i) con->scr_write("line " + std::to_string(i) + "\n");

        // Sixteen foregrounds on black, one cell each: "0123456789ABCDEF".
        for (int a = 0; a < 16; ++a) {
            con->set_attr(a);
            con->scr_write(std::string(1, "0123456789ABCDEF"[a]));
        }
        con->set_attr(7);
        con->scr_write("\n");
        // Eight backgrounds under white: "abcdefgh", then a blinking bright yellow "B".
        for (int b = 0; b < 8; ++b) {
            con->set_attr(0x07 | (b << 4));
            con->scr_write(std::string(1, static_cast<char>('a' + b)));
        }
        con->set_attr(0x8E);
        con->scr_write("B");
        con->set_attr(7);
        con->scr_write("\n");
        // The program's own drawing characters and the 0xFA dot.
        const qx::Charset cs = con->charset();
        con->scr_write(qx::glyph(0xBA, cs) + qx::glyph(0xC4, cs) + qx::glyph(0xFA, cs) + "\n");
        // Host text with control characters in it.
        con->scr_write(qx::escape_text("host\x1b[31mname\x07!", cs) + "\n");

        if (key) {
            con->set_attr(0x1E);
            con->scr_write("Press a key . . .");
            int px, py;
            con->get_xy(px, py);
            int k = con->read_key();
            con->goto_xy(0, py);
            con->clear_eol();
            con->set_attr(7);
            con->scr_write("key=" + std::to_string(k));
        }
        con->set_cursor_shape(shape_start, shape_end);
        con->restore();
    } catch (const qx::OutputClosed&) {
        return 0;
    }
    return 0;
}
