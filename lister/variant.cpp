// The traits of the two listers, and the small name and label forms that
// only the DOS program uses.
#include "lister/variant.h"

#include <algorithm>

#include "config/config.h"
#include "lister/context.h"

namespace qx {

namespace {

// Traits of qx_os2: the file system is asked for, the tree is sorted, and colour and switch masks
// may run to 255 and 259 characters.
constexpr VariantTraits OS2_TRAITS = {
    .program = "qx_os2",
    .title = "Quorvex/2",
    .fs_query = true,
    .os2_switches = true,
    .ten_columns_six = false,
    .tree_drive_second_arg = true,
    .ea_column = true,
    .descriptions = true,
    .name_fields = false,
    .dos_cells = false,
    .kind_color_final = false,
    .volume_fsname = true,
    .dos_label = false,
    .total_ffff_rule = false,
    .crlf_line_ends = false,
    .blank_erase = false,
    .bare_name_mask = false,
    .walked_tree = false,
    .closing_steps = false,
    .ini_keys = IN_OS2,
    .other_masks = MASK_FAMILY_DOS,
    .color_mask_len = 255,
    .switch_mask_len = 259,
    .out_of_memory = "\nNot Enough Memory\n",
    .startup_out_of_memory = "\nNot Enough Memory\n",
    .startup_message_plain = false,
};

// Traits of the DOS program: names in 8.3 fields, the tree drawn in directory order, CR LF line
// ends, and masks limited to 12 and 14 characters.
constexpr VariantTraits DOS_TRAITS = {
    .program = "qx",
    .title = "Quorvex",
    .fs_query = false,
    .os2_switches = false,
    .ten_columns_six = true,
    .tree_drive_second_arg = false,
    .ea_column = false,
    .descriptions = false,
    .name_fields = true,
    .dos_cells = true,
    .kind_color_final = true,
    .volume_fsname = false,
    .dos_label = true,
    .total_ffff_rule = true,
    .crlf_line_ends = true,
    .blank_erase = true,
    .bare_name_mask = true,
    .walked_tree = true,
    .closing_steps = true,
    .ini_keys = IN_DOS,
    .other_masks = MASK_FAMILY_OS2,
    .color_mask_len = 12,
    .switch_mask_len = 14,
    .out_of_memory = "\r\nOut of memory",
    .startup_out_of_memory = "Out of memory\n",
    .startup_message_plain = true,
};

}  // namespace

// Any variant other than Dos gets the qx_os2 traits.
const VariantTraits& traits_of(Variant v) { return v == Variant::Dos ? DOS_TRAITS : OS2_TRAITS; }

// Starts from 12 blanks and writes the fields over them, so short parts stay padded: "readme.txt"
// gives "readme  .txt", with the base in 0-5, blanks in 6-7, '.' at 8 and "txt" in 9-11.
std::string name_fields(std::string_view name) {
    std::string out(12, ' ');
    // The two special names are copied from position 0, not split at their full stops.
    if (name == "." || name == "..") {
        out.replace(0, name.size(), name);
        return out;
    }
    // Only the first full stop splits: "archive.tar.gz" has base "archive" and extension "tar.gz",
    // which is cut to "tar".
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    out.replace(0, std::min<size_t>(base.size(), 8), base.substr(0, 8));
    // Without a full stop, position 8 stays a blank and the extension is empty.
    if (dot != std::string_view::npos) out[8] = '.';
    out.replace(9, std::min<size_t>(ext.size(), 3), ext.substr(0, 3));
    return out;
}

std::string dos_label(std::string_view found) {
    std::string label(found);
    size_t dot = label.find('.');
    // Pads only when the full stop lies before position 8: "DATA.X" has its stop at 4 and gets 4
    // blanks, giving "DATA    .X", then "DATA    X" once the stop is dropped. A stop at 8 or later
    // adds nothing.
    if (dot != std::string::npos && dot < 8) label.insert(dot, 8 - dot, ' ');
    std::string out;
    for (char ch : label)
        if (ch != '.') out.push_back(ch);
    return out;
}

const char* drive_error_text(int code) {
    // Any code not listed gets the generic unknown text.
    switch (code) {
    case 2: return "Not Ready";
    case 4: return "Bad CRC";
    case 8: return "Sector Not Found";
    case 12: return "General Failure";
    default: return "(Unknown/Unrecoverable)";
    }
}

}  // namespace qx
