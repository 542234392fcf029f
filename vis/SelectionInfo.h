#pragma once
// The text a view writes into the information panel for a selected entity or relationship,
// one paragraph per entry. Labels are copied in as they are, never read as a format. No GL.

#include "vis/InfoPanel.h"

#include <string>
#include <vector>

class ERData;
class Entity;
class Relationship;

std::vector<std::string> entityInfoLines(const Entity& e, const ERData* data);
std::vector<std::string> relationshipInfoLines(const Relationship& r, const ERData* data);

// The panel's text for a selection: a block per entity, then per relationship (null elements
// give empty blocks), in order. Blocks are kept whole while the text stays within the bound,
// a rule's line counted with each; from the first that would pass it on, blocks are left out
// and only their lines are counted, without formatting them. When not even the first block
// fits, its beginning stands in for it.
InfoText selectionInfoText(const std::vector<Entity*>& entities, const std::vector<Relationship*>& relationships,
                           const ERData* data, const InfoBound& bound);

// Lines a text makes in the panel, the way its document breaks UTF-8 text into lines: at a line
// feed, a carriage return (with a line feed after it or not), a paragraph separator and the
// two frame marks.
long long infoTextLines(const std::string& text);
