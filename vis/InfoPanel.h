#pragma once
// Where a view writes the details of its selected elements (the information panel of the main
// window implements it). Each text is shown as it is, never read as a format.

#include <string>

class InfoPanel
{
public:
    virtual ~InfoPanel() = default;
    virtual void clearInfo() = 0;
    // One block of text as a new paragraph.
    virtual void appendInfo(const std::string& text) = 0;
    // A rule below the last block.
    virtual void appendInfoSeparator() = 0;
};
