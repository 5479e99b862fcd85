// Picture streams: writing and reading a 4000 x 3000 24-bit BMP (36 MB) and a picture stream of
// 100,000 actions, in MB/s; netpbm's bmptopnm decodes the same BMP in the same run, and the
// ratio of the two read speeds is printed at the end.  Times are wall-clock times, so that the
// outside program (run through the shell, its time not in this process) compares fairly.
// KELVO_BENCH_BMP_ROWS replaces the BMP's 3000 rows and KELVO_BENCH_ACTIONS the 100,000 actions
// (bench/support/bench_env.h).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "bench/support/bench_env.h"
#include "document/elements/object/PictureStreams.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Picture.h"

namespace {

// Times our BMP and picture stream code in memory and sets the BMP reader against an outside
// decoder. The test bitmap, the test picture and their encoded bytes are each built once on first
// use and then shared, so both BMP readers decode identical data. The two read benchmarks leave
// their last duration in file-level variables. main prints the ratio from these after all
// benchmarks have run.
constexpr int WIDTH = 4000;
// Both sizes are read from the environment during static initialisation, before main. The
// benchmark names keep their default figures whatever is set here.
const int HEIGHT = static_cast<int>(bench_env::number("KELVO_BENCH_BMP_ROWS", 3000));
const int ACTIONS = static_cast<int>(bench_env::number("KELVO_BENCH_ACTIONS", 100000));

const Bitmap& bigBitmap() {
    static const Bitmap bitmap = [] {
        // The application object is set up before any bitmap is made, whichever benchmark gets
        // here first.
        gui::ensureApplication();
        DeviceIndependentImage dib;
        dib.width = WIDTH;
        dib.height = HEIGHT;
        dib.bitCount = 24;
        // A 24-bit row of 4000 pixels takes 12,000 bytes, already a multiple of four, so 3000 rows
        // take 36,000,000.
        dib.rows.resize(DeviceIndependentImage::rowBytes(WIDTH, 24) * HEIGHT);
        std::mt19937 random(42);
        // Each byte keeps the low 8 bits of one draw; the fixed seed repeats the same image in
        // every run.
        for (auto& b : dib.rows) b = static_cast<std::uint8_t>(random());
        Bitmap b;
        gui::bitmapFromDib(dib, b);
        return b;
    }();
    return bitmap;
}

// The bytes come from our own writer, so the read benchmarks depend on write_bitmap_bmp producing
// a valid file.
const std::string& bmpBytes() {
    static const std::string bytes = [] {
        std::ostringstream out;
        write_bitmap_bmp(out, bigBitmap());
        return out.str();
    }();
    return bytes;
}

// A seeded mix of lines, rectangles, polygons, texts, pens and brushes.
const Picture& bigPicture() {
    static const Picture picture = [] {
        gui::ensureApplication();
        Picture p;
        p.setPrefSize(Size(1000, 1000));
        std::mt19937 random(7);
        // Coordinates run from 0 to 999, within the preferred size of 1000 x 1000.
        auto coordinate = [&] { return static_cast<long long>(random() % 1000); };
        // Each turn adds exactly one action whichever case is drawn, which the read benchmark
        // relies on when it compares the count with ACTIONS.
        for (int i = 0; i < ACTIONS; ++i) {
            PictureAction a;
            switch (random() % 6) {
            case 0: a = PictureAction(PA_LINE); a.point = Point(coordinate(), coordinate()); a.point2 = Point(coordinate(), coordinate()); break;
            case 1: a = PictureAction(PA_RECT); a.rect = Rectangle(coordinate(), coordinate(), coordinate(), coordinate()); break;
            case 2: {
                a = PictureAction(PA_POLYGON);
                Polygon poly;
                for (int k = 0; k < 6; ++k) poly.push_back(Point(coordinate(), coordinate()));
                a.polygons.push_back(poly);
                break;
            }
            // textCount must match the text: "sample text" has 11 characters.
            case 3: a = PictureAction(PA_TEXT); a.point = Point(coordinate(), coordinate()); a.text = "sample text"; a.textCount = 11; break;
            case 4: a = PictureAction(PA_PEN); a.pen = Pen(Color::fromRGB8(random() % 256, 0, 0), 1); break;
            // Takes the remaining value, 5.
            default: a = PictureAction(PA_FILLBRUSH); a.brush = Brush(Color::fromRGB8(0, random() % 256, 0)); break;
            }
            p.addAction(a);
        }
        return p;
    }();
    return picture;
}

const std::string& pictureBytes() {
    static const std::string bytes = [] {
        std::ostringstream out;
        write_picture(out, bigPicture());
        return out.str();
    }();
    return bytes;
}

// Seconds of the latest iteration, overwritten rather than summed. Zero means that the benchmark
// has not run.
double ourReadSeconds = 0, theirReadSeconds = 0;

void BM_bmp_write_4000x3000(benchmark::State& state) {
    for (auto _ : state) {
        std::ostringstream out;
        write_bitmap_bmp(out, bigBitmap());
        benchmark::DoNotOptimize(out.tellp());
        // Adds this pass to the running total, from which the library derives the throughput.
        state.SetBytesProcessed(state.bytes_processed() + std::int64_t(bmpBytes().size()));
    }
}

void BM_bmp_read_4000x3000(benchmark::State& state) {
    // Fetched before the loop, so that building and encoding the bitmap is not timed.
    const std::string& bytes = bmpBytes();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // The stream copies the bytes, and that copy counts in our time.
        std::istringstream in(bytes);
        Bitmap b;
        read_bitmap_bmp(in, b);
        if (in.fail()) state.SkipWithError("read failed");
        ourReadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetBytesProcessed(state.bytes_processed() + std::int64_t(bytes.size()));
    }
}

// bmptopnm on the same file, its output thrown away; the time includes starting the program.
void BM_bmptopnm_read_4000x3000(benchmark::State& state) {
    // The shell's command -v returns non-zero when the program is not on the path.
    if (std::system("command -v bmptopnm >/dev/null 2>&1") != 0) {
        state.SkipWithError("bmptopnm is not installed (netpbm)");
        return;
    }
    // mkstemp writes the chosen name over the six X's, so this must be a writable array, not a
    // pointer to a literal.
    char name[] = "/tmp/bench_pictures_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    // Only the name is needed from here on; the file itself stays.
    close(fd);
    {
        // The inner block closes the stream, which flushes the whole file before the program reads
        // it.
        std::ofstream out(name, std::ios::binary);
        out << bmpBytes();
    }
    const std::string command = std::string("bmptopnm '") + name + "' > /dev/null 2>&1";
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("bmptopnm failed");
        theirReadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetBytesProcessed(state.bytes_processed() + std::int64_t(bmpBytes().size()));
    }
    // Reached after a failed run too, since SkipWithError ends the loop but does not return.
    unlink(name);
}

void BM_picture_write_100000_actions(benchmark::State& state) {
    for (auto _ : state) {
        std::ostringstream out;
        write_picture(out, bigPicture());
        benchmark::DoNotOptimize(out.tellp());
        state.SetBytesProcessed(state.bytes_processed() + std::int64_t(pictureBytes().size()));
    }
}

void BM_picture_read_100000_actions(benchmark::State& state) {
    const std::string& bytes = pictureBytes();
    for (auto _ : state) {
        std::istringstream in(bytes);
        Picture p;
        read_picture(in, p);
        // A stream that ends early without failing would still be caught by the action count.
        if (in.fail() || p.getActionCount() != static_cast<std::size_t>(ACTIONS)) state.SkipWithError("read failed");
        state.SetBytesProcessed(state.bytes_processed() + std::int64_t(bytes.size()));
    }
}

// The fixed count of 3 stops the library from repeating these long runs to find its own. Real time
// is needed because a child process's work does not show in this process's CPU time.
BENCHMARK(BM_bmp_write_4000x3000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_bmp_read_4000x3000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_bmptopnm_read_4000x3000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_picture_write_100000_actions)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_picture_read_100000_actions)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the ratio can follow the results. A value above 1
// means our reader was faster: 0.30 s against our 0.15 s prints 2.00. If a filter or a missing
// bmptopnm leaves either time at 0, nothing is printed and no division by zero occurs.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ourReadSeconds > 0 && theirReadSeconds > 0)
        std::printf("BMP read, bmptopnm time / our time (last run each): %.2f\n", theirReadSeconds / ourReadSeconds);
    return 0;
}
