// ole_samples: writes a worksheet holding a button and an OLE object (a compound file naming
// its type "Kelvo Test Object", without a presentation, so it shows at the default extent),
// each between two text runs, in format 2.0 (the object's bytes quoted) or 3 (a blob).  The
// program's OLE run under a virtual display and the seeds of fuzz_worksheet are made with it.
//
//   ole_samples <worksheet.kws> <2|3>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "document/elements/object/ButtonElement.h"
#include "document/elements/object/OleBridge.h"
#include "document/elements/object/OleElement.h"
#include "document/records/KWorksheetWriter.h"
#include "tests/platform/ole/cfb_writer.h"

namespace {

std::string record(Element& e, int major) {
    KWorksheetWriter writer;
    writer.majorVersion = major;
    writer.minorVersion = 0;
    WalkControl control;
    control.flags = WALK_BEFORE | WALK_AFTER;
    control.writer = &writer;
    walkTask(e, WalkTask::WriteRecord, control);
    return writer.getBuffer();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[2], "2") != 0 && std::strcmp(argv[2], "3") != 0)) {
        std::fprintf(stderr, "usage: ole_samples <worksheet.kws> <2|3>\n");
        return 2;
    }
    const int major = argv[2][0] - '0';
    // The bytes are written as they are given: no library is needed for that.
    setOleBridgePlaces({"/nonexistent/liboleport.so"});
    const CfbFile file = cfb_write({cfb_comp_obj("Kelvo Test Object")});
    OleElement object;
    object.adoptStored(std::string(file.bytes.begin(), file.bytes.end()), static_cast<int32_t>(file.bytes.size()));
    ButtonElement button("Press me", -1);

    std::string sheet = major == 2 ? "{VERSION 2 0 \"IBM INTEL NT\" \"2.0\" }\n" : "{VERSION 3 0 \"IBM INTEL NT\" \"3.0\" }\n";
    sheet += "{USTYLETAB }\n{SECT 0 {PARA 0 \"\" 0 \"\" {TEXT -1 8 \"Button: \" }" + record(button, major) +
             "{TEXT -1 8 \" Object: \" }" + record(object, major) + "{TEXT -1 4 \" end\" }}}\n";
    std::ofstream(argv[1], std::ios::binary) << sheet;
    return 0;
}
