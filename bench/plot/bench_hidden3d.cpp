// Hidden-surface removal against gnuplot's `set hidden3d`: z = sin(x) cos(y) sampled on n x n
// grids (50, 100, 200) over [-3, 3]^2, both programs writing an SVG file of the surface seen
// from the same angle.  Ours: reading the PLOT3D GRID structure, building, transforming and
// lighting the drawables, the sweep and the SVG writer.  gnuplot: the whole process (start-up
// included, as a user would run it) on a data file written beforehand.  After the runs the
// time ratios (ours / gnuplot) are printed per size.  KELVO_BENCH_GRIDS (a comma-separated
// list) replaces the grid sizes of every benchmark here, those of the whole processes (50, 100,
// 200, 400) too (bench/support/bench_env.h).
//
// Measured (Release, -O3, one run each, machine shared): before the fast number writer, load
// average about 25: ratios 0.233 / 0.478 / 0.579 at 50 / 100 / 200 (the C library's "%.2f" was
// over 40% of the instructions of a 200 x 200 run); after, load average about 29: 0.136 / 0.373 /
// 0.244 (instructions of the 200 x 200 run 3.14 G -> 2.12 G under callgrind).  The load makes single
// ratios uncertain by tens of percent.
//
// The span table's blocks (a search passes a run of links at once where bounds on x settle it),
// prefetching in the sweep's feed, and this file's colours written by hand through a 1 MB
// buffer, and the plot library's calls bound inside it: seven interleaved runs each, medians,
// load average 2 to 5 (other builds running); the old sweep with the new SVG writer 0.321 /
// 0.621 / 0.546 (22.9 / 96.4 / 447.5 ms), the new sweep 0.294 / 0.529 / 0.461 (20.5 / 84.2 /
// 359.6 ms) at 50 / 100 / 200; single runs of the ratio at 100 spread from 0.41 to 0.71.  What is left at 100 x 100 (perf): the event heap's pop 15 % and
// insert 3 % (its order of equal keys shows in the output, so the heap stays as it is),
// crossings 10 %, span walks to the visible owner 3 %, the SVG text 5 %, page faults 4 %.
//
// The heap's pop two levels per step, the depth trees' scratch lists kept between calls (230,000
// allocations fewer at 100 x 100) and this file's text and stdio buffers reused: seven
// interleaved full runs each, medians of the per-run ratios, load average 2.3 to 7.7; before
// 0.283 / 0.582 / 0.460 (20.6 / 98.5 / 364.3 ms), after 0.254 / 0.485 / 0.415 (17.5 / 75.1 /
// 314.9 ms); single runs of the ratio at 100 spread from 0.40 to 0.69.  The largest cost left
// outside the sweep is fresh memory: the "draw" area (about 4.3 MB at 100 x 100) is freed after
// each run, the C library gives the pages back and the next run faults them in again; with
// trimming switched off (an experiment, not kept) the 100 x 100 run took 0.86x its time (minima)
// and 0.67x (medians, load about 8).
//
// The storage areas' pool of freed small blocks, which takes that cost: page faults of a
// 100 x 100 run about 5x fewer; nine interleaved full runs each, medians of the per-run ratios,
// load average 2.2 to 6.3: before 0.269 / 0.523 / 0.417 (16.9 / 78.8 / 314.0 ms), after 0.221 /
// 0.430 / 0.346 (13.8 / 60.0 / 260.2 ms); single runs of the ratio at 100 spread from 0.29 to
// 0.47.  Left at 100 x 100 (perf): the event queue's pop 19 %, crossings 15 %, the span table's
// insert and walks 10 %, this file's number text 4 %.
//
// Whole processes (BM_hidden3d_process_vs_gnuplot: this program started again to read the
// plot structure's DAG text from a file, draw it and write the SVG, against gnuplot on its data
// file, both through the shell; five interleaved runs each, medians; RelWithDebInfo, load
// average 14.7 to 15): 32.5 / 97.7 / 335.0 / 1599.6 ms against gnuplot's 33.4 / 118.1 / 827.5 /
// 8793.1 ms, ratios 0.97 / 0.83 / 0.40 / 0.18 at 50 / 100 / 200 / 400.  Starting this program
// and loading its libraries takes about 4 ms (a run with no structure file); the rest at 50 and
// 100 is the drawing itself, whose profile is the one above (the event queue's pop, crossings,
// the span table).
//
// The SVG writer's buffer 1 MB -> 64 KB (a fresh process faulted in all of the 1 MB): the drawing
// process alone on the 100 x 100 structure file, 21 interleaved runs pinned to 4 cores, load
// average about 28: wall 365 -> 320 ms, CPU 194 -> 186 ms, minor faults 2,163 -> 1,923 (at 50 x 50:
// 67.5 -> 63.1 ms, faults 846 -> 693); the SVG is byte for byte the same.  BM_hidden3d_process_vs_
// gnuplot, two rounds of each binary interleaved, same load: before 0.40 / 0.68 / 0.56 and 0.62 /
// 0.62 / 0.64, after 0.35 / 0.61 / 0.46 and 0.50 / 0.51 / 0.40 at 50 / 100 / 200 (gnuplot's own
// times spread 140 to 290 ms at 50 between rounds); two more rounds at load average 7.4: before
// 0.50 / 0.68 / 0.57 and 0.61 / 0.69 / 0.57, after 0.39 / 0.63 / 0.56 and 0.48 / 0.57 / 0.52.  Left at 100 (perf): fresh memory (malloc
// taking new blocks and the storage areas zeroing them, page faults: about a fifth), the event
// queue's pop 9 %, the dynamic loader 8 %.
//
// The drawing process as a program of its own (hidden3d_draw: the plot library and what it
// needs, not the benchmark library), its heap grown once by about 96 MB and offered for transparent
// huge pages (hidden3d_draw.cpp says how): minor faults of a drawing process 757 -> 541 /
// 1,984 -> 475 / 6,863 -> 605 / 26,290 -> 1,545 at 50 / 100 / 200 / 400; the SVG files are byte
// for byte the same at every size.  Whole processes through the shell, the drawing process of
// the last commit before this change (this program started again) against the new one and
// gnuplot, interleaved (before, after, gnuplot, ...), all pinned to the same two cores, 31 rounds
// (400: 5), medians; the machine shared with six compiling engineers, load average 19 to 21
// (400: 23 to 24):
//
//     size    before      after       gnuplot      before/gnuplot   after/gnuplot
//     50      181.0 ms    153.3 ms    380.1 ms     0.49             0.43
//     100     271.4 ms    201.8 ms    450.3 ms     0.65             0.43
//     200     836.4 ms    593.4 ms   1624.7 ms     0.53             0.34
//     400    3050.4 ms   2410.5 ms  11614.3 ms     0.29             0.22
//
// (ratios: medians of the per-round ratios of wall time; of CPU time 0.47 -> 0.41, 0.63 -> 0.41,
// 0.50 -> 0.35 at 50 / 100 / 200.)  Under this load single rounds spread widely (the minima at
// 100: 131 ms ours, 330 ms gnuplot).  Left at 100 (perf of the drawing process): the kernel
// clearing the fresh huge pages 1 to 19 % between runs, the event queue's pop 10 to 12 %,
// crossings (scheduling and handling) 9 to 11 %, the dynamic loader 4 %.  This program's own
// BM_hidden3d_process_vs_gnuplot after the change (5 rounds, pinned to two cores, load average
// 16 to 21): 93.9 / 141.8 / 388.5 / 2983.7 ms against gnuplot's 277.1 / 333.8 / 1658.8 /
// 12964.9 ms, ratios 0.34 / 0.42 / 0.23 / 0.23.  A third set of 31 rounds at load average 16 to
// 19: before 138.6 / 268.7 ms, after 129.5 / 186.4 ms, gnuplot 312.2 / 416.2 ms at 50 / 100,
// ratios 0.47 / 0.66 -> 0.43 / 0.42.
//
// Those gains came from the drawing process's own heap set-up, which a plot in the program never
// had; it is gone, and the plot engine does the sound part itself: the drawables of a surface are
// counted before they are built and reserved as one run of the drawing area (storage_reserve),
// zeroed by the C library and, from 2 MB on, placed on a huge-page boundary and offered for huge
// pages (tovu/storage.cpp).  Minor faults of a drawing process (no heap set-up on either side):
// 1,971 -> 940 at 100, 6,853 -> 2,727 at 200, 26,279 -> 8,750 at 400 (at 50 the run is 1.1 MB and
// stays in 4 KB pages: 744 -> 740); the SVG files are byte for byte the same at every size.
// Whole processes through the shell, the libraries of the last commit before this change against
// the new ones (the same drawing program, without the heap set-up) and gnuplot, interleaved,
// pinned to the same two cores, 31 rounds (400: 5), medians of wall time and of the per-round
// ratios; load average 21 to 23 (400: 23 to 30), six engineers compiling:
//
//     size    before      after       gnuplot      before/gnuplot   after/gnuplot   after <= 0.5x
//     50      107.5 ms    113.2 ms    207.7 ms     0.59             0.55            14 of 31
//     100     204.5 ms    187.7 ms    339.7 ms     0.62             0.54            14 of 31
//     200     699.7 ms    586.3 ms   1285.6 ms     0.53             0.43            22 of 31
//     400    3056.1 ms   2776.8 ms  10479.2 ms     0.29             0.27             5 of 5
//
// (CPU time ratios 0.47 -> 0.48, 0.65 -> 0.52, 0.50 -> 0.42, 0.29 -> 0.26.)  Unpinned, 21 rounds,
// load 23: after/gnuplot 0.49 / 0.52 / 0.42 at 50 / 100 / 200 (11, 10 and 17 of 21 rounds at or
// under 0.5); the build's own hidden3d_draw, 15 rounds pinned at load 16: 0.53 / 0.56 / 0.45
// (before 0.53 / 0.69 / 0.54).  So 200 and 400 meet the goal; 50 and 100 sit on it and meet it
// in half the rounds or fewer.  Left at 100 (perf, cachegrind): the event queue's pop and insert 24 % of the
// instructions (the order of equal keys must stay that of the plain binary heap, and every
// inserted crossing at the sweep height climbs to the root), crossings (scheduling and handling)
// 10 %, the kernel clearing fresh pages 5 to 20 % between runs, the dynamic loader 6 %, reading
// the structure's DAG text 8 %.
//
// Then: fresh heap pages of the storage areas' new blocks faulted in by one call (blocks of 64 KB
// or more whole, smaller ones past the heap's highest block end with the next 64 KB; a fault
// costs 14 to 50 us on this machine), a grid's values read into lists sized once, the drawing
// program reading its structure file in one read, this file's SVG writer building each element
// by pointer (digits two at a time, one write per element), a crossing's ruling-out tests settled
// by one branch, the queue's pop choosing by arithmetic on its last levels too, and a crossing of
// two single spans handled without the bundle lists.  Page faults taken (perf) 603 -> 200 / 805 ->
// 321 / 2,589 -> 854 at 50 / 100 / 200; instructions (callgrind) 100.1 M -> 92.9 M at 50, 411.7 M ->
// 382.7 M at 100; the SVG files are byte for byte the same at every size.  Whole processes
// through the shell, main's libraries and drawing program against this build's, and gnuplot,
// interleaved, pinned to cores 2-7, 31 rounds (200: 11, 400: 3), medians of wall time and of the
// per-round ratios, load average 19 to 20:
//
//     size    before      after       gnuplot      before/gnuplot   after/gnuplot   after <= 0.5x
//     50      133.3 ms    127.6 ms    268.4 ms     0.54             0.44            20 of 31
//     100     206.7 ms    175.9 ms    342.3 ms     0.59             0.49            17 of 31
//     200     646.3 ms    647.5 ms   1772.5 ms     0.44             0.40             9 of 11
//     400    2672.5 ms   2064.8 ms  13113.9 ms     0.16             0.15             3 of 3
//
// (CPU time ratios 0.47 -> 0.42, 0.53 -> 0.46, 0.42 -> 0.37, 0.16 -> 0.15.)  Two more sets of 31
// rounds: at load 17.5, 0.48 -> 0.45 at 50 (19 of 31 met), 0.58 -> 0.52 at 100 (14 of 31); at load
// 12, 0.52 -> 0.51 at 50 (13 of 31), 0.58 -> 0.53 at 100 (12 of 31), CPU time ratios 0.53 -> 0.46
// and 0.53 -> 0.47; a fourth of 21 rounds at load 12.5, 0.48 -> 0.51 at 50 (10 of 21), 0.51 ->
// 0.48 at 100 (15 of 21).  So 200 and 400 meet the goal; 50 and 100 sit on it (62 and 58 of 114
// rounds met, most rounds in two sets of four at each size).  In that fourth set, main's drawing
// program on the new libraries (the plot engine's changes alone) took 142.2 ms of CPU at 100
// against 159.1 before and 136.8 with this program's changes too.  This program's BM_hidden3d_process_vs_gnuplot (5
// rounds, pinned to cores 2-7, load 18): 77.7 / 146.7 / 559.3 / 2549.3 ms against gnuplot's 182.1 /
// 353.3 / 1357.0 / 10690.7 ms, ratios 0.43 / 0.42 / 0.41 / 0.24.  Left at 100 (perf): the event
// queue's pop 13 % (every inserted crossing at the sweep height climbs to the root; an event held
// beside the heap in its stead, popped by walking the path, kept the order but saved 1 % of the
// queue's instructions for more mispredicted branches, and was left out), crossings 10 %, the
// kernel clearing fresh pages 6 %, the span table's insert and walks 10 %; mispredicted branches
// (4.2 M at 100 in cachegrind's model) are of the order of a fifth of the cycles.
//
// Then the drawing program itself: linked as one static program (the plot engine's objects and the
// runtimes; a run that stops at once took 25.0 ms through the shell against 14.9, most of the
// difference the page faults of loading and relocating eight shared objects), its structure
// file mapped instead of read into a fresh string, its SVG elements built straight in its output
// buffer, and its heap set up as the worksheet program's start does (the same 24 MB reserve
// offered for huge pages: a fresh 4 KB page costs 13 to 22 us on this machine, a whole huge page
// under half a millisecond), the reserve now starting on a huge-page boundary (platform/os).
// Page faults taken (perf) 316 -> 46 at 100, 199 -> 42 at 50; the SVG files are byte for byte
// the same at every size.  Whole processes through the shell, main's drawing program and
// libraries against this one and gnuplot, interleaved, pinned to cores 2-7, 31 rounds (200: 11,
// 400: 3), medians of wall time and of the per-round ratios, load average 2.1 to 2.3:
//
//     size    before      after       gnuplot      before/gnuplot   after/gnuplot   after <= 0.5x
//     50       31.8 ms     23.8 ms     69.3 ms     0.46             0.34            31 of 31
//     100      78.4 ms     68.9 ms    148.3 ms     0.53             0.46            29 of 31
//     200     320.5 ms    338.1 ms    890.8 ms     0.40             0.39            11 of 11
//     400    1329.1 ms   1238.3 ms   7360.7 ms     0.18             0.16             3 of 3
//
// (CPU time ratios 0.45 -> 0.33, 0.52 -> 0.45, 0.39 -> 0.38, 0.17 -> 0.16.)  A second set of 31
// rounds at load 2.4 to 2.8: 0.44 -> 0.33, 0.51 -> 0.45, 0.38 -> 0.37 at 50 / 100 / 200 (31, 29
// and 31 of 31 rounds met; before 25, 12 and 31).  The machine's speed
// moved a lot within the session: an hour earlier gnuplot took 245 to 285 ms at 100 and the
// static program without the heap steps 113 ms (ratios 0.42 to 0.43, main's 0.47 to 0.53); in
// the fast state gnuplot gains more than this program does.  This program's
// BM_hidden3d_process_vs_gnuplot, two runs at load 2.1: ratios 0.30 / 0.36 at 50, 0.47 / 0.48 at
// 100, 0.37 / 0.36 at 200, 0.24 / 0.18 at 400.  Left at 100 (perf): the event queue's pop 17 %,
// crossings 14 %, the span table 9 %, the kernel 6 to 30 % between runs (huge pages the host has
// to back: clear_page and the page-fault path).
//
// Then: the drawing program loads the C library alone (bench/plot/CMakeLists.txt), a crossing of
// two hidden polygon spans returns before its lookups, and the span table's block bounds are
// widened by selections instead of branches.  The SVG files are byte for byte the same at every
// size.  Whole processes, the drawing program of the commit before against this one and gnuplot
// (gnuplot-nox, whose start is about half as long as gnuplot-x11's, the anchor of some readings
// above), interleaved, 21 / 15 / 7 / 5 rounds, medians of wall time and of the per-round ratios:
//
//     size    before      after       gnuplot      before/gnuplot   after/gnuplot   load
//     50       18.2 ms     15.9 ms     30.6 ms     0.59             0.52            4.6
//     100      67.1 ms     61.2 ms    101.6 ms     0.66             0.60            4.6
//     200     286.1 ms    258.2 ms    787.9 ms     0.38             0.33            5.0
//     400    1431.1 ms   1181.6 ms   8885.8 ms     0.16             0.13           12.2
//
// (a second set at load 11 to 13: 0.61 -> 0.55, 0.67 -> 0.61, 0.36 -> 0.32 at 50 / 100 / 200;
// processor time alone 17.6 -> 15.3, 64.7 -> 58.7 ms against gnuplot's 30.0 and 99.0 ms at 50
// and 100.)  The order in which the queue hands out events of equal y decides where pieces are
// cut and the order they are drawn in: a queue whose insert stopped below queued events of equal
// y instead of rising above them (an experiment, not kept) changed 44,656 pixels of the 50 x 50
// picture at 600 x 600 (rsvg-convert), so the heap keeps its order, and with it a fifth of the
// time (at 100, perf: the pop 17 %, the insert 5 %).  Replayed alone on the queue operations
// recorded at 50, 100 and 200, an event bound for the root held beside the heap (put in only when
// another event comes first, popped without touching the heap where no equal key on its path
// could move anything) kept the order and saved 1.5 / 4 / 6 % of the queue's time, about 1 % of
// a drawing at most, and was left out; a pop three levels a step took 8 % longer.  Left at 100
// (perf): the kernel clearing fresh huge pages 10 %, scheduling crossings 8 %, handling them 6 %
// (crossing polygon spans 12 % with what they call), the span table's inserts 5 %, the lists'
// sort 3 %.
//
// Then a round that kept no change to the sweep.  Profile of a 100 x 100 drawing process
// (callgrind): 345.7 M instructions, the sweep 311.9 M; 285,757 events, 945 queued on average,
// pops 57.6 M (201 a pop), inserts 28.1 M (47 % rise to the root); 167,748 crossings handled
// (84,438 single, 72,291 bundles of coincident spans, 11,019 no longer neighbours, none stale, so
// few are scheduled for nothing); cachegrind's branch model 4.2 M mispredicted branches, the
// most in handling crossings 0.42 M, scheduling them 0.36 M, the queue's insert 0.35 M and pop
// 0.28 M.  A queue that leaves out any event keeps no order of ties: replayed on the reference
// heap (keys from three values), an event below all others inserted and popped at once changed
// the order of the rest in 1,613 of 3,000 random sequences.  Tried, each with the SVG files byte
// for byte the same at 20 / 50 / 100 / 200, none kept (CPU time of the drawing process, 41 or 61
// interleaved rounds, load 5 to 7, medians of per-round ratios; two copies of one program read
// 0.985 to 1.015 of each other): each span carrying its own link (neighbours exchanged by moving
// links) 349.3 M instructions, wall time 0.995 (21 rounds); both sift-ups' loops replaced by a
// count over the whole path and moves by arithmetic 470 M (cachegrind, 347 M before: the compiler
// kept the loops' branches); the first step of each sift-up made by a selection where the
// grandparent stops it, mispredicted (model) pop 282 -> 234 K, insert 347 -> 361 K, CPU 0.992; a
// crossing's liveness, neighbour and bundle tests settled by one branch each (with the sort
// below), mispredicted 3.79 -> 3.60 M, instructions +1.7 M, CPU 1.008 at 100 and 0.991 at 50; the
// sort over (key, item) pairs, plot_sort 8.93 -> 8.15 M (0.2 % of the run); span-table blocks of
// 4..16 and 16..64 links, 351.9 M and 347.0 M.  The one lever that showed lies outside the
// sweep's code: calls across its files made inlinable (the event loop's pop, release and dispatch
// with the handlers behind it ended inside the loop).  Linked with whole-program optimisation
// (GCC's -flto, whose objects lld, the project's linker, cannot read: linked with ld.bfd), 345.7
// -> 334.5 M instructions, CPU 0.972 (81 rounds; a second copy of the old program 0.996); the
// five sweep files alone optimised together 337.0 M, CPU 0.978 (the driver, its handlers and the
// queue alone 337.5 M); the five compiled as one source without it only 342.3 M.  With the page
// faults and the loader already taken out, what is left is spread thin: beyond the queue's pop
// no single step of the sweep is over 8 % of the time (perf).  BM_hidden3d_process_vs_gnuplot
// at load 5 (5 rounds): 29.0 / 104.6 ms against gnuplot's 65.0 / 177.6 ms, ratios 0.45 / 0.59 at
// 50 / 100.
//
// Then a round on the cost of each event.  This machine's processor counters are not open to perf
// (a virtual machine), so cachegrind's model of branches and caches stood in, with wall times
// of many interleaved runs.  Its first-level data misses turned out not to matter: each span's
// link holding a copy of the span's line, so that the span table's walks read no span record,
// took them from 3.83 M to 3.62 M at 100 x 100 and the time not at all (0.948 against 0.943 of
// main's at 50, 151 runs; 0.944 against 0.935 at 100, 61 runs); nor did the span record with the
// fields a crossing reads first (0.994 / 0.997) or the queue's slot array placed so that any four
// grandchildren fill one cache line (1.008 / 0.999).  Branches that go either way at random did
// matter, and several were there only because the compiler had made them: joined tests split
// back into a branch for each comparison (scheduling crossings, a crossing's bundle test), `?:`
// choices made branches (the crossing point below the sweep line, the pop's lone child at the
// bottom).  Kept: the queue's keys compared as ordered integers (a double's bits, the low 63
// flipped where the sign is set, -0 taken as +0: the doubles' order for every key but NaN, after
// which the queue compares doubles again), which takes the pop's dependent steps off the
// floating-point side (CPU 0.96 of before at 50 and 100); those joined tests held in one branch
// each (plot_sweep.h, hold_joined_test) and the choices made by masks; the first step of the
// pop's last climb made without a branch; the event loop choosing once by kind, for the handler
// and the feed (it called a dispatcher, then chose the feed again); and this file's numbers below
// 1000 written a short way (110 -> 47 instructions a number).  Mispredicted branches (cachegrind)
// 1.02 M -> 0.86 M at 50, 4.19 M -> 3.49 M at 100; instructions 82.3 M -> 81.9 M and 345.7 M ->
// 344.4 M (the SVG text 7 M fewer at 100, the branch-free forms about 6 M more).  The SVG files are
// byte for byte the same at 20 / 50 / 100 / 200 / 400.  The drawing processes alone, main's
// against this one, interleaved, medians of per-run ratios of wall time, load 3.5 to 4.8: 0.943
// at 50 (151 runs), 0.935 at 100 (61 runs).  Whole processes through the shell, main's drawing
// program against this one and gnuplot, interleaved, pinned to two cores, 31 rounds, medians of
// wall time and of the per-round ratios, load 2.6 to 3.4:
//
//     size    before      after       gnuplot      before/gnuplot   after/gnuplot   after <= 0.4x
//     50       18.4 ms     17.6 ms     41.7 ms     0.441            0.419            5 of 31
//     100      69.4 ms     64.5 ms    126.6 ms     0.544            0.504            0 of 31
//
// (a second set of 31 rounds: 0.445 -> 0.416 at 50, 4 of 31 at or under 0.4; 0.545 -> 0.506 at
// 100, none; processor time 17.1 -> 15.9 and 67.6 -> 61.9 ms against gnuplot's 39.2 and 124.1.)
// So neither size meets 0.4: 50 is 4 % over it, 100 26 %.  Tried besides, and dropped: -O3 for
// the sweep's files (1.00 / 0.99); the pop's grandchild chosen by a mask as well (no change;
// written as `?:` it became a branch, 2 % slower); the first step of an insert's climb without a
// branch (26 K fewer mispredicted of 3.65 M, 1.7 M more instructions, no gain); schedule_crossing
// settled by a single branch with both ends always read, with the outline's coincidence test and
// the skip of two hidden spans joined likewise (3.49 M -> 3.32 M mispredicted, 6.8 M more
// instructions, 0.949 against 0.947 and 0.946 against 0.945); a polygon-or-line choice for a
// crossing on the two spans' flags joined (113 K more mispredicted).  Left at 100 (perf): the
// queue's pop 16 %, scheduling crossings 9 %, handling them 7 %, the span table's inserts 6 %,
// the queue's insert 4 %, the kernel clearing fresh huge pages 4 %, the lists' sort 4 %.
//
// Then the cost of each event again, judged by processor and wall time of many interleaved runs
// (cachegrind's model of branches stood in before; here it moved the wrong way or not at all for
// some of what paid).  Kept: a span zeroed by seven stores in span_new instead of by its storage
// area, whose `rep stos` of 13 words a span started slowly (about 59,000 spans at 100 x 100); the
// sort's partition made without its scans' branches (the places Hoare's two scans stop at are
// listed from both ends, 32 places a step, and paired until the scans meet: the same swaps and the
// same bounds, checked against the plain quicksort; mispredicted branches of the sort 223 K ->
// 73 K, its instructions 7.0 M -> 12.3 M); the pop's grandchild picked by a conditional move on the
// children's comparison with each grandchild's choice made ready beside it (the step's chain of
// dependent work four steps shorter; GCC makes a `?:` of it a branch whatever it is told of the
// odds, so the move is written out); schedule_crossing's ruling-out branch no longer waiting for
// the meeting point's division (neighbours that separate going up stop with the other tests, and
// those that meet above the line after all, none of 88,302 at 100 x 100, go on by a second branch);
// the insert climbing by slot numbers counted from 1 (a parent is one shift, where its offset took
// three dependent steps); the depth trees' search keeping its frames in a vector it only grows
// (push_back's out-of-line growth path was a call per push, 1 % of a drawing).  Each alone 0.7 to
// 3 % of processor time at 100 x 100 (the first 6 % in one set of 21 runs), 21 to 81 interleaved
// runs each.  All together, the drawing processes alone, main's against this one, medians of
// per-run ratios, load 2.1: processor time 0.941 at 100 (61 runs) and 0.945 at 50 (81 runs).
// Instructions (cachegrind) 82.2 M -> 84.2 M at 50 and 345.3 M -> 354.8 M at 100, mispredicted
// branches in its model 0.88 M -> 0.77 M and 3.56 M -> 3.16 M.  The SVG files are byte for byte the
// same at 20 / 50 / 100 / 200 / 400, and bench_eps's EPS files at 50 / 100 / 200.  Whole processes
// through the shell, main's drawing program against this one and gnuplot, interleaved, pinned to
// two cores, 31 rounds, medians of wall time and of the per-round ratios, load 1.8 to 2.0:
//
//     size    before      after       gnuplot      before/gnuplot   after/gnuplot   after <= 0.4x
//     50       18.1 ms     16.9 ms     41.8 ms     0.430            0.410           11 of 31
//     100      85.9 ms     84.1 ms    156.7 ms     0.553            0.497            1 of 31
//
// (per-round after / before 0.948 at 50 and 0.931 at 100; a set of 21 rounds at load 3.2: 0.442 ->
// 0.416 at 50, 0.514 -> 0.481 at 100.)  This program's BM_hidden3d_process_vs_gnuplot (5 rounds,
// load 1.8): 17.4 / 84.3 ms against gnuplot's 41.8 / 188.3 ms, ratios 0.416 / 0.448.  So 50 is 2 to
// 4 % over 0.4 and 100 a fifth to a quarter over it.  Tried and dropped: the next root's record
// prefetched at the end of the pop, and with it its spans (1.008 and 1.002 at 100);
// schedule_crossing inlined into its callers (130 K fewer mispredicted branches in the model and
// 3 M fewer instructions, but processor time 1.008 and 1.015); three levels a pop step, all by
// conditional moves (1.007 at 100, 1.012 at 50); the insert's sift inlined into eventq_insert
// (1.00 / 1.01); span-table blocks of 16..64 and 4..16 links (between 0.92 and 1.05 from set to set
// under load, nothing settled).  Left at 100 (perf): the queue's pop 15 %, scheduling crossings
// 8 %, handling them 8 %, the span table's inserts 7 % (walks from the finger link by link, each a
// chain of dependent loads), the queue's insert 4 %, the kernel clearing fresh pages 2 to 3 %.
//
// Then the depth tests' and the line start's std::fmax and std::fmin, calls into the C library
// through the PLT, made inline selections (sweep_max, sweep_min), measured on top of the sweep's
// files optimised as one unit (compiled for link-time optimisation and joined by a relocatable
// link through ld.bfd, since lld cannot read GCC's intermediate code, so that the calls between
// the event loop, its handlers, the queue, the span table, the depth trees and the outlines are
// open to inlining), which was then dropped: a link step of its own in the build for 0.968 of the
// processor time at 100 (121 runs) and 0.999 at 50 (301 runs), at a size still a sixth over its
// goal.  Instructions (cachegrind), the two together: 84.2 M -> 82.1 M at 50 and 354.8 M ->
// 346.4 M at 100 (the pop 62.7 -> 59.9 M, schedule_crossing 27.1 -> 26.5 M, on_crossing 20.2 ->
// 19.3 M, the insert and the span table's insert unchanged at 28.7 and 14.6 M); mispredicted
// branches in its model 0.772 -> 0.767 M and 3.16 -> 3.13 M.  The SVG files are byte for byte the
// same at 20 / 50 / 100 / 200 / 400, and bench_eps's EPS files at 50 / 100 / 200.  The drawing
// processes alone, processor time, medians of per-run ratios: the selections 0.981 and 0.988 at 50
// (151 and 301 runs), 0.991 and 1.00 at 100; the two together 0.977 at 50 (201 runs) and 0.967 at
// 100 (81 runs), main's 1.061 and 1.063.  Whole processes through the shell, the drawing program
// of the commit before this round, main's and one with the two together ("after") against
// gnuplot, interleaved, pinned to two cores, 31 rounds, medians of wall time and of the per-round
// ratios, load 3.4 to 3.6:
//
//     size    main       before      after       gnuplot      main/gp   before/gp   after/gp   after <= 0.4x
//     50      21.0 ms    17.1 ms     17.0 ms     40.6 ms      0.431     0.413       0.408      12 of 31
//     100     68.9 ms    65.1 ms     66.1 ms    136.1 ms      0.508     0.481       0.478       3 of 31
//
// (per round after / before 0.991 at 50 and 0.972 at 100; a second set of 31 rounds at load 2.5 to
// 2.6: 0.433 / 0.415 / 0.401 at 50, 12 of 31 at or under 0.4, and 0.497 / 0.466 / 0.463 at 100,
// after / before 0.982 and 0.993; a third of 41 rounds at load 2.1 to 2.6: 0.429 / 0.410 / 0.400 at
// 50, 20 of 41 at or under 0.4, and 0.495 / 0.469 / 0.464 at 100, after / before 0.965 and 0.996.)
// This program's BM_hidden3d_process_vs_gnuplot (5 rounds, load 2.7): 16.7 / 88.0 ms against
// gnuplot's 51.2 / 156.7 ms, ratios 0.326 / 0.562.  So 50 sits on 0.4 (0.400 to 0.408) and 100 is a
// sixth over it.  Tried and dropped: the insert's climb found by a binary search over the path's
// levels (conditional moves) and the path moved down by a loop over every level, a parent that
// stays copied to the clear slot past the end, with no branch on the keys: mispredicted branches
// 0.80 -> 0.74 M at 50, but 8.8 M more instructions and processor time 1.084 at 50, 1.093 at 100
// (the loop's stores go to addresses known only after the search); each event handed back by the
// call that pops the next (one call an event fewer: 0.988 to 0.992 at 50, 0.992 to 1.00 at 100, and
// nothing once the joint optimisation inlines the release); the maths library (libm) linked
// statically into the drawing program (the shared one was still loaded; a run that stops at once
// was no faster); -O3 for the joint optimisation (1.002 at 50, 1.00 at 100); the whole plot library
// optimised as one unit (82.11 M instructions at 50 against 82.12 M); crossings and edge ends
// tested ahead of the event loop's switch (0.994 at 50, 0.996 at 100).  Seen but outside the sweep:
// each round writes over the file of the round before, and opening it truncated took about 0.9 ms
// and its close 0.25 ms under strace, some 7 % of a 50 x 50 drawing, which gnuplot's run pays as
// well (its open about 1.1 ms); calloc's zeroing of the drawables (storage_reserve) 8.3 M
// instructions at 100.  Left at 50 (perf): the queue's pop 13 %, scheduling crossings 8 %, handling
// them 8 % (crossing polygon spans 6 % more), the span table's inserts 5 %, the queue's insert 4 %.
//
// Then a round on the work around each event, with the events and their order as they were (at
// 100 x 100: 285,757 events, 167,748 of them crossings, 73 % of which rise to the root when
// queued; 72 % of the pops have the y of the pop before, so ties decide much of the order).  Kept:
// the depth trees' front, retain and release inline; spans exchanged inline; the insert's fill and
// sift inline in it, with a copy for crossings; bundles of coincident spans crossed by reading them
// from the table, not from lists built first; a block's bounds refreshed in locals; the pop that
// compares doubles (after a NaN) out of line, so the usual pop saves three registers, not six; a
// hidden polygon span's crossing settled before the call; the insert's rise to the root carrying
// its offset; the depth trees' removal following its first path before its search (97 % of the
// searches end there).  Instructions of the drawing process (cachegrind) 83.6 M -> 78.8 M at 50,
// 352.4 M -> 332.4 M at 100, 1466.4 M -> 1384.6 M at 200 (the sweep at 100, callgrind: 317.8 M ->
// 297.8 M); mispredicted branches in its model 0.786 M -> 0.707 M, 3.21 M -> 2.88 M, 12.96 M ->
// 11.66 M; first-level data misses within 1 % of before.  The SVG files are byte for byte the same
// at 20 / 50 / 100 / 200 and on four other surfaces or views, and bench_eps's EPS files at 50 /
// 100 / 200.  Time gained much less than instructions: main's drawing program against this one,
// interleaved, pinned to two cores, load average 2.1 to 2.7, medians of per-round ratios of
// processor time 0.978 at 100 (201 rounds, this one lower in 129) and 0.994 at 50 (301 rounds,
// 165), where a copy of main's program against itself read 1.006 (201 rounds).  Against gnuplot
// in the same way (61 rounds, wall time, medians of per-round ratios): 0.415 -> 0.413 at 100 (at or
// under 0.4 in 20 -> 22 of 61 rounds), 0.423 -> 0.412 at 50 (18 -> 19); processor time 0.409 ->
// 0.404 and 0.410 -> 0.403.  Under a full test run and other builds (load average 12 to 23) sets
// read 0.94 to 1.05.  Left at 100 (perf): the queue's pop 13 to 15 %, scheduling crossings 8 to
// 9 %, handling them 6 %, the span table's inserts 5 to 6 % (a line starts a vertex away from the
// finger and its search walks some six blocks and eighteen links), the event loop with its feeds
// 5 %.
//
// Then a round on the queue and on the calls between the sweep's files, the events and their
// order again as they were.  Kept: the sweep's seven files compiled as one unit in the optimised
// builds (plot/CMakeLists.txt), and an insert that would rise to the root held until the next
// call, whose pop takes it without touching the heap where queueing and popping it would leave
// every slot as it was (plot/plot_sweep_queue.cpp; 73,615 of the 285,756 pops at 100 x 100).
// Instructions of the drawing process (callgrind) 83.4 M -> 78.1 M (one unit) -> 75.7 M (and the
// held insert) at 50, 351.6 M -> 329.5 M -> 317.7 M at 100, 1463.3 M -> 1319.8 M at 200.  The SVG
// files are byte for byte the same at 10 / 20 / 37 / 50 / 100 / 200 on four surfaces from four
// views each.  The drawing processes in turn (100 pairs, pinned to two cores, load about 1,
// medians of the per-pair ratios of processor time): one unit alone 0.957 and 0.960 of main's at
// 100; both 0.954 and 0.951 at 100, 0.954 and 0.952 at 50.  This program's BM_hidden3d_process_vs_gnuplot, seven runs
// each of main's build and this one in turn, medians: pinned to two cores 0.391 -> 0.376 at 100
// (runs 0.370 to 0.381) and 0.348 -> 0.331 at 50; unpinned 0.410 -> 0.384 at 100 (0.368 to 0.391)
// and 0.374 -> 0.349 at 50.  Tried and dropped: the polygons and the lines sorted on two threads
// (1.01 of the time: starting the thread and moving the sorted records between the cores cost more
// than the sort); -O3 for the plot library (2 % fewer instructions, no time resolved); the heap
// placed so that a slot's four grandchildren share a cache line (1.005); one more record ahead in
// the feeds' prefetches (1.00); the drawing program linked as a position-dependent executable (a
// run that stops at once no faster); the drawables' run taken uncleared from the heap and only its
// own words cleared, not the huge-page slack before it (the same huge pages touched, 1.00).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

#include "bench/plot/hidden3d_svg.h"
#include "bench/support/bench_env.h"
#include "tests/support/build_paths.h"
#include "tovu/dag.h"
#include "tovu/encode.h"
#include "tovu/errors.h"

namespace {

double sample(int n, int i) { return -3 + 6.0 * i / (n - 1); }

Dag flt(double v) {
    long m = std::lround(v * 1e8);
    return dag_new2(DAG_RATIONAL, dag_of_int(m), dag_of_int(100000000));
}

Dag gridStructure(int n) {
    Dag rows = dag_new(n + 1, DAG_EXPSEQ);
    for (int i = 0; i < n; ++i) {
        Dag row = dag_new(n + 1, DAG_EXPSEQ);
        for (int j = 0; j < n; ++j) dag_set_op(row, j + 1, flt(std::sin(sample(n, i)) * std::cos(sample(n, j))));
        dag_set_op(rows, i + 1, dag_new1(DAG_LIST, row));
    }
    Dag range = dag_new2(DAG_RANGE, flt(-3), flt(3));
    Dag args = dag_new3(DAG_EXPSEQ, range, range, dag_new1(DAG_LIST, rows));
    Dag grid = dag_new2(DAG_FUNCTION, dag_name("GRID"), args);
    Dag proj = dag_new2(DAG_FUNCTION, dag_name("PROJECTION"), dag_new3(DAG_EXPSEQ, dag_of_int(60), dag_of_int(30), dag_of_int(1)));
    return dag_new2(DAG_EXPSEQ, grid, proj);
}

std::map<int, double> oursSeconds, gnuplotSeconds;

// The grid sizes of a benchmark: its own, or those of KELVO_BENCH_GRIDS.
void grids(benchmark::internal::Benchmark* b, std::vector<long> own) {
    for (long n : bench_env::sizes("KELVO_BENCH_GRIDS", std::move(own))) b->Arg(n);
}

struct RatioPrinter {
    ~RatioPrinter() {
        if (oursSeconds.empty()) return;
        std::printf("\nhidden-surface SVG, time ratio kelvo / gnuplot (below 1: kelvo faster)\n");
        for (const auto& [n, ours] : oursSeconds) {
            auto g = gnuplotSeconds.find(n);
            if (g == gnuplotSeconds.end() || g->second <= 0) continue;
            std::printf("  %3d x %-3d  kelvo %8.1f ms  gnuplot %8.1f ms  ratio %.3f\n", n, n, ours * 1e3,
                        g->second * 1e3, ours / g->second);
        }
    }
} printer;

// The run's files live in a folder of its own (made on first use, removed with everything in
// it at exit), so that two runs at the same time do not write over each other's files.
class TempFolder {
public:
    ~TempFolder() {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // The folder's path, or "" when it cannot be made.
    const std::string& path() {
        if (path_.empty()) {
            std::error_code error;
            std::filesystem::path folder = std::filesystem::temp_directory_path(error);
            if (error) folder = "/tmp";
            std::string pattern = (folder / "bench_hidden3d.XXXXXX").string();
            if (::mkdtemp(pattern.data())) path_ = pattern;
        }
        return path_;
    }

private:
    std::string path_;
} tempFolder;

// A file in the run's folder, or "" when the folder cannot be made.
std::string tempFile(const char* stem, int n, const char* ext) {
    const std::string& folder = tempFolder.path();
    if (folder.empty()) return "";
    return folder + "/" + stem + "_" + std::to_string(n) + ext;
}

void BM_hidden3d_kelvo(benchmark::State& state) {
    hidden3d_setup();
    const int n = static_cast<int>(state.range(0));
    Dag structure = gridStructure(n);
    std::string out = tempFile("kelvo", n, ".svg");
    if (out.empty()) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    double total = 0;
    long runs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::string failure = hidden3d_render_svg(structure, out);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    if (runs) oursSeconds[n] = total / runs;
}
BENCHMARK(BM_hidden3d_kelvo)->Apply([](benchmark::internal::Benchmark* b) { grids(b, {50, 100, 200}); })
    ->Unit(benchmark::kMillisecond);

std::string gnuplotCommand(const std::string& data, const std::string& out) {
    return "gnuplot -e \"set terminal svg size 600,600; set output '" + out +
           "'; set view 60,30; set hidden3d; splot '" + data + "' with lines notitle\" 2>/dev/null";
}

void writeGnuplotData(int n, const std::string& data) {
    std::ofstream d(data);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            d << sample(n, i) << ' ' << sample(n, j) << ' ' << std::sin(sample(n, i)) * std::cos(sample(n, j)) << '\n';
        d << '\n';
    }
}

void BM_hidden3d_gnuplot(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string data = tempFile("gnuplot", n, ".dat"), out = tempFile("gnuplot", n, ".svg");
    if (data.empty()) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    writeGnuplotData(n, data);
    std::string command = gnuplotCommand(data, out);
    double total = 0;
    long runs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gnuplot failed (is gnuplot-nox installed?)");
            break;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    if (runs) gnuplotSeconds[n] = total / runs;
}
BENCHMARK(BM_hidden3d_gnuplot)->Apply([](benchmark::internal::Benchmark* b) { grids(b, {50, 100, 200}); })
    ->Unit(benchmark::kMillisecond);

// Whole processes, as a user runs them: the drawing program hidden3d_draw, which reads the
// surface's plot structure as DAG text (as it comes from the kernel) from a file, draws it and
// writes the SVG, against gnuplot on its data file; both through the shell, interleaved (ours,
// gnuplot, ours, ...), kRounds rounds, medians.
constexpr int kProcessRounds = 5;
std::map<int, std::pair<double, double>> processSeconds;   // n -> (ours, gnuplot) medians

struct ProcessRatioPrinter {
    ~ProcessRatioPrinter() {
        if (processSeconds.empty()) return;
        std::printf("\nhidden-surface SVG, whole processes, medians of %d interleaved runs, ratio kelvo / gnuplot\n",
                    kProcessRounds);
        for (const auto& [n, t] : processSeconds)
            std::printf("  %3d x %-3d  kelvo %8.1f ms  gnuplot %8.1f ms  ratio %.3f\n", n, n, t.first * 1e3,
                        t.second * 1e3, t.second > 0 ? t.first / t.second : 0.0);
    }
} processPrinter;

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double timedSystem(const std::string& command, bool* ok) {
    auto t0 = std::chrono::steady_clock::now();
    *ok = std::system(command.c_str()) == 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_hidden3d_process_vs_gnuplot(benchmark::State& state) {
    hidden3d_setup();
    const int n = static_cast<int>(state.range(0));
    std::string structureFile = tempFile("structure", n, ".dag"), ours = tempFile("kelvo_process", n, ".svg");
    std::string data = tempFile("gnuplot", n, ".dat"), theirs = tempFile("gnuplot_process", n, ".svg");
    if (structureFile.empty()) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    {
        std::ofstream f(structureFile, std::ios::binary);
        f << dag_to_text(gridStructure(n));
    }
    writeGnuplotData(n, data);
    std::string oursCommand = "'" + std::string(build_paths::target_file("hidden3d_draw")) + "' '" + structureFile + "' '" + ours + "'";
    std::string theirCommand = gnuplotCommand(data, theirs);
    std::vector<double> oursTimes, theirTimes;
    for (auto _ : state) {
        for (int round = 0; round < kProcessRounds; ++round) {
            bool okOurs = false, okTheirs = false;
            oursTimes.push_back(timedSystem(oursCommand, &okOurs));
            theirTimes.push_back(timedSystem(theirCommand, &okTheirs));
            if (!okOurs || !okTheirs) {
                state.SkipWithError(!okOurs ? "the drawing process failed" : "gnuplot failed");
                return;
            }
        }
    }
    processSeconds[n] = {medianOf(oursTimes), medianOf(theirTimes)};
    state.counters["kelvo_ms"] = processSeconds[n].first * 1e3;
    state.counters["gnuplot_ms"] = processSeconds[n].second * 1e3;
    state.counters["ratio"] = processSeconds[n].second > 0 ? processSeconds[n].first / processSeconds[n].second : 0;
}
BENCHMARK(BM_hidden3d_process_vs_gnuplot)
    ->Apply([](benchmark::internal::Benchmark* b) { grids(b, {50, 100, 200, 400}); })
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
