// The authorship XML reader, with and without a year window, and the data set built from it.
#include "FuzzSupport.h"

#include "erdata/ERData.h"
#include "io/DataReader.h"

#include <libxml/tree.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kova::fuzz::quietLog();
    const std::string& path = kova::fuzz::inputFile(data, size, ".xml");
    DataReader reader;
    if (reader.loadXML(path)) {
        ERData target;
        reader.authorshipToERData(&target);
        target.checkIndices();
    }
    if (xmlDoc* doc = reader.parseXMLDocument(path)) {
        xmlNode* root = xmlDocGetRootElement(doc);
        for (xmlNode* child = root ? root->children : nullptr; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE)
                reader.readHits(doc, child, 2000, 2005);
        xmlFreeDoc(doc);
    }
    return 0;
}
