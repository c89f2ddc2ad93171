/*
 * Turns a finder's result into text: a line for each function, in the order the finder holds them,
 * then one line of totals. Entries, ends and block bounds are printed through the symbols'
 * name_of, not as raw numbers.
 */
#include "support/machine/finder_listing.h"

#include <sstream>

namespace kvtest {

std::string finder_listing(const kelvarune::FunctionFinder& finder, const GuestSymbols& symbols) {
    std::ostringstream out;
    for (const kelvarune::Function& fn : finder.functions) {
        out << (fn.mode == kelvarune::CpuMode::Thumb ? "T " : "A ") << symbols.name_of(fn.entry)
            << " end=" << symbols.name_of(fn.end) << " blocks=[";
        for (size_t i = 0; i < fn.blocks.size(); ++i) {
            out << (i ? " " : "") << symbols.name_of(fn.blocks[i].start) << ".."
                << symbols.name_of(fn.blocks[i].end);
        }
        // Resume points appear only as a count, so one that merely moves leaves the listing
        // unchanged.
        out << "] resume=" << fn.resume_points.size() << "\n";
    }
    const auto& s = finder.stats;
    out << "functions=" << s.functions_found << " arm=" << s.arm_functions << " thumb=" << s.thumb_functions
        << " jump_tables=" << s.jump_tables_accepted << " table_entries=" << s.jump_table_entries
        << " indirect=" << s.indirect_transfers << " collisions=" << finder.collisions.size() << "\n";
    return out.str();
}

}  // namespace kvtest
