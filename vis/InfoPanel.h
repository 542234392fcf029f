#pragma once
// Where a view writes the details of its selected elements (the information panel of the main
// window implements it). Each text is shown as it is, never read as a format.

#include <string>
#include <vector>

// Most text a panel holds: lines and characters, each line with its end counted.
struct InfoBound
{
    int lines;
    long long characters;
};

// A panel's whole text: each block (an element's paragraphs, as appendInfo takes them) followed
// by a rule, then, when blocks were left out to keep the bound, the number of their lines.
struct InfoText
{
    std::vector<std::vector<std::string>> blocks;
    long long leftOutLines = 0;
};

class InfoPanel
{
public:
    virtual ~InfoPanel() = default;
    virtual void clearInfo() = 0;
    // One block of text as a new paragraph.
    virtual void appendInfo(const std::string& text) = 0;
    // A rule below the last block.
    virtual void appendInfoSeparator() = 0;

    // The whole text at once, in place of the old: what clearInfo and, block by block,
    // appendInfo and appendInfoSeparator leave, with the line of the left-out lines last.
    virtual void showInfo(const InfoText& text) = 0;
    virtual InfoBound infoBound() const = 0;
};
