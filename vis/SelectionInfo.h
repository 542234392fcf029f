#pragma once
// The text a view writes into the information panel for a selected entity or relationship,
// one block per entry. Labels are copied in as they are, never read as a format. No GL.

#include <string>
#include <vector>

class ERData;
class Entity;
class Relationship;

std::vector<std::string> entityInfoLines(const Entity& e, const ERData* data);
std::vector<std::string> relationshipInfoLines(const Relationship& r, const ERData* data);
