#pragma once
// Connects the spreadsheet element's size and fill commands to the program's dialogs: the
// "Row Height" (520), "Column Width" (530) and "Fill" (510) dialogs of KSpreadsheetDialogs.h
// become the element's spreadsheetHooks().  Start-up calls it once.
void installSpreadsheetDialogHooks();
