#pragma once

// Makes the embedded icons (":/icons/icons/...") available. The resources live in a static
// library, so whoever builds a form with icons calls this first; calling it again is harmless.
void initUiResources();
