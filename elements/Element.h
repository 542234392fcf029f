#pragma once
// Base of every element a view draws or a data set holds.

#include "elements/ValueTypes.h"

#include <string>

class Element
{
public:
    Element() = default;
    // Virtual so that deleting through any element type is defined; owners still delete
    // through the exact type.
    virtual ~Element() = default;

    int getIndex() const { return index; }
    void setIndex(int i) { index = i; }

    std::string getLabel() const { return label; }
    // Drops every byte of 0x80 and above and says so when it did.
    void setLabel(std::string text);
    // The label made from the index: the bare number here, a letter in front in subclasses.
    virtual void resetLabel();

    ColorRGBA getColor() const { return color; }
    void setColor(ColorRGBA c) { color = c; }

    bool isSelected() const { return selected; }
    void setSelected(bool on) { selected = on; }
    bool isVisible() const { return visible; }
    void setVisible(bool on) { visible = on; }
    void setShowLabel(bool on) { showLabel = on; }
    bool isFlagged() const { return flagged; }
    void setFlagged(bool on) { flagged = on; }

    bool showLabel = true;
    std::string label = "NULL";
    int index = -1;
    bool selected = false;
    bool visible = true;
    bool flagged = true;
    // Components on 0..1; every element constructor leaves alpha at 1.
    ColorRGBA color{0.0, 0.0, 0.0, 1.0};
};
