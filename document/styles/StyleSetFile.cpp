// Style set files (rules in StyleSetFile.h).
#include "document/styles/StyleSetFile.h"

#include "document/records/KWorksheetReader.h"
#include "document/styles/StyleSet.h"
#include "tovu/errors.h"
#include "util/errjump.h"

namespace {

StyleFileResult mergeFrom(KWorksheetReader& reader, StyleSet& styles) {
    bool merged = false;
    try {
        TovuHandlerGuard guard;
        ErrorGuard errors;
        std::string token;
        reader.readToken(token);
        // The end flag is tested along with the token, so input that runs out here is not merged,
        // whatever text was read.
        if (!reader.atEndFlag && token == "{VERSION") {
            // Only the header's token has been consumed; its fields must be passed over before
            // readStyleTable can meet the next record's token.
            reader.skipRecord();
            merged = styles.readStyleTable(reader);
        }
    } catch (...) {
        merged = false;
    }
    // Reached after success and after a throw alike, since the handler above swallows every
    // exception.
    reader.close();
    return merged ? StyleFileResult::Merged : StyleFileResult::NotMerged;
}

}  // namespace

StyleFileResult readStyleSetFile(const std::string& path, StyleSet& styles) {
    KWorksheetReader reader;
    if (!reader.open(path)) return StyleFileResult::NotOpened;
    return mergeFrom(reader, styles);
}

StyleFileResult readStyleSetBytes(const std::string& bytes, StyleSet& styles) {
    KWorksheetReader reader;
    if (!reader.openMemory(bytes)) return StyleFileResult::NotOpened;
    return mergeFrom(reader, styles);
}
