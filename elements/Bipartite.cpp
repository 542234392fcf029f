/*
 * Sets which entity or relationship a bipartite node stands for, tagged kind 0 or 1, and builds a
 * link centred on its members' centroid.
 */
#include "elements/Bipartite.h"

#include "elements/Palette.h"

void BipartiteNode::setRepresentedEntity(Entity* e)
{
    kind = 0;
    represented = e;
}

void BipartiteNode::setRepresentedRelationship(Relationship* r)
{
    kind = 1;
    represented = r;
}

BipartiteLink::BipartiteLink(const std::vector<Entity*>& members)
{
    registerEntities(members);
    center = observer = computeCentroid(members);
    color = paletteColor(static_cast<int>(members.size()));
    // One scaffold per member, with a matching backup.
    scaffolds.insert(scaffolds.end(), members.size(), Scaffold{});
    backupScaffolds.insert(backupScaffolds.end(), members.size(), Scaffold{});
}
