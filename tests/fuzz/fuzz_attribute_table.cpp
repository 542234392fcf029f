// The attribute table reader and the assignment of its rows to a small data set.
#include "FuzzSupport.h"

#include "elements/Entity.h"
#include "erdata/ERData.h"
#include "io/DataReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kova::fuzz::quietLog();
    ERData target;
    for (const char* label : {"a", "b", ""}) {
        auto* e = new Entity(Point3{0, 0, 0});
        target.appendEntity(e);
        e->setLabel(label);
    }
    DataReader reader;
    // The first byte picks a line limit now and then, so that the limit is exercised too.
    if (size > 0 && data[0] == 'L')
        reader.lineLimit = static_cast<int>(size % 5);
    target.assignEntityAttributes(reader.readTabTable(kova::fuzz::inputFile(data, size, ".tsv")));
    return 0;
}
