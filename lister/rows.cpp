// The one-column rows of a long listing, made by the run's pool.
//
// Making a row (dates, sizes, attributes, the name made safe and measured)
// is most of what the main thread does once the entries are read and
// sorted, with freeing them. The pool makes the rows of one batch, and
// releases their entries, while the main thread writes the batch before it;
// what a row needs from the file system (the EA size, a link's target) is
// asked by the main thread alone, as the file system is no place for
// several threads at once. The rows and their order are those of the
// one-thread loop. The pool frees the entries, and makes the next batch's
// rows in the storage of the rows written, so that the main thread, which
// writes, spends no time on freeing them.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lister/lister.h"
#include "lister/output.h"
#include "platform/workers.h"

namespace qx {

namespace {

// Listings shorter than this are made by the main thread alone: the pool
// would cost more than the rows.
constexpr int kPooledFrom = 2048;
// Rows a batch.
constexpr int kBatch = 1024;

// One batch of rows: the entries from `from` to `to`, what the file system
// told of them, the lines made, and the job making them.
struct Batch {
    int from = 0, to = 0;
    std::vector<int> easize;
    std::vector<std::optional<std::string>> target;
    std::vector<StyledLine> lines;
    std::vector<char> made;  // whether the entry was there to make a line of
    std::vector<int> desc, desc_color;  // the description after the row (-1: none) and its colour
    Job job;
};

// Asks the file system what the rows from `from` to `to` show of it, and
// starts the pool making them.
void start_batch(Context& c, Workers& pool, Batch& b, int from, int to) {
    const FileOpts& o = *c.settings.foi;
    const bool described = description_file_open(c);
    const bool ea_shown = !described && o.easizedisp && c.traits.ea_column;
    const auto n = static_cast<size_t>(to - from);
    b.from = from;
    b.to = to;
    b.easize.assign(n, 0);
    b.target.assign(n, std::nullopt);
    b.lines.resize(n);  // the lines of the batch before: the pool makes the new ones in their storage
    b.made.assign(n, 0);
    b.desc.assign(n, -1);
    b.desc_color.assign(n, 0);
    const std::string& dir = c.listing.finddir;
    for (size_t i = 0; i < n; ++i) {
        const FileEntry* e = c.listing.show[static_cast<size_t>(from) + i].get();
        if (!e) continue;
        if (described && has_text(c, *e)) {
            b.desc[i] = e->desc_index;
            continue;  // a described row shows no link target
        }
        if (ea_shown) b.easize[i] = c.fs.get_easize(dir, e->name);
        if (e->kind == FileKind::Link || e->kind == FileKind::Orphan) b.target[i] = c.fs.link_target(dir, e->name);
    }
    // The threads read the context and write nothing of it but the entries
    // of their rows, which they release.
    auto next = std::make_shared<std::atomic<size_t>>(0);
    const Context& read = c;
    std::vector<std::unique_ptr<FileEntry>>& show = c.listing.show;
    b.job = pool.start(pool.threads(), [&read, &show, &b, n, next](std::stop_token stop) {
        for (size_t i; !stop.stop_requested() && (i = next->fetch_add(1)) < n;) {
            std::unique_ptr<FileEntry>& e = show[static_cast<size_t>(b.from) + i];
            if (!e) continue;
            one_column_line(b.lines[i], read, *e, b.easize[i], b.target[i] ? &*b.target[i] : nullptr);
            if (b.desc[i] >= 0) b.desc_color[i] = description_color(read, *e);
            b.made[i] = 1;
            e.reset();  // its row is made: the entry is done with
        }
    });
}

}  // namespace

bool print_rows_pooled(Context& c) {
    Workers* pool = c.fs.workers();
    const int count = c.listing.count;
    if (!pool || pool->threads() < 2 || count < kPooledFrom) return false;
    if (static_cast<size_t>(count) > c.listing.show.size()) return false;
    Batch batches[2];
    start_batch(c, *pool, batches[0], 0, std::min(count, kBatch));
    for (int k = 0;; k ^= 1) {
        Batch& b = batches[k];
        b.job.wait();
        if (b.to < count) start_batch(c, *pool, batches[k ^ 1], b.to, std::min(count, b.to + kBatch));
        for (int r = b.from; r < b.to; ++r) {
            const auto i = static_cast<size_t>(r - b.from);
            if (b.made[i]) {
                c.pager.put_line(b.lines[i]);
                if (b.desc[i] >= 0) row_description(c, b.desc[i], b.desc_color[i]);
            }
            // A quit ends the listing; the batch under way is dropped with
            // `batches`, its rows waited for.
            if (end_listing_row(c)) return true;
        }
        if (b.to >= count) return true;
    }
}

}  // namespace qx
