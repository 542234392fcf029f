#pragma once
// Locale-independent number writing for the file formats: numbers in files are always in the
// C locale, whatever locale the process runs in (Qt adopts the user's, where 1.5 may be
// written "1,5"). Formatting is printf's in every other respect.

#include "elements/Log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// fprintf with the C locale; the result is fprintf's (negative on a failed write).
int fprintfCLocale(std::FILE* file, const char* format, ...) KOVA_PRINTF(2, 3);
int vfprintfCLocale(std::FILE* file, const char* format, std::va_list args);
// The formatted text with the C locale.
std::string formatCLocale(const char* format, ...) KOVA_PRINTF(1, 2);
