// The CSV edge-list reader and the data set built from its graph.
#include "FuzzSupport.h"

#include "erdata/ERData.h"
#include "io/CSVGraph.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kova::fuzz::quietLog();
    std::unique_ptr<Graph> graph(readCSVGraph(kova::fuzz::inputFile(data, size, ".csv")));
    std::unique_ptr<ERData> built(graph->toERData());
    return 0;
}
