// The drawing process of the hidden-surface benchmark's whole-process runs: reads a plot
// structure as DAG text (as it comes from the kernel) from a file, draws it and writes the SVG.
//
//     hidden3d_draw <structure file> <svg file>
//
// A program of its own, linking the plot library and what it needs only: started as the
// benchmark program itself, the process also loaded and started the benchmark library (a run
// that stops at once took 70 ms through the shell against 60 ms for a program that links only
// the plot library, medians of 31 interleaved runs at load average 20; a 50 x 50 run takes 150).
// It is linked statically (bench/plot/CMakeLists.txt says why).
// Exit status: 0 drawn, 2 wrong arguments, 3 a file that cannot be read or is not a DAG text,
// 4 the plot failed.
//
// The process sets nothing up of its own beyond what the plot engine does (it once grew its C
// library heap for huge pages first, which a user's plot never had): what it measures is what
// a plot in the program costs.

#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/plot/hidden3d_svg.h"
#include "tovu/encode.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    // The whole file in one read into a string of its size, as a reply from the kernel arrives
    // in one buffer (grown a character at a time, the string was copied into ever larger fresh
    // blocks: a tenth of the page faults of a 100 x 100 run).
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    if (!in) return 3;
    std::string text(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return 3;
    hidden3d_setup();
    Dag structure = dag_from_text(text);
    if (structure == nullptr) return 3;
    // No clean-up of the areas at exit: the process ends here.
    std::_Exit(hidden3d_render_svg(structure, argv[2]).empty() ? 0 : 4);
}
