#pragma once
// The two modal dialogs that change help databases: KSaveHelpPageDialog (9005) stores the
// current worksheet as a help page, KRemoveTopicDialog (9006) removes a topic.  Both list the
// writable databases of the help path: the path's files that exist and whose header is not
// flagged read-only, in path order; the first goes into the database field, and choosing one
// copies it there.  Any database may still be typed into the field.
//
// Saving, in order:
//   1. An empty topic or database field gives its message ("You must first supply a topic
//      name", "... a database name") and the dialog stays open.
//   2. The database path is the field, with "kelvo.hdb" appended unless that is its last name.
//   3. A database that does not exist is created (topics replaceable, no copyright) after the
//      user said Yes to "Help Database Creation"; No, or a failed creation, leaves the dialog
//      open with nothing stored.
//   4. saveHelpPage stores the page.
//   5. Only a stored page outside the help path brings the notice that the directory is not in
//      'libname'.
//   6. The dialog ends with 1 when the page was stored, else 0.
// Removing: the same two checks, then removeHelpTopic on the fields as they stand; ends with 1.
//
// Ownership: the caller runs the dialog on the stack; the document is borrowed for the run.

#include <string>

#include "platform/gui/Dialog.h"
#include "platform/gui/Dialog_controls.h"

class WorksheetDocument;

class KHelpDatabaseDialog : public ModalDialog {
public:
    Edit& topicField() { return topic_; }
    Edit& databaseField() { return database_; }
    ListBox& databaseList() { return list_; }

protected:
    KHelpDatabaseDialog(Window* parent, int resourceId);
    // The two checks of rule 1; false after a message.
    bool fieldsGiven();

    Window* parent_;
    GroupBox indexGroup_;
    GroupBox databaseGroup_;
    FixedText topicLabel_;
    Edit topic_;
    Edit database_;
    ListBox list_;
    CancelButton cancel_;
};

class KSaveHelpPageDialog : public KHelpDatabaseDialog {
public:
    static constexpr int kResourceId = 9005;
    // Without a document "~Save Current" is disabled.
    KSaveHelpPageDialog(Window* parent, WorksheetDocument* document);
    Button& saveButton() { return save_; }
    // The database path the fields name (rule 2).
    static std::string databasePath(const std::string& field);

private:
    void save();

    WorksheetDocument* document_;   // borrowed, or null
    FixedText parentLabel_, aliasesLabel_, databaseLabel_, listLabel_;
    Edit parentTopic_;
    Edit aliases_;
    PushButton save_;
};

class KRemoveTopicDialog : public KHelpDatabaseDialog {
public:
    static constexpr int kResourceId = 9006;
    explicit KRemoveTopicDialog(Window* parent);
    Button& removeButton() { return remove_; }

private:
    FixedText databaseLabel_, listLabel_;
    PushButton remove_;
};
