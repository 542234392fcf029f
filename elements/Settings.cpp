/*
 * Defines the option globals and the link and line-length limits declared in Settings.h, keeps the
 * record mainSettings() returns (the built-in defaults until one is installed), and puts globals
 * and limits back to their start values.
 */
#include "elements/Settings.h"

#include "elements/LinkBudget.h"

namespace {
MainWindowSettings g_builtinSettings;
MainWindowSettings* g_settings = &g_builtinSettings;
} // namespace

MainWindowSettings& mainSettings()
{
    return *g_settings;
}

void installMainSettings(MainWindowSettings* settings)
{
    // A null argument falls back to the built-in record, so mainSettings() always has a record to
    // return.
    g_settings = settings ? settings : &g_builtinSettings;
}

#define KOVA_DEFINE_OPTION(type, name, initial) type name = initial;
KOVA_OPTION_GLOBALS(KOVA_DEFINE_OPTION)
#undef KOVA_DEFINE_OPTION

const long long kDefaultLinkLimit = linkLimitFor(machineMemory());
long long g_linkLimit = kDefaultLinkLimit;
long long g_lineLengthLimit = kDefaultLineLengthLimit;

void resetOptionGlobals()
{
#define KOVA_RESET_OPTION(type, name, initial) name = initial;
    KOVA_OPTION_GLOBALS(KOVA_RESET_OPTION)
#undef KOVA_RESET_OPTION
    g_linkLimit = kDefaultLinkLimit;
    g_lineLengthLimit = kDefaultLineLengthLimit;
}
