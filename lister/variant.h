// What tells the two listers apart.
//
// qx_os2 and qx run the same routines. Where the DOS program behaves
// differently, the routine reads one trait of its run's variant; the traits
// are chosen once, when the run's context is made, so no routine is copied
// and no routine asks which program it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qx {

enum class Variant;

struct VariantTraits {
    const char* program;         // the program's own name in messages on standard error
    const char* title;           // program name in the header, tree and help banners and --version
    bool fs_query;               // the target's file system is asked for; else every drive is FAT
    bool os2_switches;           // /Q /R /Y // and the dump switch are known and the help shows its OS/2 table; /-R toggles as /R does
    bool ten_columns_six;        // "/10" asks for six columns
    bool tree_drive_second_arg;  // /DT finds its drive in the second argument too
    bool ea_column;              // the one-column layout may show extended-attribute sizes
    bool descriptions;           // a directory's FILES.BBS or DESCRIPT.ION is looked for
    bool name_fields;            // names shown and sorted as 9+3 padded fields, case counting
    bool dos_cells;              // two-column cells 36 wide; five-column cells end in their blanks
    bool kind_color_final;       // a directory's or hidden entry's own colour is never replaced by a mask colour
    bool volume_fsname;          // the volume line names the file system
    bool dos_label;              // a label's name part is padded to 8 before its extension, its full stops removed
    bool total_ffff_rule;        // no total figure when the total allocation-unit count reads 0xFFFF
    bool crlf_line_ends;         // screen lines end with CR LF (listing rows and messages clear the rest of the row first)
    bool blank_erase;            // a one-line pause prompt is erased by blanks written over it from "\r", not by clearing its row
    bool bare_name_mask;         // a target name without an extension is a mask of every extension, even where a file has that name
    bool walked_tree;            // the tree is drawn unsorted, in directory order, with its own closing lines
    bool closing_steps;          // the end of a run sets the start attribute and writes " \b"
    unsigned ini_keys;           // the KeyScope bit of the QX.INI keys this program reads
    int other_masks;             // the file-mask family UseMask may choose instead of the program's own
    size_t color_mask_len;       // longest file mask of a QX.INI colour pair (longer ones are skipped)
    size_t switch_mask_len;      // longest mask of a user switch (longer ones are cut)
    const char* out_of_memory;   // the message when memory runs out
    const char* startup_out_of_memory;  // the message when memory runs out before the run has its context
    bool startup_message_plain;  // that message goes to standard output as it is; else to the screen in bright red
};

// The traits of a variant.
const VariantTraits& traits_of(Variant v);

// The 12-character name form of the DOS program: the name padded to 8
// characters, a full stop when it has an extension (else a blank), and the
// extension padded to 3. "." and ".." are ".        " and "..       " with
// three blanks. Longer parts are cut.
std::string name_fields(std::string_view name);

// The label as the DOS program shows it, from the name its volume-label
// search found: when the name has an extension, its name part is padded to 8
// characters; then every full stop is removed.
std::string dos_label(std::string_view found);

// The text of a PC critical-error code in the access-error message.
const char* drive_error_text(int code);

}  // namespace qx
