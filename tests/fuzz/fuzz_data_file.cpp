// The data-file reader, followed by the geometry refresh every caller runs after it.
#include "FuzzSupport.h"

#include "erdata/ERData.h"
#include "io/ERDataFile.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kova::fuzz::quietLog();
    std::unique_ptr<ERData> read(readERDataFile(kova::fuzz::inputFile(data, size, ".er")));
    if (read)
        read->refreshRelationships();
    return 0;
}
