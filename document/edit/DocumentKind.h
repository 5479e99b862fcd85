#pragma once
// The two questions callers ask of what StyleSetOwner::documentKind answers (the DocumentKind
// enum of document/styles/StyleSet.h): a worksheet, a help page.
#include "document/styles/StyleSet.h"

inline bool isWorksheetKind(const StyleSetOwner& document) { return document.documentKind() == kWorksheetDocumentKind; }
inline bool isHelpKind(const StyleSetOwner& document) { return document.documentKind() == kHelpDocumentKind; }
