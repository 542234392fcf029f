#include "elements/Element.h"

#include "elements/Log.h"

#include <algorithm>

void Element::setLabel(std::string text)
{
    auto outside = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    // Most labels are 7-bit already and are taken as they are.
    if (std::find_if(text.begin(), text.end(), outside) != text.end()) {
        text.erase(std::remove_if(text.begin(), text.end(), outside), text.end());
        printAlert("trimmed label %s", text.c_str());
    }
    label = std::move(text);
}

void Element::resetLabel()
{
    label = std::to_string(index);
}
