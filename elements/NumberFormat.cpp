/*
 * Runs printf-style formatting with this thread's locale switched to C by a scoped uselocale
 * guard, so 1.5 is always written "1.5" while other threads keep their own locale. The guard
 * restores the previous locale however the call returns.
 */
#include "elements/NumberFormat.h"

#include <clocale>
#include <locale.h>
#include <vector>

namespace {

locale_t cLocale()
{
    // Created once on first use and never freed; initialising a function-local static is
    // thread-safe.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Switches this thread to the C locale for the guard's life; other threads are not touched.
class CLocaleScope
{
public:
    CLocaleScope()
        : previous(uselocale(cLocale()))
    {
    }
    ~CLocaleScope() { uselocale(previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous;
};

} // namespace

int vfprintfCLocale(std::FILE* file, const char* format, std::va_list args)
{
    CLocaleScope scope;
    return std::vfprintf(file, format, args);
}

int fprintfCLocale(std::FILE* file, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    int result = vfprintfCLocale(file, format, args);
    va_end(args);
    return result;
}

std::string formatCLocale(const char* format, ...)
{
    CLocaleScope scope;
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    // This first pass only measures and uses up args, so the copy named again drives the second
    // pass, which writes.
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    // An empty result or a formatting failure (a negative length) gives an empty string.
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}
