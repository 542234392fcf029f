#pragma once
// Where a view writes the details of its selected elements (the information panel of the main
// window implements it). Each text is shown as it is, never read as a format.

#include <string>
#include <vector>

// Most text a panel holds: lines, the line of the left-out lines included, and characters of
// the selection's lines, each with its end counted.
struct InfoBound
{
    int lines;
    long long characters;
};

// A panel's whole text: each block (an element's paragraphs, as appendInfo takes them) followed
// by a rule, then, when lines were left out to keep the bound, the number of them. A block cut
// to its first lines has no rule.
struct InfoText
{
    std::vector<std::vector<std::string>> blocks;
    bool lastBlockCut = false;
    long long leftOutLines = 0;

    bool sameLines(const InfoText& other) const
    {
        return blocks == other.blocks && lastBlockCut == other.lastBlockCut;
    }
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
    // Throws nothing: running out of memory, the panel keeps a whole text and says so itself.
    virtual void showInfo(const InfoText& text) = 0;
    virtual InfoBound infoBound() const = 0;
};
