// The text exports of a real worksheet, read from its file through the worksheet reader:
// sections, text, inputs and two-dimensional results, as "Kelvo Text" (lines wrapped at 70
// columns, "# " before text and "> " before input) and as plain "Text" (no wrapping, "> " before
// input only), against golden files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "real_worksheet.h"
#include "document/elements/math/MathElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/records/KExportWriter.h"
#include "document/styles/KViewOptions.h"
#include "document/tree/ElementPosition.h"
#include "kernel_link/KKernelSession.h"
#include "tests/document/document_env.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(TextExportTest, RealWorksheetMatchesGoldenFiles) {
    RealWorksheet real;
    ASSERT_TRUE(real.doc);
    WorksheetDocument* doc = real.doc.get();
    struct Row {
        const char* golden;
        bool kelvoText;
    } rows[] = {{"export/real_worksheet_kelvo.txt", true}, {"export/real_worksheet.txt", false}};
    for (const Row& r : rows) {
        std::ostringstream out;
        KExportWriter writer(&out, r.kelvoText ? 70 : 0);
        if (!r.kelvoText) {
            writer.prefixes[0] = "";
            writer.prefixes[1] = "> ";
            writer.prefixes[2] = "";
        }
        ASSERT_TRUE(doc->exportText(writer)) << r.golden;
        EXPECT_FALSE(writer.streamFailed()) << r.golden;
        EXPECT_EQ(out.str(), readFile(dataPath(r.golden))) << r.golden;
    }
}

}  // namespace
