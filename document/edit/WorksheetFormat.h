#pragma once
// The worksheet file format this program writes: the numbers and the platform name of the
// "{VERSION" record (Document::writeWorksheet writes it, readWorksheet reads it).

constexpr int kWorksheetFormatMajor = 3;
constexpr int kWorksheetFormatMinor = 0;
// The platform name written; files from the 16-bit program name "MS-Windows".
constexpr char kWorksheetPlatformNt[] = "IBM INTEL NT";
