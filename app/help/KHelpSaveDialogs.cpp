// Saving the current worksheet as a help page and removing topics (rules in KHelpSaveDialogs.h).
#include "app/help/KHelpSaveDialogs.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "app/help/KHelpManager.h"
#include "help/hdb.h"
#include "platform/gui/base/FilePath.h"
#include "util/messages.h"

namespace {

constexpr char kDatabaseName[] = "kelvo.hdb";
// The base constructor builds its controls from kDatabase, kList, kTopic and kCancel, so both
// dialog resources need those four; kParent, kAliases and kSave belong to the saving dialog,
// kRemove to the removing one.
enum : int { kDatabase = 107, kList = 108, kTopic = 109, kParent = 110, kAliases = 112, kSave = 114, kRemove = 115,
             kCancel = 104 };

// The fields are the user's text (cp1252); the engine and the file system take native paths.
std::string nativeOf(const std::string& field) { return FilePath(String(field.c_str())).toNative(); }

}  // namespace

// ---- what both dialogs share -------------------------------------------------------------------------

KHelpDatabaseDialog::KHelpDatabaseDialog(Window* parent, int resourceId)
    : ModalDialog(parent, ResId(resourceId)), parent_(parent), indexGroup_(this, ResId(1)),
      databaseGroup_(this, ResId(2)), topicLabel_(this, ResId(1)), topic_(this, ResId(kTopic)),
      database_(this, ResId(kDatabase)), list_(this, ResId(kList)), cancel_(this, ResId(kCancel)) {
    list_.clear();
    // The help path holds native paths; they are turned into the user's text for the list, and
    // nativeOf turns the field back before use.
    for (const std::string& path : KHelpManager::instance().paths()) {
        if (::access(path.c_str(), F_OK) != 0) continue;
        char flag[8];
        // Only the call's result decides whether the file is skipped; the text written to flag is
        // not looked at.
        if (hdb_get_attributes(path.c_str(), "readonly", flag, sizeof flag, reportHelpError)) continue;
        list_.insertEntry(String(FilePath::fromNative(path).getFull().c_str()));
    }
    // With no entry in the list the field is left alone, and the user has to type a database.
    if (list_.getEntryCount() > 0) database_.setText(list_.getEntry(0));
    list_.setSelectHdl(Link([this](void*) {
        database_.setText(list_.getSelectEntry());
        return 0L;
    }));
}

// The topic is tested first, so two empty fields bring only the topic message.
bool KHelpDatabaseDialog::fieldsGiven() {
    if (topic_.getText().isEmpty()) {
        reportHelpError("You must first supply a topic name");
        return false;
    }
    if (database_.getText().isEmpty()) {
        reportHelpError("You must first supply a database name");
        return false;
    }
    return true;
}

// ---- saving ------------------------------------------------------------------------------------------

KSaveHelpPageDialog::KSaveHelpPageDialog(Window* parent, WorksheetDocument* document)
    : KHelpDatabaseDialog(parent, kResourceId), document_(document), parentLabel_(this, ResId(2)),
      aliasesLabel_(this, ResId(4)), databaseLabel_(this, ResId(5)), listLabel_(this, ResId(6)),
      parentTopic_(this, ResId(kParent)), aliases_(this, ResId(kAliases)), save_(this, ResId(kSave)) {
    save_.enable(document_ != nullptr);
    save_.setClickHdl(Link([this](void*) {
        save();
        return 0L;
    }));
}

// A field of /tmp/help gives /tmp/help/kelvo.hdb, while /tmp/help/kelvo.hdb stays as it is. The
// last name must match exactly; any other is taken for a directory.
std::string KSaveHelpPageDialog::databasePath(const std::string& field) {
    FilePath path{String(field.c_str())};
    if (path.getName().str() != kDatabaseName) path += FilePath(String(kDatabaseName));
    return path.getFull().str();
}

void KSaveHelpPageDialog::save() {
    if (!document_ || !fieldsGiven()) return;
    const std::string database = databasePath(database_.getText().str());
    // Both forms are kept: database for the texts shown to the user, native for the file system
    // and the help engine.
    const std::string native = nativeOf(database);
    if (::access(native.c_str(), F_OK) != 0) {
        const std::string question =
            "The database " + database + " does not exist.\nDo you wish to create it?";
        if (QueryBox(parent_, WB_QUERY_YN, String(question.c_str()), String("Help Database Creation")).execute() !=
            RET_YES)
            return;
        std::error_code ec;
        // The error code overload reports a failure without throwing; ec is not read, and the
        // outcome is judged after hdb_create.
        std::filesystem::create_directories(std::filesystem::path(native).parent_path(), ec);
        // The flag is raised first because it is what gets tested after hdb_create; a false left
        // by an earlier operation would otherwise count as a failure of this one.
        helpOperationSucceeded() = true;
        hdb_create(native.c_str(), 1, nullptr, reportHelpError);
        if (!helpOperationSucceeded()) return;
    }
    const std::string topic = topic_.getText().str();
    const std::string parent = parentTopic_.getText().str();
    const std::string aliases = aliases_.getText().str();
    // An empty parent field is passed as null, while empty aliases are passed as an empty string.
    const bool stored = saveHelpPage(document_, native.c_str(), topic.c_str(), parent.empty() ? nullptr : parent.c_str(),
                                     aliases.c_str());
    // The notice only matters for a page that is there to be seen.
    if (stored && !KHelpManager::instance().isInPath(native.c_str())) {
        // Cutting the last name leaves the directory for the notice: /tmp/help/kelvo.hdb becomes
        // /tmp/help.
        FilePath directory{String(database.c_str())};
        directory.cutName();
        const std::string notice = "The path \"" + directory.getFull().str() +
                                   "\"\nis not in the Kelvo variable 'libname'.\n" +
                                   "You must add it there to see the new help page.";
        showInfo(notice.c_str());
    }
    // A failed store also closes the dialog, unlike the early returns above, which leave it open
    // for another try.
    endDialog(stored ? 1 : 0);
}

// ---- removing ----------------------------------------------------------------------------------------

KRemoveTopicDialog::KRemoveTopicDialog(Window* parent)
    : KHelpDatabaseDialog(parent, kResourceId), databaseLabel_(this, ResId(2)), listLabel_(this, ResId(3)),
      remove_(this, ResId(kRemove)) {
    remove_.setClickHdl(Link([this](void*) {
        if (!fieldsGiven()) return 0L;
        // databasePath is not applied here, so the field must name the database file itself, as a
        // chosen list entry does.
        const std::string database = nativeOf(database_.getText().str());
        const std::string topic = topic_.getText().str();
        removeHelpTopic(database.c_str(), topic.c_str());
        endDialog(1);
        return 0L;
    }));
}
