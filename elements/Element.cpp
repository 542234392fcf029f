#include "elements/Element.h"

#include "elements/Log.h"

void Element::setLabel(std::string text)
{
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x80)
            kept.push_back(c);
    if (kept.size() != text.size())
        printAlert("trimmed label %s", kept.c_str());
    label = std::move(kept);
}

void Element::resetLabel()
{
    label = std::to_string(index);
}
