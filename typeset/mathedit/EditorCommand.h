#pragma once
// The math editor's commands (MathEditSession::editor_command) by number.  The menus, the
// expression bar and the palettes send them by these numbers, which CommandId names for them.
// 4008 is no editor command: it is the Enter command, which the worksheet window runs itself.
enum EditorCommand : int {
    EDIT_UNDO = 4004, EDIT_REDO = 4005, EDIT_REPLACE_TEXT = 4006, EDIT_NOTHING = 4007,
    EDIT_NOT_A_COMMAND = 4008, EDIT_DELETE = 4009, EDIT_MOVE = 4010, EDIT_GLOBAL_REPLACE = 4011,
    EDIT_REPLACE_DAG = 4012, EDIT_REPLACE_TEXT2 = 4013, EDIT_TEMPLATE = 4014,
};
