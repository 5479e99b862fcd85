// The drawing process of the hidden-surface benchmark's whole-process runs: reads a plot
// structure as DAG text (as it comes from the kernel) from a file, draws it and writes the SVG.
//
//     hidden3d_draw <structure file> <svg file>
//
// A program of its own, linking the plot library and what it needs only: started as the
// benchmark program itself, the process also loaded and started the benchmark library (a run
// that stops at once took 70 ms through the shell against 60 ms for a program that links only
// the plot library, medians of 31 interleaved runs at load average 20; a 50 x 50 run takes 150).
// Exit status: 0 drawn, 2 wrong arguments, 3 not a DAG text, 4 the plot failed.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <malloc.h>
#include <unistd.h>

#include "bench/plot/hidden3d_svg.h"
#include "platform/os/pages.h"
#include "tovu/encode.h"

namespace {

// Sets the C library's heap up for a process that is about to fill tens of MB of it (the
// drawing areas, the DAG of the structure) and then exits: the heap is grown once by about 96 MB
// (a 32 MB request and the 64 MB the C library then adds to every growth) and that stretch is
// offered for transparent huge pages, so that filling it takes one page fault per 2 MB instead
// of one per 4 KB (on this virtual machine a fault costs several microseconds; the 4 KB faults
// were about a fifth of a 100 x 100 drawing process).  Memory the process never touches costs
// nothing; the advice is only a hint where the kernel does not take it.
void heapForHugePages() {
    constexpr std::size_t kStretch = std::size_t{64} << 20;
    mallopt(M_TOP_PAD, static_cast<int>(kStretch));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kStretch));
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kStretch));   // large blocks from the heap too
    // A request the top of the heap cannot hold grows it by the stretch; freed, it goes back.  It
    // is large, since the C library writes the new top's header just past it: a huge page whose
    // range already holds a touched 4 KB page is never made.
    void* probe = std::malloc(kStretch / 2);
    if (!probe) return;
    const auto from = reinterpret_cast<std::uintptr_t>(probe);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (end > from) os_advise_huge_pages(probe, end - from);
    std::free(probe);
    // The stretch below its first huge-page boundary is held (never touched), so that what the
    // process allocates next starts on that boundary, not in 4 KB pages before it.
    const std::uintptr_t boundary = (from + OS_HUGE_PAGE_BYTES - 1) & ~(OS_HUGE_PAGE_BYTES - 1);
    if (boundary - from > 64) {
        [[maybe_unused]] static void* held = std::malloc(boundary - from - 32);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    heapForHugePages();
    std::ifstream in(argv[1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    hidden3d_setup();
    Dag structure = dag_from_text(text);
    if (structure == nullptr) return 3;
    // No clean-up of the areas at exit: the process ends here.
    std::_Exit(hidden3d_render_svg(structure, argv[2]).empty() ? 0 : 4);
}
