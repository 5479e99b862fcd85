// The archive tool's commands: file bytes after each command, a round trip, messages and exit
// codes of the tool run as a process, damaged archives, interrupted rebuilds and concurrent runs.
#include "tools/arcman/arcman.h"

#include "arcman_fixture.h"
#include "tests/support/build_paths.h"
#include "tests/support/kill_sweep.h"
#include "tools/arcman/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

using namespace arcman_test;
using archive::archive_hash;
using archive::archive_table_buckets;

namespace {

// The result is a slot number, not a byte offset. A bucket is 4096 bytes, that is 64 slots of 64
// bytes, so the home slot is the first slot of the bucket the hash selects. With 3 buckets and a
// hash leaving remainder 1 the answer is slot 64, which starts at byte 64 * 64 = 4096 of the
// index.
std::uint64_t home_slot(const std::string& name, std::uint64_t buckets) {
    return (archive_hash(name) % buckets) * 64;
}

// Slot number of a live name in an index image, or -1.
long find_slot(const Bytes& index, const std::string& name) {
    // Scans every slot in order instead of probing from the hash, so a member is found wherever it
    // was stored. The tests can then compare the place found with the place the hash asks for.
    for (std::size_t s = 0; s < index.size() / 64; ++s)
        if (view_slot(index, s).name == name) return static_cast<long>(s);
    return -1;
}

// The generator's sequence depends on the seed alone, so a test can rebuild the same bytes at any
// time. Two sizes with one seed share their beginning, and size 0 gives an empty vector, which
// stands for an empty member.
Bytes pattern(std::size_t size, unsigned seed) {
    Bytes b(size);
    std::mt19937 rng(seed);
    for (auto& c : b) c = static_cast<std::uint8_t>(rng());
    return b;
}

// Compared byte for byte with the tool's error output, tabs and line ends included, so a change to
// the tool's usage text has to be made here too.
const char* const kUsage =
    "Usage:\tarcman -[au] archiveDir { fileName indexName }\n"
    "\tarcman -[plr] archiveDir\n"
    "\tarcman -c archiveDir tableSize\n"
    "\tarcman -x archiveDir { indexName fileName }\n"
    "\tarcman -d archiveDir { indexName }\n"
    "Commands:\n"
    "\t-c  create an archive with room for tableSize members\n"
    "\t-a  add each file under its index name\n"
    "\t-u  replace members by the files\n"
    "\t-x  extract members into the files\n"
    "\t-d  delete members\n"
    "\t-l  list the members\n"
    "\t-p  pack the data file (drop the space of deleted and replaced members)\n"
    "\t-r  rehash the index\n";

// The problem named on its own line, then the usage text.
std::string misuse(const std::string& problem) { return "arcman: " + problem + "\n" + kUsage; }

// ---- Bytes after each command, for several table sizes ----------------------------------

class ArcmanBytes : public ScratchTest, public ::testing::WithParamInterface<long> {};

// One long scenario: each step starts from the files the step before left, so the offsets below
// are running sums and a step cannot be moved or dropped without recomputing those after it.
TEST_P(ArcmanBytes, EachCommandLeavesTheExpectedBytes) {
    const long t = GetParam();
    // The bucket count comes from the tool's own sizing function. The expected index size and home
    // slots therefore follow the parameter without a second copy of that rule.
    const std::uint64_t buckets = archive_table_buckets(t);

    // -c: B buckets of zeros, a data file of one zero byte.
    make_archive(t);
    Bytes index = index_bytes();
    ASSERT_EQ(index.size(), buckets * 4096);
    EXPECT_TRUE(std::all_of(index.begin(), index.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(data_bytes(), Bytes{0});

    // -a: members appended from offset 1, slots at their home slots.
    const Bytes one = pattern(10, 1), two = pattern(300, 2), three = pattern(7, 3);
    write_bytes(path("one"), one);
    write_bytes(path("two"), two);
    write_bytes(path("three"), three);
    // The clock is read on both sides of the command because the stored time can only be
    // bracketed, not predicted. The values are cut to 32 bits, the width of the time field in a
    // slot.
    const std::uint32_t before = static_cast<std::uint32_t>(std::time(nullptr));
    RunResult r = run({"-a", arc(), path("one"), "alpha", path("two"), "beta"});
    const std::uint32_t after = static_cast<std::uint32_t>(std::time(nullptr));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    index = index_bytes();
    // Storing members fills slots in place, so the index keeps the size it was created with.
    ASSERT_EQ(index.size(), buckets * 4096);
    // "alpha" goes first, so it sits at its home slot; "beta" at its home slot or, when the
    // two share a home bucket, right behind "alpha".
    const SlotView alpha = view_slot(index, home_slot("alpha", buckets));
    // Searched for instead of computed, since a collision with "alpha" is possible for some table
    // sizes. The slot found is then checked against both permitted places and used again for the
    // update below.
    const long betaSlot = find_slot(index, "beta");
    const std::uint64_t betaHome = home_slot("beta", buckets);
    ASSERT_GE(betaSlot, 0);
    EXPECT_EQ(static_cast<std::uint64_t>(betaSlot),
              betaHome == home_slot("alpha", buckets) ? betaHome + 1 : betaHome);
    const SlotView beta = view_slot(index, static_cast<std::uint64_t>(betaSlot));
    EXPECT_EQ(alpha.name, "alpha");
    EXPECT_EQ(alpha.offset, 1u);
    EXPECT_EQ(alpha.length, 10u);
    EXPECT_GE(alpha.time, before);
    EXPECT_LE(alpha.time, after);
    EXPECT_EQ(beta.name, "beta");
    // The data file starts with one zero byte, so "alpha" covers offsets 1 to 10 and "beta" starts
    // at 1 + 10 = 11.
    EXPECT_EQ(beta.offset, 11u);
    EXPECT_EQ(beta.length, 300u);
    Bytes expectedData{0};
    expectedData.insert(expectedData.end(), one.begin(), one.end());
    expectedData.insert(expectedData.end(), two.begin(), two.end());
    EXPECT_EQ(data_bytes(), expectedData);

    // -u with a file no longer than the member: appended too, never written over the live
    // bytes; the old bytes stay as dead space until a pack.
    r = run({"-u", arc(), path("three"), "beta"});
    ASSERT_EQ(r.status, 0) << r.err;
    index = index_bytes();
    const SlotView b2 = view_slot(index, static_cast<std::uint64_t>(betaSlot));
    // The end of the data so far: 11 + 300 = 311. The 7 new bytes go there although they would fit
    // into the 300 that "beta" held.
    EXPECT_EQ(b2.offset, 311u);
    EXPECT_EQ(b2.length, 7u);
    expectedData.insert(expectedData.end(), three.begin(), three.end());
    EXPECT_EQ(data_bytes(), expectedData);

    // -u with a longer file: appended; the old bytes stay until a pack.
    r = run({"-u", arc(), path("two"), "alpha"});
    ASSERT_EQ(r.status, 0) << r.err;
    index = index_bytes();
    const SlotView a2 = view_slot(index, home_slot("alpha", buckets));
    // Appended behind the previous update: 311 + 7 = 318.
    EXPECT_EQ(a2.offset, 318u);
    EXPECT_EQ(a2.length, 300u);
    expectedData.insert(expectedData.end(), two.begin(), two.end());
    EXPECT_EQ(data_bytes(), expectedData);

    // -d: byte 0 := 1, byte 1 := 0, the rest of the slot and the data untouched.
    const Bytes beforeDelete = index;
    r = run({"-d", arc(), "alpha"});
    ASSERT_EQ(r.status, 0) << r.err;
    index = index_bytes();
    // home_slot gives a slot number, so it is multiplied by the slot size to index the raw bytes.
    const std::size_t at = home_slot("alpha", buckets) * 64;
    // The leading 1 tells a deleted slot from one never used, whose first byte is 0. For the same
    // reason no member's name may begin with that byte, a case the table of messages below covers.
    EXPECT_EQ(index[at], 1);
    EXPECT_EQ(index[at + 1], 0);
    for (std::size_t i = 2; i < 64; ++i) EXPECT_EQ(index[at + i], beforeDelete[at + i]) << i;
    EXPECT_EQ(data_bytes(), expectedData);

    // -a of a name with the same home bucket reuses the deleted slot.
    std::string sameHome;
    // Tries "s0", "s1" and so on until one falls into the bucket of "alpha". The name depends on
    // the bucket count, so it has to be searched for anew for each table size.
    for (int k = 0; sameHome.empty(); ++k) {
        const std::string n = "s" + std::to_string(k);
        if (archive_hash(n) % buckets == archive_hash("alpha") % buckets) sameHome = n;
    }
    r = run({"-a", arc(), path("one"), sameHome});
    ASSERT_EQ(r.status, 0) << r.err;
    index = index_bytes();
    EXPECT_EQ(view_slot(index, home_slot("alpha", buckets)).name, sameHome);
    // Only the slot is reused. The bytes are appended as for a new name, at 318 + 300 = 618.
    EXPECT_EQ(view_slot(index, home_slot("alpha", buckets)).offset, 618u);
    expectedData.insert(expectedData.end(), one.begin(), one.end());

    // -p: members contiguous from offset 1 in slot order, slot layout kept, other bytes kept.
    r = run({"-d", arc(), "beta"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes beforePack = index_bytes();
    r = run({"-p", arc()});
    ASSERT_EQ(r.status, 0) << r.err;
    index = index_bytes();
    ASSERT_EQ(index.size(), beforePack.size());
    const long s = find_slot(index, sameHome);
    ASSERT_GE(s, 0);
    // With "beta" deleted as well, one live member is left. It moves from offset 618 to 1,
    // directly behind the lead byte, and the data file shrinks to 11 bytes.
    EXPECT_EQ(view_slot(index, s).offset, 1u);
    EXPECT_EQ(view_slot(index, s).length, 10u);
    // Packing moves bytes without storing the member again, so its time must survive.
    EXPECT_EQ(view_slot(index, s).time, view_slot(beforePack, s).time);
    for (std::size_t i = 0; i < index.size(); ++i) {
        // A slot holds the name, its NUL, then the offset, the length and the time in 4 bytes
        // each. The range from name size + 1 up to, not including, name size + 5 is thus the
        // offset field, the one thing a pack may rewrite. All other bytes, those of deleted slots
        // included, have to match the index from before.
        const bool inNumbers = i >= static_cast<std::size_t>(s) * 64 + sameHome.size() + 1 &&
                               i < static_cast<std::size_t>(s) * 64 + sameHome.size() + 5;
        if (!inNumbers) {
            ASSERT_EQ(index[i], beforePack[i]) << "byte " << i;
        }
    }
    Bytes packed{0};
    packed.insert(packed.end(), one.begin(), one.end());
    EXPECT_EQ(data_bytes(), packed);

    // -r: 3 buckets for one entry, the entry first in its home bucket, data untouched.
    r = run({"-r", arc()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 index entries\n3 buckets\n0 entries in smallest bucket\n"
                     "1 entries in largest bucket\n");
    index = index_bytes();
    ASSERT_EQ(index.size(), 3u * 4096);
    // The bucket count is now 3 whatever the table size was, so the home slot is worked out again;
    // the one computed with the old count may be somewhere else or beyond the end.
    const std::uint64_t home = home_slot(sameHome, 3);
    EXPECT_EQ(view_slot(index, home).name, sameHome);
    EXPECT_EQ(view_slot(index, home).offset, 1u);
    // All slots but the entry's own are zero, which shows that a rehash drops the marks of deleted
    // slots, while the pack above kept them.
    for (std::size_t i = 0; i < index.size(); ++i) {
        if (i / 64 != home) {
            ASSERT_EQ(index[i], 0) << "byte " << i;
        }
    }
    EXPECT_EQ(data_bytes(), packed);
    // Both temporaries that a rebuild writes under these names must be gone once the command has
    // succeeded.
    EXPECT_FALSE(std::filesystem::exists(path("lib/ovlek.ind")));
    EXPECT_FALSE(std::filesystem::exists(path("lib/ovlek.lib")));
}

// From the smallest size to one of thousands, so that the scenario runs with different bucket
// counts and different home slots for the same names.
INSTANTIATE_TEST_SUITE_P(TableSizes, ArcmanBytes, ::testing::Values(1L, 96L, 1000L, 5000L));

// ---- Round trip --------------------------------------------------------------------------

class ArcmanRoundTrip : public ScratchTest {};

// The map holds what the archive should contain and is changed along with it. After each change of
// the files every member is extracted and compared with the map, so a fault shows up at the stage
// that caused it.
TEST_F(ArcmanRoundTrip, AddListExtractDeleteReaddPackRehashExtract) {
    make_archive(1000);
    constexpr int kMembers = 400;
    std::map<std::string, Bytes> members;
    std::vector<std::string> add{"-a", arc()};
    std::mt19937 rng(42);
    for (int i = 0; i < kMembers; ++i) {
        // Every seventh name is 30 characters longer, at most 7 + 3 + 30 = 40, which varies where
        // the number fields lie in a slot and stays within the limit of 51.
        const std::string name = "member_" + std::to_string(i) + (i % 7 == 0 ? std::string(30, 'x') : "");
        // Sizes run from 0 to 1999, so empty members are possible too. Both the sizes and the
        // contents come from fixed seeds, which makes a failure repeatable.
        const Bytes content = pattern(rng() % 2000, static_cast<unsigned>(i));
        const auto file = path("in" + std::to_string(i));
        write_bytes(file, content);
        members[name] = content;
        add.push_back(file.string());
        add.push_back(name);
    }
    RunResult r = run(add);
    ASSERT_EQ(r.status, 0) << r.err;

    r = run({"-l", arc()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> listed;
    std::istringstream lines(r.out);
    // The name column ends at the first space. This works because none of the names made above
    // contains one.
    for (std::string line; std::getline(lines, line);) listed.insert(line.substr(0, line.find(' ')));
    std::set<std::string> expectedNames;
    for (const auto& [name, content] : members) expectedNames.insert(name);
    EXPECT_EQ(listed, expectedNames);

    // Captures the map by reference, so each call checks the members of that moment. An ASSERT
    // inside a lambda leaves only the lambda: the failure is recorded, but the test goes on with
    // its next stage.
    auto extract_all = [&](const char* stage) {
        std::vector<std::string> x{"-x", arc()};
        int k = 0;
        for (const auto& [name, content] : members) {
            x.push_back(name);
            x.push_back(path("out" + std::to_string(k++)).string());
        }
        const RunResult rx = run(x);
        ASSERT_EQ(rx.status, 0) << stage << ": " << rx.err;
        EXPECT_EQ(rx.err, "") << stage;
        // Counting starts again because both loops walk the map in the same order; the number
        // alone ties an output file to its member.
        k = 0;
        for (const auto& [name, content] : members)
            ASSERT_EQ(read_bytes(path("out" + std::to_string(k++))), content) << stage << ": " << name;
    };
    extract_all("after adding");

    // Delete one member and store the name again: it goes back into its old slot.
    const std::string reused = members.begin()->first;
    // Taken before the delete, since find_slot can no longer find the name afterwards.
    const long oldSlot = find_slot(index_bytes(), reused);
    ASSERT_GE(oldSlot, 0);
    r = run({"-d", arc(), reused});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(find_slot(index_bytes(), reused), -1);
    // The slot keeps a deletion mark of 1 and does not return to 0, the value of a slot never
    // used.
    EXPECT_EQ(index_bytes()[static_cast<std::size_t>(oldSlot) * 64], 1);
    r = run({"-x", arc(), reused, path("gone").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arcman: \"" + reused + "\" not found in archive, skipping\n");
    // The new content differs from the old in seed and size, so a later extraction that returned
    // the dead bytes would be noticed.
    const Bytes again = pattern(123, 999);
    write_bytes(path("again"), again);
    r = run({"-a", arc(), path("again"), reused});
    ASSERT_EQ(r.status, 0) << r.err;
    members[reused] = again;
    EXPECT_EQ(find_slot(index_bytes(), reused), oldSlot);

    // Delete a quarter of the members.
    std::vector<std::string> del{"-d", arc()};
    int k = 0;
    // The counter advances for erased entries too, so entries 1, 5, 9 up to 397 go: 100 of the
    // 400. Entry 0, the name stored again above, is kept, and the later stages check its new
    // content. erase returns the next iterator because the erased one is no longer valid.
    for (auto it = members.begin(); it != members.end(); ++k) {
        if (k % 4 == 1) {
            del.push_back(it->first);
            it = members.erase(it);
        } else {
            ++it;
        }
    }
    r = run(del);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    extract_all("after deleting and re-adding");

    const std::size_t dataBefore = data_bytes().size();
    r = run({"-p", arc()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Starts at 1 for the lead byte. The packed file must hold that byte and the live members, and
    // nothing else.
    std::size_t total = 1;
    for (const auto& [name, content] : members) total += content.size();
    EXPECT_EQ(data_bytes().size(), total);
    // Guards the test itself: if the deletes and the re-add had left no dead space, the pack would
    // have had nothing to do.
    EXPECT_LT(total, dataBefore);
    extract_all("after packing");

    r = run({"-r", arc()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), std::to_string(members.size()) + " index entries");
    const Bytes rehashed = index_bytes();
    const std::uint64_t buckets = rehashed.size() / 4096;
    for (const auto& [name, content] : members) {
        // Dividing a slot number by 64 gives its bucket. After a rehash each of these members must
        // lie in its home bucket, with none pushed into a neighbour.
        const long slot = find_slot(rehashed, name);
        ASSERT_GE(slot, 0) << name;
        EXPECT_EQ(static_cast<std::uint64_t>(slot) / 64, archive_hash(name) % buckets) << name;
    }
    extract_all("after rehashing");
}

// ---- Messages and exit codes of the tool as a process ------------------------------------

class ArcmanProcess : public ScratchTest {
protected:
    // The base set-up comes first because the archive is made in the fixture's directory. The
    // result is one member of 11 bytes at offset 1, so the data file has 12 bytes; later offsets
    // and sizes in these tests build on that.
    void SetUp() override {
        ScratchTest::SetUp();
        make_archive(10);
        write_text(path("f"), "member text");
        ASSERT_EQ(run({"-a", arc(), path("f"), "present"}).status, 0);
    }
};

// The rows run in order against one archive that none of the failing commands may change. The
// rehash comes last, and its count of 1 entry also confirms that nothing was added on the way.
TEST_F(ArcmanProcess, MessagesAndExitCodes) {
    const std::string lib = arc();
    const std::string fresh = path("fresh").string();
    const std::string missing = path("missing").string();
    const std::string file = path("f").string();
    // One character over the limit. A slot of 64 bytes has to hold the name, its NUL and 12 bytes
    // of numbers, which leaves 64 - 1 - 12 = 51 for the name.
    const std::string name52(52, 'n');
    // Halves of an archive: only the data file, only the index.
    const std::string onlyData = path("onlydata").string(), onlyIndex = path("onlyindex").string();
    std::filesystem::create_directory(onlyData);
    std::filesystem::create_directory(onlyIndex);
    write_bytes(onlyData + "/kelvo.lib", Bytes{0});
    write_bytes(onlyIndex + "/kelvo.ind", Bytes(4096, 0));
    // One command line with the exact exit code and the complete text expected on each stream.
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
        std::string out;
    };
    // Two kinds of refusal are kept apart: a misused command prints its problem and the usage
    // text, while a well-formed request that cannot be met prints one line. For the table size,
    // "many" and "0" fall under the first; "-4", "100000" and a number too large for 64 bits fall
    // under the second.
    const Row rows[] = {
        {"no arguments", {}, 1, kUsage, ""},
        {"directory only", {lib}, 1, misuse("unknown command " + lib), ""},
        {"no minus", {"l", lib}, 1, misuse("unknown command l"), ""},
        {"lone minus", {"-", lib}, 1, misuse("unknown command -"), ""},
        {"unknown letter", {"-q", lib}, 1, misuse("unknown command -q"), ""},
        {"two letters", {"-ll", lib}, 1, misuse("unknown command -ll"), ""},
        {"command without directory", {"-l"}, 1, misuse("-l takes the archive directory only"), ""},
        {"list with operand", {"-l", lib, "x"}, 1, misuse("-l takes the archive directory only"), ""},
        {"add without pair", {"-a", lib, file}, 1,
         misuse("-a takes pairs of fileName and indexName after the archive directory"), ""},
        {"add odd operands", {"-a", lib, file, "n", file}, 1,
         "arcman: there must be an indexName for each fileName\n", ""},
        {"update odd operands", {"-u", lib, file, "n", file}, 1,
         "arcman: there must be an indexName for each fileName\n", ""},
        {"extract without pair", {"-x", lib, "n"}, 1,
         misuse("-x takes pairs of indexName and fileName after the archive directory"), ""},
        {"extract odd operands", {"-x", lib, "n", "f", "m"}, 1,
         "arcman: there must be a fileName for each indexName\n", ""},
        {"delete without names", {"-d", lib}, 1, misuse("-d takes indexNames after the archive directory"), ""},
        {"create without size", {"-c", fresh}, 1, misuse("-c takes the archive directory and a table size"), ""},
        {"create size not a number", {"-c", fresh, "many"}, 1,
         misuse("the table size is not a number from 1 to 99999: many"), ""},
        {"create size zero", {"-c", fresh, "0"}, 1, misuse("the table size is not a number from 1 to 99999: 0"), ""},
        {"create size too large", {"-c", fresh, "100000"}, 1,
         "arcman: the table size must be between 1 and 99999\n", ""},
        {"create size negative", {"-c", fresh, "-4"}, 1,
         "arcman: the table size must be between 1 and 99999\n", ""},
        {"create size huge", {"-c", fresh, "99999999999999999999999"}, 1,
         "arcman: the table size must be between 1 and 99999\n", ""},
        {"create over archive", {"-c", lib, "10"}, 1,
         "arcman: there is already an archive in \"" + lib + "\"\n", ""},
        {"create in missing directory", {"-c", missing + "/x", "10"}, 1,
         "arcman: the archive index file could not be created\n", ""},
        {"create beside a data file", {"-c", onlyData, "10"}, 1,
         "arcman: there is already an archive in \"" + onlyData + "\"\n", ""},
        {"create beside an index", {"-c", onlyIndex, "10"}, 1,
         "arcman: there is already an archive in \"" + onlyIndex + "\"\n", ""},
        {"list index without data", {"-l", onlyIndex}, 1,
         "arcman: there is no existing archive in \"" + onlyIndex + "\"\n", ""},
        {"add beside data without index", {"-a", onlyData, file, "n"}, 1,
         "arcman: there is no existing archive in \"" + onlyData + "\"\n", ""},
        {"list without archive", {"-l", missing}, 1,
         "arcman: there is no existing archive in \"" + missing + "\"\n", ""},
        {"add name too long", {"-a", lib, file, "ok", file, name52}, 1,
         "arcman: the name \"" + name52 + "\" is longer than 51 characters\n", ""},
        {"add name with deleted mark", {"-a", lib, file, "\x01z"}, 1,
         "arcman: the name \"\x01z\" cannot be stored: an index name cannot begin with the byte 0x01\n", ""},
        // An operand that is skipped makes the run fail once the others are done.
        {"add present name", {"-a", lib, file, "present"}, 1,
         "arcman: \"present\" already in archive, skipping\n", ""},
        {"add missing file", {"-a", lib, missing, "n"}, 1,
         "arcman: the file \"" + missing + "\" could not be opened, skipping\n", ""},
        {"add a directory", {"-a", lib, lib, "n"}, 1,
         "arcman: the file \"" + lib + "\" could not be opened, skipping\n", ""},
        {"update absent name", {"-u", lib, file, "absent"}, 1,
         "arcman: \"absent\" not found in archive, skipping\n", ""},
        {"extract absent name", {"-x", lib, "absent", path("o").string()}, 1,
         "arcman: \"absent\" not found in archive, skipping\n", ""},
        {"extract absent name among present ones",
         {"-x", lib, "present", path("o1").string(), "absent", path("o2").string(), "present", path("o3").string()}, 1,
         "arcman: \"absent\" not found in archive, skipping\n", ""},
        {"extract to unwritable path", {"-x", lib, "present", missing + "/o"}, 1,
         "arcman: file \"" + missing + "/o\" could not be opened, skipping\n", ""},
        {"delete absent name", {"-d", lib, "absent"}, 1,
         "arcman: \"absent\" not found in archive, skipping\n", ""},
        {"rehash", {"-r", lib}, 0, "",
         "1 index entries\n3 buckets\n0 entries in smallest bucket\n1 entries in largest bucket\n"},
    };
    for (const Row& row : rows) {
        const RunResult r = spawn(row.args);
        // EXPECT with the row's name, not ASSERT, so that one wrong message does not hide the
        // results of the rows after it.
        EXPECT_EQ(r.status, row.status) << row.name;
        EXPECT_EQ(r.err, row.err) << row.name;
        EXPECT_EQ(r.out, row.out) << row.name;
    }
    // None of the refused commands changed the archive or created one.
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(read_bytes(onlyData + "/kelvo.lib"), Bytes{0});
    EXPECT_FALSE(std::filesystem::exists(onlyData + "/kelvo.ind"));
    EXPECT_FALSE(std::filesystem::exists(onlyIndex + "/kelvo.lib"));
    const Bytes index = index_bytes();
    EXPECT_GE(find_slot(index, "present"), 0);
    EXPECT_EQ(find_slot(index, "ok"), -1);   // the long name stopped the whole command
    // Still 1 + 11 = 12 bytes. The refused adds and updates appended nothing, not even the bytes
    // of the pair that came before the name that was too long.
    EXPECT_EQ(data_bytes().size(), 1 + std::string("member text").size());
    // The present members around the absent one were extracted all the same.
    EXPECT_EQ(read_bytes(path("o1")), read_bytes(path("f")));
    EXPECT_EQ(read_bytes(path("o3")), read_bytes(path("f")));
}

// A listing or statistics that cannot be written are lost: the run fails and says so.
TEST_F(ArcmanProcess, OutputThatCannotBeWrittenFails) {
    for (const char* command : {"-l", "-r"}) {
        SCOPED_TRACE(command);
        // Every write to this device fails for lack of space. Output through stdio is buffered, so
        // the failure may appear only at a flush, and the tool has to check for it before it
        // reports success.
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        std::FILE* err = std::tmpfile();
        const std::string lib = arc();
        const char* argv[] = {"arcman", command, lib.c_str(), nullptr};
        // Called as a function because the test supplies the streams itself. The count is 3 and
        // the vector still ends with a null pointer, as for main.
        EXPECT_EQ(arcman_main(3, argv, full, err), 1);
        // Moves back to the start and also permits reading after writing on the same stream, which
        // the C library requires between the two.
        std::rewind(err);
        char text[128] = {};
        // fgets gives null if nothing was written. EXPECT_STREQ accepts that and reports a
        // mismatch, so a silent failure is caught as well.
        EXPECT_STREQ(std::fgets(text, sizeof text, err), "arcman: the standard output could not be written\n");
        std::fclose(err);
        std::fclose(full);
    }
}

// A data file that is not the archive's (overwritten from its start, or emptied) and an index
// entry placed over the data file's lead byte are reported; nothing is extracted or packed.
TEST_F(ArcmanProcess, DamagedDataFileIsReported) {
    const Bytes good = data_bytes();
    // The garbage has the size of the real file, so the lead byte is what gives it away and not
    // the length.
    const struct {
        const char* name;
        Bytes data;
        std::string err;
    } rows[] = {
        {"garbage in place of the data", pattern(good.size(), 7),
         "arcman: the archive is damaged: the data file does not begin with its zero byte (it holds " +
             std::to_string(good.size()) + " bytes of something else)\n"},
        {"empty data file", Bytes{}, "arcman: the archive is damaged: the data file is empty\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes data = row.data;
        // Indexing an empty vector is undefined, hence the test for the second row. The forced
        // value makes sure that the first byte is not the zero that marks a sound data file.
        if (!data.empty()) data[0] = 0x5a;   // the pattern's first byte could be 0
        write_bytes(arc() + "/kelvo.lib", data);
        // Removes what an earlier row may have left, so the check that follows speaks about this
        // run alone.
        std::filesystem::remove(path("out"));
        RunResult r = spawn({"-x", arc(), "present", path("out").string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, row.err);
        EXPECT_FALSE(std::filesystem::exists(path("out")));
        r = spawn({"-p", arc()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, row.err);
        // Compared with the altered copy, which is what was written to disk, and not with the
        // row's own bytes.
        EXPECT_EQ(data_bytes(), data);
    }
    // A slot whose member starts at the lead byte.
    write_bytes(arc() + "/kelvo.lib", good);
    Bytes index = index_bytes();
    // The offset field of "present": the slot's first byte, plus 7 for the name, plus 1 for its
    // NUL. Zeroing the 4 bytes from there gives offset 0, where the lead byte lies.
    const std::size_t at = static_cast<std::size_t>(find_slot(index, "present")) * 64 + std::string("present").size() + 1;
    for (std::size_t k = 0; k < 4; ++k) index[at + k] = 0;
    write_bytes(arc() + "/kelvo.ind", index);
    const RunResult r = spawn({"-x", arc(), "present", path("out").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arcman: the archive is damaged: \"present\" is placed at offset 0 of the data file\n");
    EXPECT_FALSE(std::filesystem::exists(path("out")));
}

TEST_F(ArcmanProcess, ListingColumnsAndDates) {
    // Set the stored times directly: recent, in the future, and before the earliest listed time.
    write_text(path("g"), "0123456789");
    ASSERT_EQ(run({"-a", arc(), path("g"), "future", path("g"), "old"}).status, 0);
    Bytes index = index_bytes();
    const std::time_t now = std::time(nullptr);
    const std::time_t recent = now - 3600;
    // The time lies behind the name, its NUL and two 4-byte numbers, so at name size + 1 + 4 + 4 =
    // name size + 9, highest byte first. Only the copy in memory changes; it has to be written
    // back before the tool is started.
    auto set_time = [&](const std::string& name, std::uint32_t t) {
        const std::size_t at = static_cast<std::size_t>(find_slot(index, name)) * 64 + name.size() + 9;
        index[at] = static_cast<std::uint8_t>(t >> 24);
        index[at + 1] = static_cast<std::uint8_t>(t >> 16);
        index[at + 2] = static_cast<std::uint8_t>(t >> 8);
        index[at + 3] = static_cast<std::uint8_t>(t);
    };
    set_time("present", static_cast<std::uint32_t>(recent));
    set_time("future", static_cast<std::uint32_t>(now + 1000));
    set_time("old", 799048799u);
    write_bytes(path("lib/kelvo.ind"), index);

    const RunResult r = spawn({"-l", arc()});
    ASSERT_EQ(r.status, 0) << r.err;
    struct tm local {};
    // The listing shows local time, so the expected text is built with the same conversion and
    // does not depend on the machine's time zone.
    localtime_r(&recent, &local);
    char date[32];
    std::snprintf(date, sizeof date, "%4d-%02d-%02d %2d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    // Names are padded to 48 columns: 7 + 41, 6 + 42 and 3 + 45. The last two columns are offset
    // and length: 11 bytes at 1, then 10 bytes at 1 + 11 = 12, then 10 at 12 + 10 = 22. Only the
    // recent time is shown as a date; the other two leave blanks.
    std::map<std::string, std::string> expected{
        {"present", "present" + std::string(41, ' ') + " " + date + " " + "       1    11\n"},
        {"future", "future" + std::string(42, ' ') + " " + std::string(14, ' ') + " " + "      12    10\n"},
        {"old", "old" + std::string(45, ' ') + " " + std::string(14, ' ') + " " + "      22    10\n"},
    };
    std::istringstream lines(r.out);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        const std::string name = line.substr(0, line.find(' '));
        // Has to stop the test before the lookup with [], which would insert an unknown name and
        // so change the size compared at the end.
        ASSERT_TRUE(expected.count(name)) << line;
        EXPECT_EQ(line + "\n", expected[name]);
    }
    EXPECT_EQ(count, expected.size());
}

TEST_F(ArcmanProcess, FullIndexStopsTheCommandAfterStoringEarlierPairs) {
    // Table size 10 gives 3 buckets, 192 slots; one is taken by "present".
    std::vector<std::string> add{"-a", arc()};
    // 192 slots less the one in use leave room for "n0" to "n190". The last pair, "n191", is the
    // one refused, and the 191 before it stay stored.
    for (int i = 0; i < 192; ++i) {
        add.push_back(path("f").string());
        add.push_back("n" + std::to_string(i));
    }
    const RunResult r = spawn(add);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arcman: no more files can be added to the index\n");
    const Bytes index = index_bytes();
    EXPECT_GE(find_slot(index, "n190"), 0);
    EXPECT_EQ(find_slot(index, "n191"), -1);
    // A first byte above 1 means a live name: 0 would be a slot never used and 1 a deleted one.
    // Filling every slot also shows that a member whose home bucket is full is placed in another
    // one.
    for (std::size_t s = 0; s < 192; ++s) EXPECT_GT(index[s * 64], 1) << "slot " << s;
    // A deleted slot makes room again.
    ASSERT_EQ(run({"-d", arc(), "n5"}).status, 0);
    EXPECT_EQ(run({"-a", arc(), path("f"), "n191"}).status, 0);
}

// ---- Damaged archives --------------------------------------------------------------------

class ArcmanDamaged : public ScratchTest {
protected:
    // Leaves "a" at offset 1 and "d" at offset 11, each 10 bytes long, in a data file of 21 bytes.
    // The tests below cut and patch the files on the strength of these numbers.
    void SetUp() override {
        ScratchTest::SetUp();
        make_archive(10);
        write_text(path("f"), "0123456789");
        ASSERT_EQ(run({"-a", arc(), path("f"), "a", path("f"), "d"}).status, 0);
    }
};

TEST_F(ArcmanDamaged, EveryCommandRefusesADamagedIndex) {
    const Bytes good = index_bytes();
    // All 64 bytes of the slot are overwritten, number fields included, so that no zero is left in
    // it to end the name.
    Bytes noNul = good;
    std::memset(&noNul[64 * 64], 'q', 64);   // slot 64, home of "a", without a NUL
    struct Row {
        const char* name;
        Bytes index;
        std::string message;
    };
    // The partial bucket comes from the 3 buckets of this archive with one byte cut off: 3 * 4096
    // - 1 = 12287.
    const Row rows[] = {
        {"empty index", Bytes{}, "arcman: the archive index is damaged: it holds 0 bytes, less than one bucket of 4096\n"},
        {"short index", Bytes(100, 0), "arcman: the archive index is damaged: it holds 100 bytes, less than one bucket of 4096\n"},
        {"partial bucket", Bytes(good.begin(), good.end() - 1),
         "arcman: the archive index is damaged: its size of 12287 bytes is not a whole number of 4096-byte buckets\n"},
        {"slot without NUL", noNul, "arcman: the archive index is damaged: slot 64 holds a name without its terminating NUL\n"},
    };
    // All commands that read an existing index. None of them names "a", whose slot is the one
    // overwritten, so a refusal shows that damage counts even when it is not in the requested
    // member's slot.
    const std::vector<std::vector<std::string>> commands = {
        {"-l", arc()}, {"-x", arc(), "d", path("o").string()}, {"-d", arc(), "d"},
        {"-a", arc(), path("f").string(), "g"}, {"-u", arc(), path("f").string(), "d"},
        {"-p", arc()}, {"-r", arc()},
    };
    for (const Row& row : rows) {
        for (const auto& command : commands) {
            // Written again for each command, so a command that altered the index could not
            // influence the one after it.
            write_bytes(path("lib/kelvo.ind"), row.index);
            const RunResult r = spawn(command);
            EXPECT_EQ(r.status, 1) << row.name << " " << command[0];
            EXPECT_EQ(r.err, row.message) << row.name << " " << command[0];
            EXPECT_EQ(read_bytes(path("lib/kelvo.ind")), row.index) << row.name << " " << command[0];
            EXPECT_FALSE(std::filesystem::exists(path("lib/ovlek.ind"))) << row.name;
            EXPECT_FALSE(std::filesystem::exists(path("lib/ovlek.lib"))) << row.name;
        }
    }
}

// Slots that damage made look live are not listed as members: the listing says the index is
// damaged and ends with status 1, printing no names.
TEST_F(ArcmanDamaged, ListingRefusesSlotsTheirNamesDoNotLeadTo) {
    const Bytes good = index_bytes();
    // The strings are given explicit lengths because they contain NULs. Read as slots, the first
    // is a 4-byte name, a NUL, offset 0 0 0 1 and length 0 0 0 2; the second is "zz", a NUL,
    // offset 0 and length 2.
    struct Row {
        const char* name;
        std::size_t slot;
        std::string bytes;   // written at the slot's start
    } rows[] = {
        {"garbage name away from its home", 5, std::string("\x7f\x03zq\0\0\0\0\x01\0\0\0\x02", 13)},
        {"member at the data file's first byte", 7, std::string("zz\0\0\0\0\0\0\0\0\x02", 11)},
    };
    for (const Row& row : rows) {
        // Starts from the intact index each time, so that a row holds its own damage and not that
        // of the row before.
        Bytes damaged = good;
        std::memcpy(&damaged[64 * row.slot], row.bytes.data(), row.bytes.size());
        write_bytes(path("lib/kelvo.ind"), damaged);
        const RunResult r = spawn({"-l", arc()});
        EXPECT_EQ(r.status, 1) << row.name;
        EXPECT_EQ(r.out, "") << row.name;
        EXPECT_EQ(r.err, "arcman: the archive index is damaged: slot " + std::to_string(row.slot) +
                             " holds a member that its name does not lead to\n")
            << row.name;
    }
    // With the original bytes back the listing works again, so the refusals came from the patched
    // slots and not from something the runs did to the archive.
    write_bytes(path("lib/kelvo.ind"), good);
    EXPECT_EQ(spawn({"-l", arc()}).status, 0);
}

TEST_F(ArcmanDamaged, MembersBeyondTheDataFileAreRefused) {
    const Bytes data = data_bytes();
    // Keeps bytes 0 to 14. "a" ends at byte 10 and stays whole, while "d" would need bytes 11 to
    // 20 and has 4 of its 10 left.
    write_bytes(path("lib/kelvo.lib"), Bytes(data.begin(), data.begin() + 15));   // cuts "d"
    const Bytes index = index_bytes();
    const std::string beyond =
        "arcman: the archive is damaged: \"d\" (offset 11, length 10) reaches beyond the end of "
        "the data file (15 bytes)\n";
    RunResult r = spawn({"-x", arc(), "a", path("oa").string(), "d", path("od").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, beyond);
    EXPECT_EQ(read_text(path("oa")), "0123456789");   // pairs before the damage are done
    EXPECT_FALSE(std::filesystem::exists(path("od")));

    // A pack copies all live members, so it meets the damaged one without being given its name. It
    // has to stop before it replaces either file and take its temporaries with it.
    r = spawn({"-p", arc()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, beyond);
    EXPECT_EQ(index_bytes(), index);
    EXPECT_EQ(data_bytes().size(), 15u);
    EXPECT_FALSE(std::filesystem::exists(path("lib/ovlek.ind")));
    EXPECT_FALSE(std::filesystem::exists(path("lib/ovlek.lib")));

    write_text(path("short"), "xy");
    // The replacement is whole and only 2 bytes long, yet the update is refused because the entry
    // it would replace points beyond the file.
    r = spawn({"-u", arc(), path("short").string(), "d"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, beyond);
}

TEST_F(ArcmanDamaged, DataFileCannotGrowPastThirtyTwoBitOffsets) {
    // A sparse data file just below 4 GiB: the next member would not be addressable.
    std::filesystem::resize_file(path("lib/kelvo.lib"), 0xFFFFFFF0ull);
    const Bytes index = index_bytes();
    write_bytes(path("big"), Bytes(100, 7));
    const RunResult r = spawn({"-a", arc(), path("big").string(), "big"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arcman: \"" + path("big").string() +
                         "\" does not fit: the archive data file cannot grow beyond 4294967295 bytes\n");
    EXPECT_EQ(index_bytes(), index);
    // Neither file changed: the size has to be checked before any byte is appended.
    EXPECT_EQ(std::filesystem::file_size(path("lib/kelvo.lib")), 0xFFFFFFF0ull);
}

// ---- Interrupted rebuilds ----------------------------------------------------------------

class ArcmanRecovery : public ScratchTest {
public:
    // For the table's set-up steps.
    using ScratchTest::path;
    using ScratchTest::run;

protected:
    // The work is in prepare() so that the test can also build the same archive again for each of
    // its rows.
    void SetUp() override {
        ScratchTest::SetUp();
        prepare();
    }
    // An archive holding "two" behind the deleted "one", so that a pack moves it.
    void prepare() {
        // "one" takes 12 bytes from offset 1, so "two" lies at offset 13 with 6 bytes. A pack
        // moves it to offset 1, and the old and new layouts can thus be told apart by what a read
        // returns.
        make_archive(10);
        write_text(path("f1"), "first member");
        write_text(path("f2"), "second");
        ASSERT_EQ(run({"-a", arc(), path("f1"), "one", path("f2"), "two"}).status, 0);
        ASSERT_EQ(run({"-d", arc(), "one"}).status, 0);
    }
};

// Every entry of the archive directory: regular files with their bytes, other kinds by name.
std::map<std::string, Bytes> directory_state(const std::filesystem::path& dir) {
    // Keyed by relative path and sorted by the map, so two states compare equal whatever order the
    // directory is read in. It goes into subdirectories, so a file inside a directory that blocks
    // a temporary's name is covered too.
    std::map<std::string, Bytes> state;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = e.path().lexically_relative(dir).string();
        state[name] = e.is_regular_file() ? read_bytes(e.path()) : Bytes{'<', 'd', 'i', 'r', '>'};
    }
    return state;
}

// The states an interrupted rebuild (or something in a temporary's place) leaves.  Extracting
// and listing read the right bytes and change nothing, temporaries included; a rebuild settles
// the state first, or fails with one message and leaves the archive as it was.
TEST_F(ArcmanRecovery, ReadersLeaveTemporariesAndRebuildsSettleThem) {
    struct Row {
        const char* name;
        // Gets the fixture as a parameter because the table's functions have no access to it
        // otherwise. They go through a reference to the base class of the test, which is why path
        // and run have to be public there: protected members cannot be reached that way.
        std::function<void(ArcmanRecovery&)> leave;
        bool settles;   // whether a pack can clear the state
    };
    const Row rows[] = {
        {"unfinished rebuild before its commit",
         [](ArcmanRecovery& t) {
             write_text(t.path("lib/ovlek.ind"), "half an index");
             write_text(t.path("lib/ovlek.lib"), "half a data file");
         },
         true},
        {"pack stopped between its renames",
         [](ArcmanRecovery& t) {
             // The packed index is in place; its data still has the temporary's name.
             std::filesystem::copy(t.path("lib"), t.path("copy"));
             // The pack runs on a copy to obtain its finished files. Its index then replaces the
             // real one while its data goes under the temporary's name, and the real data file
             // stays old. A reader that took the old file would find "first " at offset 1 instead
             // of "second".
             ASSERT_EQ(t.run({"-p", t.path("copy").string()}).status, 0);
             std::filesystem::copy_file(t.path("copy/kelvo.ind"), t.path("lib/kelvo.ind"),
                                        std::filesystem::copy_options::overwrite_existing);
             std::filesystem::copy_file(t.path("copy/kelvo.lib"), t.path("lib/ovlek.lib"));
         },
         true},
        {"stray data temporary too short for the members",
         [](ArcmanRecovery& t) { write_text(t.path("lib/ovlek.lib"), "x"); }, true},
        {"directory in the index temporary's place",
         [](ArcmanRecovery& t) {
             // The file inside has to survive a failed pack, and the directory comparison after
             // the pack checks that it does.
             std::filesystem::create_directory(t.path("lib/ovlek.ind"));
             write_text(t.path("lib/ovlek.ind/inside"), "kept");
         },
         false},
        {"directory in the data temporary's place",
         [](ArcmanRecovery& t) { std::filesystem::create_directory(t.path("lib/ovlek.lib")); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both directories go before the next row: the archive is made afresh, and the second
        // row's copy needs a destination without files of the same names.
        std::filesystem::remove_all(path("lib"));
        std::filesystem::remove_all(path("copy"));
        prepare();
        row.leave(*this);
        // Taken after the row has left its state, so the temporaries belong to what must stay
        // unchanged.
        const auto before = directory_state(path("lib"));

        const RunResult x = spawn({"-x", arc(), "two", path("o").string()});
        ASSERT_EQ(x.status, 0) << x.err;
        EXPECT_EQ(read_text(path("o")), "second");
        const RunResult l = spawn({"-l", arc()});
        ASSERT_EQ(l.status, 0) << l.err;
        EXPECT_NE(l.out.find("two"), std::string::npos) << l.out;
        EXPECT_EQ(directory_state(path("lib")), before) << "a reader changed the archive directory";

        const RunResult p = spawn({"-p", arc()});
        // Either the pack clears both temporaries and the member still reads correctly, or it
        // fails and the directory is exactly as before. No result in between is accepted.
        if (row.settles) {
            ASSERT_EQ(p.status, 0) << p.err;
            EXPECT_FALSE(std::filesystem::exists(path("lib/ovlek.ind")));
            EXPECT_FALSE(std::filesystem::exists(path("lib/ovlek.lib")));
            ASSERT_EQ(spawn({"-x", arc(), "two", path("o").string()}).status, 0);
            EXPECT_EQ(read_text(path("o")), "second");
        } else {
            EXPECT_EQ(p.status, 1);
            EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
            EXPECT_NE(p.err.find("could not be removed"), std::string::npos) << p.err;
            EXPECT_EQ(directory_state(path("lib")), before) << "a failed pack changed the archive";
        }
    }
}

// ---- Concurrent runs ---------------------------------------------------------------------

TEST_F(ArcmanProcess, ConcurrentChangesAreSerialised) {
    // Eight writers add distinct members while packs and rehashes replace the files.
    constexpr int kWriters = 8, kPerWriter = 15;
    // The archive from the set-up is replaced by a larger one, with room for the 8 * 15 = 120
    // members the writers will store.
    ASSERT_EQ(run({"-d", arc(), "present"}).status, 0);
    std::filesystem::remove_all(arc());
    make_archive(500);
    std::vector<pid_t> children;
    // Numbers 0 to 7 are the writers, 8 is the pack and 9 the rehash. None is waited for in this
    // loop, so the processes can overlap.
    for (int w = 0; w < kWriters + 2; ++w) {
        std::vector<std::string> args;
        if (w == kWriters) {
            args = {"-p", arc()};
        } else if (w == kWriters + 1) {
            args = {"-r", arc()};
        } else {
            args = {"-a", arc()};
            for (int k = 0; k < kPerWriter; ++k) {
                const std::string tag = std::to_string(w) + "_" + std::to_string(k);
                // Each content names its writer and position, so bytes exchanged between two
                // members would show when they are read back.
                write_text(path("c" + tag), "content of " + tag);
                args.push_back(path("c" + tag).string());
                args.push_back("m" + tag);
            }
        }
        args.insert(args.begin(), build_paths::target_file("arcman"));
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::vector<char*> argv;
            // The array holds pointers into args, which stays alive until exec replaces the
            // process. If exec fails, the child leaves at once with 127 and so never runs on
            // through the test; the parent's status check reports it.
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        // All children must have ended before anything is extracted. Each has to exit normally
        // with 0: waiting for another process is allowed, failing because of it is not.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> x{"-x", arc()};
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kPerWriter; ++k) {
            const std::string tag = std::to_string(w) + "_" + std::to_string(k);
            x.push_back("m" + tag);
            x.push_back(path("o" + tag).string());
        }
    // A member lost because a rebuild worked from an older index, or because two writers took one
    // slot, would be missing here or hold another's content.
    const RunResult r = run(x);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kPerWriter; ++k) {
            const std::string tag = std::to_string(w) + "_" + std::to_string(k);
            EXPECT_EQ(read_text(path("o" + tag)), "content of " + tag);
        }
}

// ---- syncs ---------------------------------------------------------------------------------

// Whether every write to the index (kelvo.ind) in an strace log of the tool is followed by a
// sync of the same descriptor before it is closed or the process ends.  `writes` counts them.
bool index_writes_synced(const std::string& log, int& writes) {
    std::istringstream in(log);
    std::string line;
    // No index is open yet. Without a descriptor the writes in the log belong to other files and
    // are passed over.
    int fd = -1;
    bool pending = false, synced = true;
    writes = 0;
    // The first argument of the named call as a number, or -2 if the line holds no such call; -2
    // never equals the -1 that marks a closed index. For a line with "pwrite64(3, " it gives 3. It
    // searches inside the line because strace may put a process id in front.
    auto callOn = [&line](const char* call) {
        const std::size_t at = line.find(std::string(call) + "(");
        return at == std::string::npos ? -2 : std::atoi(line.c_str() + at + std::strlen(call) + 1);
    };
    while (std::getline(in, line)) {
        // The closing quote belongs to the pattern, so only a path ending in this file name
        // matches. A failed open returns -1, which leaves the descriptor unset.
        if (line.find("openat(") != std::string::npos && line.find("/kelvo.ind\"") != std::string::npos) {
            const std::size_t eq = line.rfind("= ");
            if (eq != std::string::npos) fd = std::atoi(line.c_str() + eq + 2);
        } else if (fd >= 0 && callOn("pwrite64") == fd) {
            pending = true;
            ++writes;
        } else if (fd >= 0 && (callOn("fsync") == fd || callOn("fdatasync") == fd)) {
            pending = false;
        } else if (fd >= 0 && callOn("close") == fd) {
            // A missing sync is remembered for good, because a later one on a reopened file must
            // not hide it. The descriptor is forgotten since the system may give its number to
            // another file.
            if (pending) synced = false;
            pending = false;
            fd = -1;
        }
    }
    // Writes still unsynced when the log ends count as a fault as well, for a process may end
    // without closing the file.
    return synced && !pending;
}

// Each command that changes slots in place syncs the index before it reports success: the
// last slot it wrote must not be lost to a power cut after the tool said it was done.
TEST_F(ScratchTest, SlotWritesReachTheDiskBeforeTheCommandEnds) {
    const std::string strace = kill_sweep::strace_path();
    ASSERT_FALSE(strace.empty()) << "strace is needed (scripts/packages.txt installs it)";
    make_archive(10);
    write_text(path("f1"), "one");
    write_text(path("f2"), "two, longer");
    // Stores "m1" first so that the traced update has a member to replace. The traced commands
    // depend on each other too: the delete removes the "m2" that the add stored.
    ASSERT_EQ(run({"-a", arc(), path("f1").string(), "m1"}).status, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"-a", arc(), path("f2").string(), "m2"},
        {"-u", arc(), path("f2").string(), "m1"},
        {"-d", arc(), "m2"},
    };
    for (const std::vector<std::string>& words : commands) {
        const std::string log = path("trace").string();
        // The leak check of a sanitizer build does not work under ptrace, which strace uses, and
        // would make the run fail, so it is turned off. Following child processes and tracing
        // close are both needed by the log reader above.
        std::string command = "ASAN_OPTIONS=detect_leaks=0 " + strace +
                              " -f -qq -e trace=openat,pwrite64,fsync,fdatasync,close -o '" + log + "' " +
                              build_paths::target_file("arcman");
        // The command goes through a shell, so each word is put in single quotes. A word must not
        // contain a single quote itself.
        for (const std::string& w : words) command += " '" + w + "'";
        // strace ends with the status of the program it traced, so 0 says that the tool itself
        // succeeded.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        int writes = 0;
        const std::string text = read_text(log);
        EXPECT_TRUE(index_writes_synced(text, writes)) << words[0] << "\n" << text;
        // A log without index writes would pass the sync check trivially, for instance if the tool
        // began to write through another system call.
        EXPECT_GT(writes, 0) << words[0] << "\n" << text;
    }
}

// The syncs of the data file (kelvo.lib) and the index writes in an strace log of the tool:
// `ordered` is false when a slot is written while member bytes written before it are not yet
// synced, the fault that a power cut turns into a slot naming bytes the disk never got.
struct DataSyncs {
    // Starts as true and is only ever cleared, so one slot written too early decides the result
    // for the whole log.
    bool ordered = true;
    int syncs = 0;
    int slotWrites = 0;
};
DataSyncs data_syncs(const std::string& log) {
    std::istringstream in(log);
    std::string line;
    // Both files are followed at once, since the order of events between them is what counts here.
    int indexFd = -1, dataFd = -1;
    bool unsynced = false;
    DataSyncs result;
    auto callOn = [&line](const char* call) {
        const std::size_t at = line.find(std::string(call) + "(");
        return at == std::string::npos ? -2 : std::atoi(line.c_str() + at + std::strlen(call) + 1);
    };
    while (std::getline(in, line)) {
        if (line.find("openat(") != std::string::npos && line.find(" = ") != std::string::npos) {
            // Takes the number behind the last " = ", the return value, because the path or flags
            // before it could hold the same characters.
            const int fd = std::atoi(line.c_str() + line.rfind(" = ") + 3);
            if (line.find("/kelvo.ind\"") != std::string::npos) indexFd = fd;
            if (line.find("/kelvo.lib\"") != std::string::npos) dataFd = fd;
        } else if (dataFd >= 0 && callOn("pwrite64") == dataFd) {
            unsynced = true;
        } else if (dataFd >= 0 && (callOn("fdatasync") == dataFd || callOn("fsync") == dataFd)) {
            // One sync covers all member bytes written before it, so a single flag is enough and
            // no count per member is needed.
            unsynced = false;
            ++result.syncs;
        } else if (indexFd >= 0 && callOn("pwrite64") == indexFd) {
            ++result.slotWrites;
            // A slot write does not clear the flag: until the data is synced, each further slot
            // written is a fault too.
            if (unsynced) result.ordered = false;
        }
    }
    return result;
}

// Members' bytes are synced before any slot naming them is written, however many members one
// command stores; a command storing several syncs the data file once, not once per member.
TEST_F(ScratchTest, MemberBytesReachTheDiskBeforeTheSlotsNamingThem) {
    const std::string strace = kill_sweep::strace_path();
    ASSERT_FALSE(strace.empty()) << "strace is needed (scripts/packages.txt installs it)";
    make_archive(10);
    write_text(path("f1"), "one");
    write_text(path("f2"), "two, longer");
    write_text(path("f3"), "three");
    // The rows build on each other: the last updates "m1" from the first and "m2" from the second.
    // It names "m1" twice, so 3 slots are written for 2 members and the later file has to win.
    const struct {
        const char* name;
        std::vector<std::string> words;
        int slotWrites;
    } rows[] = {
        {"add one", {"-a", arc(), path("f1").string(), "m1"}, 1},
        {"add three", {"-a", arc(), path("f1").string(), "m2", path("f2").string(), "m3",
                       path("f3").string(), "m4"}, 3},
        {"update two, one twice", {"-u", arc(), path("f2").string(), "m1", path("f3").string(), "m2",
                                   path("f1").string(), "m1"}, 3},
    };
    for (const auto& row : rows) {
        const std::string log = path("trace").string();
        // close is not traced here, because data_syncs does not look at it; it takes the
        // descriptors from the opens alone.
        std::string command = "ASAN_OPTIONS=detect_leaks=0 " + strace +
                              " -f -qq -e trace=openat,pwrite64,fsync,fdatasync -o '" + log + "' " +
                              build_paths::target_file("arcman");
        for (const std::string& w : row.words) command += " '" + w + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << row.name << ": " << command;
        const std::string text = read_text(log);
        const DataSyncs seen = data_syncs(text);
        EXPECT_TRUE(seen.ordered) << row.name << "\n" << text;
        // One write per pair, so the update that names a member twice counts it twice.
        EXPECT_EQ(seen.slotWrites, row.slotWrites) << row.name << "\n" << text;
        // Exactly one: none would leave the bytes at risk, and more would mean a sync per member.
        // Together with the order check this requires that all members' bytes are written first,
        // then synced, and the slots written last.
        EXPECT_EQ(seen.syncs, 1) << row.name << "\n" << text;
    }
    // What the three commands must leave: "m1" went from "one" to "two, longer" and back to "one",
    // "m2" was replaced by "three", and "m3" and "m4" are as first stored.
    const std::pair<const char*, const char*> stored[] = {
        {"m1", "one"}, {"m2", "three"}, {"m3", "two, longer"}, {"m4", "three"}};
    for (const auto& [name, text] : stored) {
        ASSERT_EQ(run({"-x", arc(), name, path("out").string()}).status, 0) << name;
        EXPECT_EQ(read_text(path("out")), text) << name;
    }
}

}  // namespace
