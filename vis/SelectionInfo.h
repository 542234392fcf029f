#pragma once
// The text a view writes into the information panel for a selected entity or relationship,
// one paragraph per entry. Labels are copied in as they are, never read as a format. No GL.
//
// The text breaks into lines as the panel's document breaks UTF-8 text: at a line feed, a
// carriage return (with a line feed after it or not), a paragraph separator and the two frame
// marks. Each line is cut after kInfoLineBytes bytes, at the start of a character, as the
// printf-style lines of the panel are: however long a label, its line costs the panel no more.

#include "vis/InfoPanel.h"

#include <string>
#include <vector>

class ERData;
class Entity;
class Relationship;

constexpr int kInfoLineBytes = 1023;

std::vector<std::string> entityInfoLines(const Entity& e, const ERData* data);
std::vector<std::string> relationshipInfoLines(const Relationship& r, const ERData* data);

// The panel's text for a selection: a block per entity, then per relationship (null elements
// give empty blocks), in order, each line cut at kInfoLineBytes. Blocks are kept whole while the
// text stays within the bound, a rule's line counted with each and a line kept free for the
// line of the left-out lines; from the first that would pass it, blocks are left out and only
// their lines are counted, without formatting them. When not even the first block fits, its
// first whole lines stand in for it. So the text shown is always the whole text's first lines.
InfoText selectionInfoText(const std::vector<Entity*>& entities, const std::vector<Relationship*>& relationships,
                           const ERData* data, const InfoBound& bound);
