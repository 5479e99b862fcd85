// The drawing process of the hidden-surface benchmark's whole-process runs: reads a plot
// structure as DAG text (as it comes from the kernel) from a file, draws it and writes the SVG.
//
//     hidden3d_draw <structure file> <svg file>
//
// A program of its own, linking the plot library and what it needs only: started as the
// benchmark program itself, the process also loaded and started the benchmark library (a run
// that stops at once took 70 ms through the shell against 60 ms for a program that links only
// the plot library, medians of 31 interleaved runs at load average 20; a 50 x 50 run takes 150).
// It loads the C library alone (bench/plot/CMakeLists.txt says how and why).
// Exit status: 0 drawn, 2 wrong arguments, 3 a file that cannot be read or is not a DAG text,
// 4 the plot failed.
//
// The process sets nothing up of its own beyond what the plot engine and the worksheet program's
// start do (it once grew its C library heap by 96 MB for huge pages first, which a user's plot
// never had): what it measures is what a plot in the program costs.

#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/plot/hidden3d_svg.h"
#include "platform/os/pages.h"
#include "tovu/encode.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    // The heap as the worksheet program sets it up at its start (gui::runProgram), where a plot
    // is drawn: the same reserve offered for huge pages.  Without it the drawing's fresh heap
    // pages came in 4 KB at a time, which on a virtual machine costs 13 to 22 us a page against
    // under half a millisecond for a whole huge page: CPU time -2.2 to -4.4 ms at 100 x 100 (lower
    // in 98 of 123 paired runs), -0.6 to -3.3 ms at 50 x 50 (106 of 163); with the reserve
    // starting on a huge-page boundary (before, the heap's pages below its first boundary came
    // 4 KB at a time, 46 to 295 faults at 50 x 50 by where the heap started), a further -0.7 to
    // -1.5 ms at 100 x 100 (55 of 82) and -2.0 to -2.1 ms at 50 x 50 (104 of 122).
    os_heap_offer_huge_pages(std::size_t(24) << 20);
    // The whole file at once, as a reply from the kernel arrives in one buffer: mapped and
    // brought in by one call, so the reader works on the file's cached pages.  Read into a
    // string, it cost a fresh page (a fault, zeroed) for every 4 KB of text and a copy: 48 page
    // faults of 213 at 100 x 100.  (Grown a character at a time, the string was once copied into
    // ever larger fresh blocks: a tenth of the page faults of a 100 x 100 run.)
    int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 3;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 3;
    std::string_view text;
    if (st.st_size > 0) {
        const auto size = static_cast<std::size_t>(st.st_size);
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (map == MAP_FAILED) return 3;
        text = {static_cast<const char*>(map), size};
    }
    ::close(fd);
    hidden3d_setup();
    Dag structure = dag_from_text(text);
    if (structure == nullptr) return 3;
    // No clean-up of the areas or the mapping at exit: the process ends here.
    std::_Exit(hidden3d_render_svg(structure, argv[2]).empty() ? 0 : 4);
}
