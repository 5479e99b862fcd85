#pragma once
// What StyleSetOwner::documentKind answers, by name: a plain document, a worksheet, a help page
// (a worksheet shown read only), and the two questions callers ask of it.
#include "document/styles/StyleSet.h"

enum DocumentKindCode : int { kPlainDocumentKind = 0, kWorksheetDocumentKind = 1, kHelpDocumentKind = 2 };

inline bool isWorksheetKind(const StyleSetOwner& document) { return document.documentKind() == kWorksheetDocumentKind; }
inline bool isHelpKind(const StyleSetOwner& document) { return document.documentKind() == kHelpDocumentKind; }
