// Start-up of the worksheet program as a whole process (offscreen, "-nosplash", one new
// worksheet, ended as soon as its event loop runs) beside a Qt Widgets hello-world with an MDI
// child started the same way, interleaved A B A B, medians in ms and their ratio: 21 rounds,
// or KELVO_BENCH_STARTS (bench/support/bench_env.h).
//
// Measured (RelWithDebInfo; 8 cores shared with six other engineers' builds; before = the
// driver built without the changes named, its own libraries through LD_LIBRARY_PATH; the
// three programs interleaved, each run pinned to the same 4 cores, medians of wall time).
//
// Fourteenth round (callgrind, main thread and set-up thread apart, offscreen; before = the main
// line's driver; each run pinned to the same 2 cores): the frame makes its nine context bars as
// empty windows and builds a bar's controls and tool box when the bar is first shown or asked for
// (KFrameContextBars.h), so that a start-up builds only the input bar it shows, and the end no
// longer builds the text bar it asks for while nothing is shown.  The layout's height counts the
// unbuilt bars' heights told from their resources (the tool box's rows laid out with one probe
// button, 0.90 M for the eight boxes); a bar built later takes the last layout's geometry, its
// controls the bar's place in the Tab order, the owner and enabling asked meanwhile, and its
// controls show without sending the focused window a focus-in.  The main thread 90.23 M -> 80.54
// M instructions (the context bars' making 12.60 M -> 1.17 M, the shown input bar's building 0.34
// M now in its first showing; the shut-down 4.99 M -> 3.36 M), the set-up thread 63.9 M -> 64.0 M;
// 185 -> 109 tool buttons made; peak resident 41.6 -> 40.5 MB.  Whole processes, the two drivers
// paired run by run, medians of the pairs' ratios: 60 pairs at load 5.5-6, wall 0.968 and
// processor time 0.970 of before (82 against 84 ms); 80 pairs at load 2.2, before run first in
// each pair, 0.974 and 0.957 (80 against 81 ms).  Each driver paired with the hello-world, 40 pairs
// each, in turn, load 2.1-2.4: wall ratio 1.245 and 1.307 (processor time 1.413 and 1.371), the
// main line's 1.335 and 1.434 (1.449 and 1.459).  This benchmark, the main line's and this one in
// turn with the order turned every round, 41 rounds a run, six runs each a set, medians of the
// runs' ratios: at load 3.2-5.1, 1.389 -> 1.340 (the program 89.5 -> 82.6 ms); at load 2.4-3.1,
// 1.42 -> 1.39 (81 -> 79 ms); at load 2.2-3.9, the machine turning faster during the set, 1.215
// -> 1.164 (ahead in five pairs of runs of six); at load 1.9-2.6, 1.176 -> 1.129 (58.1 -> 56.0 ms
// against 49-50 ms, ahead in all six).  At load 6-12 (21 rounds a run) the runs' ratios spread
// 0.92-1.67 and did not resolve the change.  The
// context-bar screen run of both programs (its six shots: the start, the text bar, a word made
// bold, the input bar, the palettes, a template) is the same to the pixel but for the caret's
// blink and the status bar's free-memory figure in the first shot.
// Left: the plot bars' 22 labels are still measured at start-up, though their boxes end their
// bars as the text bar's does (one label is the spreadsheet bar's too, whose box places its
// field); the palettes' three tool boxes (3.5 M) are still made at start-up.
//
// Thirteenth round (callgrind, main thread and set-up thread apart, offscreen; before = this
// branch's driver before the round, and the main line's; each run pinned to the same 2 cores): the
// text bar lists the device's fonts when it is first shown instead of when the frame makes its
// hidden bars (the font box's size is its resource's, whatever it lists), and in one insertion
// (ComboBox::appendEntries, QComboBox::addItems) where each of the 115 names went in on its own;
// and menus read an item's id from its action's data without QVariant::toUInt's general conversion
// (14,466 reads in a start-up and shut-down).  The main thread 92.59 M -> 90.27 M instructions (the
// context bars 14.49 M -> 12.60 M, the text bar's constructor 9.88 M -> 7.99 M, its font list 1.89
// M now at its first showing; the menus' id lookups 3.17 M -> 2.85 M), the set-up thread 64.15 M ->
// 64.07 M.  Wall time does not resolve it.  The three programs and the hello-world interleaved,
// runs of 31 rounds: ten runs at load 2.3-2.5 with the font list alone, medians of the runs' ratios
// main line 1.492, before 1.448, this one 1.413 (ahead of before in all ten; the program 69.7 ->
// 68.3 ms against 48.2 ms); ten at load 3.8-4.4, 1.554, 1.479, 1.484 (ahead in three); ten at load
// 6.3, 1.570, 1.497, 1.512 (ahead in three).  The place in a round counts: before and this one
// alone, 41 rounds, eight runs each way at load 4.9-6.1, before run first 1.547 -> 1.512 (ahead in
// seven), this one run first 1.520 -> 1.531 (ahead in two): the program started first in a round is
// slower by more than the change gives (the mean of the two orders: 0.012, about 0.4 ms).  With the
// order turned every round, runs of 41 rounds at load 4-6: ten runs 1.497 -> 1.515 (ahead in
// three), eight more 1.541 -> 1.504 (ahead in five), the program's CPU time (user and system)
// alike.  This benchmark, the main line's and this one in turn, eight runs each at load 3.6-6.0:
// medians of the runs' ratios 1.615 -> 1.561, under 1.5 in two of the eight (the main line's in
// none).  Short of 1.5 reliably.
// Left: the text bar's controls (resource 2000: a list box and two editable combo boxes, 7.5 M, of
// it the editable combo boxes 3.9 M and the dialog font's engine 3.0 M, which the next bar's
// controls would then load) made at its first showing: their sizes are the resource's (150, 170 and
// 56 by 22 pixels), so the bar's size could be laid out without them, but widgets made later come
// last in the window's focus chain, and that Tab and Shift+Tab still reach the same widgets from
// them would have to be shown first.  The hidden bars' tool boxes: 185 buttons, 3.0 M made and 1.1
// M shown.
//
// Twelfth round (page faults and failed opens; before = the main line's driver and libraries; the
// three programs interleaved, each run pinned to the same 2 cores, medians of wall time): the
// fonts' set-up thread starts its heap with a 4 MB reserve offered for huge pages
// (os_thread_heap_offer_huge_pages, platform/os/pages.h), as the main heap's is: the C library
// gives the thread a heap of its own, which grew a 4 KB page at a time (149 mprotect calls, about
// 230 faults for the 1 MB that FcInit, Qt's font database and the labels' job fill), now 3 calls
// and one huge page; the thread's faults 312 -> 88, the process's 1,463 -> 1,239 (the hello-world's
// 1,299).  And the seven libraries the programs link are built into one folder, build/<tree>/lib,
// where each had its own: the loader tried each of the seven run-path folders (and their
// hardware-capability subfolders) for every system library before the system's folders, 409 failed
// opens -> 201 (the hello-world's 168); the load alone (the process ended by its first constructor,
// 41 rounds, three runs) 0.2-0.6 ms shorter.  Instructions are the same (callgrind, threads apart:
// the main thread 92.57 M -> 92.59 M, the set-up thread 64.00 M -> 64.01 M).  The ratio, the three
// programs interleaved, runs of 31 rounds each: eight runs at load 3.7-3.9, medians of the runs'
// ratios 1.651 -> 1.583 (the program 52.8 -> 51.3 ms against 31.7 ms), eight more at load 2.4-2.9,
// 1.580 -> 1.566 (52.4 -> 50.7 ms against 31.7 ms), this one ahead in fourteen runs of the sixteen;
// six runs at load 1.7-2.0 with the heap change alone: 1.580 -> 1.532 (46.1 -> 44.4 ms against 29.2
// ms).  This benchmark, the main line's and this one in turn, six runs each at load 3.8-4.4:
// medians of the runs' ratios 1.532 -> 1.454 (the program 64.3 and 63.1 ms), six more at load
// 2.4-2.9: 1.594 -> 1.471 (58.4 and 57.4 ms), with the hello-world's own medians spread 28-48 ms:
// under 1.5 in eight of those twelve runs (the main line's in two), and in four of the sixteen
// runs of the three programs interleaved (the main line's in two).
// Where the rest goes (marks, one start-up at a time, 2 cores, load 1-2): before main() 17-18 ms
// (the hello-world 13-15 ms: the program's and our libraries' 135 faults more); main() to the wait
// for the fonts 8-9 ms; the set-up thread's FcInit 7-11 ms (two speeds of the virtual machine: the
// same with the main thread asleep meanwhile) and Qt's font database 2-3.5 ms (2.9-4.9 ms before),
// so that the main thread still waits 1-7 ms; after the wait the frame 11-12 ms (the context bars
// 14.5 M instructions, the text bar 9.9 M of them: the first dialog's font engine and Qt's editable
// combo boxes), the first paint 3.3 ms, the palettes and the library's set-up 1.1-1.8 ms, the new
// worksheet 2.1 ms, the first pass of the loop 1.5 ms; the loop to the exit 7.2 ms (the shut-down
// 2.0 ms, the application object 1.1 ms, the kernel's end of the process 3.7 ms against the
// hello-world's 3.3-3.9 ms).  On this machine a fresh 4 KB anonymous page costs about 3 us, a huge
// page's fault 0.2 ms (1.7 ms for memory the virtual machine has not used before).
// Tried and dropped: faulting in the main heap's next huge pages (the first 8 MB of its reserve,
// which a start-up fills) while the main thread waits for the fonts (MADV_POPULATE_WRITE, one huge
// page a step until the fonts are ready): five runs of 31 rounds, with and without, at load 2.9,
// ratios of the drivers 0.98-1.02, no gain.
//
// Eleventh round (callgrind, main thread and set-up thread, offscreen; before = the main line's
// driver; the benchmark of both run in turn, each pinned to the same 2 cores): the bar images'
// registration measures the labels it measures itself (the bars' words) before it takes the
// palettes' labels from the set-up thread, so that the two run side by side (timed with marks on an
// idle machine: the main thread waited 0.8 ms there, now 0.02 ms: the job has ended by then), and
// the frame loads Qt's image format plugins (gui::loadImageFormats) before its first text, in the
// wait for the fonts, where its menu bar's extension button loaded them after the context bars (1.2
// ms by the marks, 28 page faults).  The main thread 92.5 M -> 92.6 M instructions (the frame's
// menu bar 4.69 M -> 2.12 M, the plugins' 2.64 M now in front of the wait; listing the formats
// costs 0.12 M more than the icon did), the set-up thread 64.0 M.  By the marks (one start-up, 2
// cores, load 2.5-4.7) the main thread reaches the wait 5.5 -> 7.2 ms after main() and leaves it at
// 11 ms as before; about 4 ms of waiting are left there, and everything after it needs a font.  The
// ratio, medians of the runs' ratios (21 rounds each), thirty runs each at load 3.0-4.7: 1.683 ->
// 1.634 (the program 56.3 -> 54.5 ms against 33.2 and 33.1 ms; the three sets of ten: 1.685 ->
// 1.616, 1.683 -> 1.633, 1.671 -> 1.648); at load 1.7-2.0, ten runs each: 1.669 -> 1.626 (54.8 ->
// 53.9 ms against 32.8 and 32.4 ms).  Short of 1.5.
// Where the rest goes (marks, load 3-4.7, from a spawn through taskset to the end of the wait for
// the process, against the hello-world's): before main() 14.4 against 11.5 ms (our eight libraries
// more, 142 page faults more, and the build tree's seven runpath folders, which the loader tries,
// each in its hardware-capability subfolders, before the system's for every library: 347 failed
// opens against 168); main() to the event loop 26.8 against 16.6 ms; the event loop to the exit 6.3
// against 3.8 ms (the shut-down 1.7 ms, the application object's deletion 1.2 ms).  The set-up
// thread's FcInit (6.9 ms alone) and Qt's font database (2.7 ms) set the wait: Qt's part is
// fontconfig's list of all 288 fonts (8.3 M) and their registration (7.4 M).
// Left, not tried: one output folder for our libraries in the build tree (one runpath folder); the
// style's standard icons of the menu bar and the worksheet window's frame (read from files at each
// call, font-free, but made inside Qt's widgets).
//
// Tenth round (callgrind, whole process, offscreen; before = the main line's driver; the
// benchmark of both run in turn, each pinned to the same 2 cores): the fonts are set up on a
// thread of their own (platform/gui/font_setup.h), which runProgram starts before the
// QApplication: fontconfig's configuration, then Qt's font database once the application object
// exists, then the palettes' labels (the Symbol face's letters, Liberation Serif italic), while
// the main thread makes the application object, reads the resources and builds the first two
// menu bars' menus (which need no font) and then waits for the fonts at its first text (the
// status bar's samples); the bars' words in Liberation Sans stay on the main thread, which loads
// that engine for the shown bar anyway.  At the end, the last worksheet window's going no longer
// switches the frame to its default menu bar and tool box or runs the menu rules, as it no
// longer showed the default context bar.  The main thread 160.4 M -> 92.5 M instructions
// (KMainFrame's constructor 97.5 M -> 37.3 M: the status bar 55.2 M -> 4.9 M, the labels' widths
// 20.8 M -> 5.7 M; the shut-down 7.24 M -> 5.11 M), the set-up thread 64.0 M (FcInit 33.2 M,
// Qt's font database 16.8 M, the palettes' labels 13.3 M with the Symbol face's character map
// built once instead of five times), the process 160.5 M -> 156.5 M against the hello-world's
// 85.7 M.  Timed with marks on the main thread (one start-up, 2 cores): the main thread reaches
// its first text 4.5 ms after main() and waits about 5 ms there; the thread's FcInit takes
// 7.5 ms (6.9 ms alone on an idle main thread) and Qt's database 2.5 ms.  The ratio, medians of
// the runs' ratios (21 rounds each): at load 1.8-2.2, eight runs each, 1.664 -> 1.549 (the
// program 47.0 -> 43.4 ms against 28.3 and 28.2 ms; every run of this one 1.53-1.57, of the main
// line's 1.65-1.69); at load 2.7-3.0, ten runs each, 1.652 -> 1.589 (48.8 -> 47.4 ms against
// 29.6 and 29.5 ms) (these two before the shut-down change); at load 4.8-5.2, ten runs each,
// 1.646 -> 1.614 (49.8 -> 47.5 ms against 30.0 and 29.6 ms); at load 4.4-4.7 the hello-world's
// own medians spread 28-40 ms and the ratio did not resolve (1.58 and 1.66; the program 54.9 ->
// 52.1 ms).  The screens are the same to the pixel (the context-bar screen run of both programs,
// its six shots) but for the status bar's free-memory figure and, at the start, the caret's
// blink.
// Tried and dropped: loading fontconfig's configuration on the thread with the main thread
// waiting only at the frame, without the rest (FcInit alone in parallel ran 8-9 ms against the
// main thread's 4 ms of other work, no gain); a new thread left to the scheduler's placement (it
// waited on its creator's busy CPU until the next balancing, 2.5-6 ms); the Liberation Sans words
// on the thread too (their engine is loaded on the main thread a moment later for the shown bar;
// the main thread waited 3.4 ms for the longer job); making one of the style's standard icons
// during the wait so that Qt's image format plugins load there (3.4 M instructions moved, 1.572
// and 1.565 in eight runs each, not resolved).
// Left on the main thread: the context bars 14.5 M (their dialogs' controls 8.5 M), the new
// worksheet 7.3 M, the first event-loop pass 5.3 M, the shut-down 5.1 M, three font engines
// 9.0 M (the status bar's, the bars' words', the dialogs'), which Qt keeps per thread; the loader
// at start 20.3 M.
//
// Ninth round (callgrind, whole process, offscreen; before = the main line's driver): the text
// bar's B, I and U are measured when the bar is first shown instead of at start-up (its tool box
// ends the bar, so its buttons' widths place nothing else, and until then its blank faces have the
// least width and the same height), and the frame shows no other context bar once its windows have
// gone for good at the end of the program (the last worksheet window's going asked for the text
// bar, whose images were drawn for nobody).  Two font engines (Liberation Serif bold and regular,
// loaded for those two letters alone) are no longer loaded: 169.1 M -> 160.5 M instructions against
// the hello-world's 85.7 M, the start-up proper 129.4 M -> 122.2 M (the labels' widths 27.0 M ->
// 19.9 M, font engines loaded 22.1 M -> 16.0 M), shut-down 8.54 M -> 7.23 M.  The context-bar
// screen run of both programs (the start, the text bar, a word made bold on it) is the same to the
// pixel but for the status bar's free-memory figure and, at the start, the caret's blink.  Wall
// time did not resolve the change: at load 12-14, not pinned, seven interleaved runs of this
// benchmark (21 rounds each) of the main line's and this one: medians of the runs' ratios 1.40 and
// 1.41 (spread 1.16-1.46 and 1.15-1.46), the program 233 and 229 ms against 180 and 172 ms.  CPU
// time (user and system) did: the two drivers and the hello-world started in turn, 41 rounds at
// load 11-15, medians 195.9 -> 185.1 ms against 144.7 ms (ratio 1.35 -> 1.28), wall 221.8 and 220.5
// ms against 176.2 ms.
// Left: the font database's set-up 49.7 M (the hello-world pays it too); the labels' widths 19.9 M
// (Liberation Sans for the input bars' and plot bars' words, the Symbol face's 55 letters and
// Liberation Serif italic for the palettes, whose sizes place them at start-up); the context bars
// 14.5 M (the text bar 9.9 M: its combo boxes 5 M, the dialog font's engine 3 M, which something
// else loads a moment later anyway, the font list 1.9 M); the menu bars 12.2 M; the new worksheet
// 12.4 M.  Measuring the dialog controls' average character width only for dialogs sized in dialog
// units (the bars' controls are sized in pixels) was tried and dropped: the same engine is loaded a
// moment later, 160.55 M -> 160.56 M.
//
// Eighth round (callgrind, whole process, offscreen; before = the main line's driver): the context
// bars' button images are drawn at a bar's first showing, as the palettes' are (every label is
// still measured at start-up, since a bar's layout follows its images' sizes, and registered as a
// blank face); the resource text is read with a quoted text's runs taken whole and one pair of
// word lists for all lines; every shared library of ours binds calls to its own functions at link
// time (-Bsymbolic-functions, which tovu and plot had alone).  174.0 M -> 169.1 M instructions
// against the hello-world's 85.8 M, the start-up proper 134.4 M -> 129.3 M: the label images
// 32.3 M -> 28.0 M (the shown bar's eight faces, drawn at its showing, 1.1 M of the context bar's
// 1.8 M), the resources 6.15 M -> 4.50 M, the loader at start 20.55 M -> 20.30 M (symbol
// relocations 12,521 -> 12,294 by its statistics, 14,470 -> 14,047 with the lazy ones; the
// hello-world 15.4 M and 10,664).  Shut-down 8.07 M -> 8.52 M: the frame shows its default bar,
// the text bar, when its last worksheet window goes, so the text bar's faces are drawn then.
// Measuring the context bars' labels at a bar's first showing too (the bar laid out again then)
// was tried and dropped: it saves two of the three Liberation Serif engines at start (the
// palettes' italic e and i need the third), but the shut-down's text bar loads them again, 169.1 M
// -> 168.2 M for the whole process.  The shown screens are the same to the pixel (the context-bar
// screen run of both drivers: only the status bar's free-memory figure differs).  Wall time did
// not resolve the change: at load 15-17, seven interleaved runs of this benchmark (21 rounds each)
// of the main line's and this one: medians of the runs' ratios 1.41 and 1.41 (spread 1.30-1.65 and
// 1.18-1.83), the program 150 and 155 ms against 104 and 94 ms; seven more at load 11-13: 1.38 and
// 1.47 (1.24-1.65 and 1.36-1.67), 161 and 158 ms against 112 and 107 ms.  Left on the main thread:
// the font database's set-up 49.7 M (the hello-world pays it too); the labels' widths 27.0 M,
// nearly all of it five font engines (three of Liberation Serif, two of them for the text bar's B
// and U alone) and the outlines of the Symbol face's 55 letters; the context bars 14.5 M (the text
// bar 9.9 M: its combo boxes 5 M, the dialog font's engine 3 M, the font list 1.9 M), all made at
// start-up because the frame's layout takes the tallest bar's height; the menu bars 12.2 M (two
// built from 184 items, 5.1 M; Qt's menu bar 5.7 M); the new worksheet 12.4 M; the loader's extra
// 5 M over the hello-world's, most of it Qt's print support library (849 bindings), which the GUI
// library needs.  The toolchain's lld 14 has no packed relative relocations
// (-z pack-relative-relocs came with lld 15), and --as-needed drops no library.
//
// Seventh round: a worksheet's in-process kernel is loaded and started by its session's first
// statement, which the kernel poll runs after the window has been drawn, instead of on a thread
// of its own while the frame is built; the driver ends before that statement, so its process
// never loads the kernel library.  Before, under callgrind (RelWithDebInfo): 190.3 M
// instructions, of which the load on its thread 15.5 M and the kernel's start 0.65 M on the main
// thread; under perf the loading thread held 13.5 % of the process's samples (page-table work
// and symbol lookups).  Measured in the sanitizer build (Debug -O1, ASan and UBSan, leak check
// off), the two drivers interleaved with the hello-world, 9 rounds at load 20-22: 1,644.6 ->
// 1,324.1 ms against 484.3 ms (ratio 3.40 -> 2.73); perf stat, 5 runs: CPU 1,483 -> 1,049 ms,
// page faults 25,967 -> 19,004.  RelWithDebInfo before, 15 interleaved rounds at load 11.8:
// 249.2 ms against 153.8 ms (1.62).
// RelWithDebInfo, the benchmark of the main line and this one run in turn, six runs of 9 rounds
// each at load 18-21 (other builds on every core): medians of the runs' ratios 1.45 -> 1.39
// (each run's ratio spread 1.35-1.60 before and 1.20-1.65 after), the program 903 -> 829 ms
// against 645 and 633 ms.  Under perf (20 starts of the driver) the kernel library is not in the
// process at all; the kernel's page-fault and TLB work is 41 % of the samples and the dynamic
// loader at start 23 %.
//
// Sixth round (callgrind, whole process, offscreen, a fresh configuration): the palettes' button
// images are drawn at their first showing instead of at start-up (170 of the 256 images; their
// labels are still measured, since a palette's size follows them), and a tool box from a
// resource is laid out once instead of after each item.  206.5 M -> 190.4 M instructions (the
// images' drawing 19.6 M -> 4.6 M, the tool boxes 8.8 M -> 7.1 M of which their layouts 2.1 M
// -> 0.35 M); the shown palettes' faces are the same to the pixel (80,840 pixels compared).  Wall
// and CPU time did not resolve the difference: at load 20-21, 31 interleaved rounds, 319.9 ->
// 327.6 ms wall and 270.8 -> 272.3 ms CPU against the hello-world's 199.6 and 164.3 ms (ratio
// 1.60 -> 1.64); at load 33-36 single runs spread 0.55-1.7x.  Left on the main thread: the font
// database's set-up 49.7 M (the hello-world pays it too), seven font engines 22.1 M (five of
// them loaded to measure the button labels), the context bars 14.5 M, the menus 5.1 M.
//
// Fifth round (callgrind, whole process; 31 interleaved rounds of the hello-world, the driver of
// the branch point with its own libraries, and this one): the kernel library is loaded with its
// own libraries binding among themselves first, which took its load on its thread from 52.8 M
// to 15.4 M instructions, and the palettes recolour their images when first shown (the main
// thread 199.9 M -> 189.7 M, the hello-world 85.7 M).  At load 8.5: wall 57.6 -> 51.7 ms against
// 22.3 ms, ratio 2.58 -> 2.32, CPU 65.8 -> 54.4 ms (21.7 ms); at load 19.4: 215.4 -> 202.7 ms
// against 70.6 ms, 3.05 -> 2.87, CPU 85.6 -> 73.6 ms (32.9 ms).  Left on the main thread: the
// bar images 46.9 M (27 M of it loading five font engines for their labels' widths, 19.6 M
// drawing 256 images, 182 of them the hidden palettes'), the font database's set-up 49.7 M (the
// hello-world pays it too), the hidden context bars 15 M, the menu bars 12 M, the new worksheet's
// window 12.9 M, the program's relocations at start 21 M (the hello-world 15.4 M), shut-down 7 M.
// The palettes' sizes are measured when they are made (the options place them by their sizes),
// so their images' widths, and the font engines behind them, cannot simply wait for a showing.
//
// Fourth round (the programs pinned to cores 2-7, 31 rounds each; before = the driver built from
// the branch point with that tree's libraries): at load 13-14, wall 758 -> 736 ms, 746 -> 639 ms
// and 708 -> 550 ms against 449, 451 and 420 ms, ratios 1.69 -> 1.64, 1.66 -> 1.42 and
// 1.69 -> 1.31 (every core busy: wall about twice CPU); at load 4-5, 228 -> 182 ms and
// 198 -> 168 ms against 121 and 110 ms, 1.88 -> 1.50 and 1.80 -> 1.53.  This program, pinned
// the same way: 1.53 (load 14) and 1.52 (load 5).  Minor faults 3,806 -> about 1,800 (the
// hello-world 1,366), CPU per start-up 422 -> 327 ms at load 13 (203 ms).  On the
// virtual machines this runs on a fresh 4 KB page costs 30 to 50 us (a small program touching
// 8 MB page by page: 33 us a page; the same 4 MB offered for huge pages: 0.4 ms in all), so the
// faults were about a third of the start-up's time: the frame's and the worksheet window's back
// buffers, Qt's backing store and the heap's growth, 1,300 of them in image fills alone.  What
// changed: a GUI program's heap serves blocks of up to 32 MB itself and starts with 24 MB
// offered for transparent huge pages (one fault per 2 MB), and a device's font sets its style
// hint and pitch, so that the painter draws with the engine the metrics measured with instead
// of a second one filled in from the application font (the button images loaded twelve engines
// for six fonts; 269.0 M -> 248.0 M instructions for the whole process, the images 67.5 M ->
// 46.5 M).  Maximum resident size 47.4 -> 48.0 to 49.5 MB.  Left: the dynamic loader at start
// (the hello-world pays the same), the kernel library's load on its thread (52 M instructions,
// nearly all symbol lookups; FLINT and NTL come linked with BIND_NOW, which a lazy dlopen does
// not undo), the button images (46.5 M) and the status bar's first text (54 M, the font
// database's set-up that the hello-world pays too).
//
// Third round (load average 14 to 23; the programs pinned to 4 cores unless said): the build
// of that time against the same before-driver, 31 rounds: 600 -> 666 ms and 648 -> 616 ms
// against 332 and 388 ms, ratios 1.81 -> 2.01 and 1.67 -> 1.59; the before-driver alone met 2.0
// in all five runs of that session (1.67 to 1.87).  The change of that round is small (each
// label's width measured once for both faces of its button image: 268.3 M instead of 269.6 M
// instructions for the whole process under callgrind, against the hello-world's 84.9 M), so
// the two columns differ by noise.  This program unpinned: 564 against 215 ms (2.62) at load
// 17, 1,138 against 524 ms (2.17) at load 18.  Loading the kernel library only from the event
// loop's first idle moment (so that start-up does not wait for it) was measured and dropped:
// the process still waits for the load before it ends, now after the frame instead of beside
// it, so the whole start-up got longer (752 and 902 ms against 641 and 798 ms).
//
// Second round (load average 15 to 20 throughout; every core busy): 31 rounds at load 19.8:
// wall 565 -> 429 ms (CPU 436 -> 365 ms, minor faults 4,034 -> 3,759) against the hello-world's
// 230 ms, ratio 2.45 -> 1.86; 21 rounds a few minutes earlier: 2.76 -> 2.24; this program
// unpinned: 2.20.  With the last change too (one device for the bar images), load 15 to 18,
// wall times doubled by the busy cores: 31 rounds 1,104 -> 781 ms against 435 ms, 2.54 -> 1.79;
// this program unpinned right after: 420 ms against 215 ms, 1.96.  Single runs spread 1.5x and
// more, so the goal of 2.0 is met in some runs and missed in others at that load.  What
// changed: a splash that is not shown (-nosplash) is still created but nothing is drawn into
// it (its picture, its back buffer and the first text's font set-up were 8 % of the process);
// the button images of the palettes and context bars are recoloured on their pixel rows
// instead of one drawing call per pixel (5 %, most of the palettes' cost), and drawn on one
// device that grows to the widest image instead of a new image and painter per button (their
// drawing 6.6 % -> 4.7 %).
//
// First round (load 7.5 to 7.8, 21 rounds): wall 312 -> 261 ms (CPU 313 -> 273 ms, minor faults
// 4,745 -> 4,034) against the hello-world's 126 ms, ratio 2.48 -> 2.08; 31 rounds right after:
// 354 -> 303 ms against 154 ms, 2.29 -> 1.97.  What changed: a window's back buffer is made at
// its first paint or drawing, at its last size, instead of at every resize; the in-process
// kernel library (GiNaC, CLN, FLINT) loads on a thread of its own while the frame is built; a
// font that changes only its colour keeps the device's Qt font, and the bar images share one
// device.
//
// Instructions (callgrind, whole process, third round): 269.6 M against the hello-world's
// 84.9 M.  Start-up proper 178.3 M: the frame 143.6 M (button images 68.8 M, most of it the
// loading of their five fonts and the rasterising of their glyphs; the status bar's first text
// 54.3 M, of which Qt's font database set-up 48.9 M, paid by the hello-world too; context bars
// 14.9 M; palettes 14.9 M); the kernel library's load on its thread 52.4 M (the same dlopen
// costs 22.5 M in a program of two objects: each of its ~14,000 symbol lookups first walks
// the program's ~57 objects); the dynamic loader at start 20.5 M (hello-world 15.3 M; by the
// loader's own statistics 36.0 M against 32.8 M cycles, so no link option for our seven
// libraries can save more than that difference).
//
// Left (perf, share of the process's samples after the second round): the dynamic loader at
// start 25 % (about what the hello-world pays: the loader's statistics count 10,664 symbol
// relocations at its start against our 12,500; the program and our seven libraries hold about
// 16,000 relocations, 10,300 of them relative ones in the program, Qt's three main libraries
// 35,000 relative ones alone, so fewer or merged libraries of ours would save little); the
// kernel library's loading on its thread 13 % (14,000 symbol bindings in FLINT, GiNaC, NTL and
// CLN); the status bar's first text measure 5 % (the font database's set-up, which the
// hello-world pays too); the bar images' drawing 4.7 %; the context bars 4 %; the frame's first
// paint into its 800 x 650 back buffer 5 % and Qt's backing store 5 % (fresh pages); the
// palettes 3 %.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_env.h"
#include "tests/support/build_paths.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs the program to its end; the wall time in ms, or a negative value when it failed.
double runOnce(const char* program, std::vector<std::string> args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_startup_whole_process_vs_qt_hello(benchmark::State& state) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::filesystem::path config = std::filesystem::temp_directory_path() / "kelvo_bench_startup_process";
    std::filesystem::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::vector<double> program, anchor;
    for (auto _ : state) {
        const double a = runOnce(build_paths::target_file("bench_startup_driver"), {"-nosplash"});
        const double b = runOnce(build_paths::target_file("bench_qt_hello_mdi"), {});
        if (a < 0 || b < 0) {
            state.SkipWithError("a start-up did not end well");
            break;
        }
        program.push_back(a);
        anchor.push_back(b);
    }
    state.counters["wkelvo_ms"] = median(program);
    state.counters["qt_hello_ms"] = median(anchor);
    state.counters["ratio"] = median(anchor) > 0 ? median(program) / median(anchor) : 0;
    std::filesystem::remove_all(config);
}
BENCHMARK(BM_startup_whole_process_vs_qt_hello)
    ->Iterations(bench_env::number("KELVO_BENCH_STARTS", 21))
    ->Unit(benchmark::kMillisecond);

}  // namespace
