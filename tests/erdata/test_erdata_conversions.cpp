/*
 * Tests ERData's structural conversions: clique search and the relationships made from cliques,
 * power-graph edges with k-cliques and k-clans, and conversion to cliques, to linear and to simple
 * data, plus random relationships and straight digon scaffolds. Several tests set the library call
 * against a reference written out here (plainSearch, plainSetSearch, plainConvertToLinear,
 * plainPowerGraph, plainKCliques, plainKClans). Each such pair is run on two data sets built the
 * same way, from the same maker or the same kovaSrand seed, and compared through memberSets or
 * describeLinks. Many checks count log lines, so the shared log is cleared before each step whose
 * messages are counted.
 */
#include "DataFixtures.h"
#include "Fixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

using kova::test::log;
using kova::test::linkCount;
using kova::test::makeData;

namespace {

// Entity i sits at (i, i % 3, 0), so x alone tells every point apart; for n = 4 this gives (0,0),
// (1,1), (2,2), (3,0).
std::vector<Point3> points(int n)
{
    std::vector<Point3> out;
    for (int i = 0; i < n; ++i)
        out.push_back(Point3{static_cast<double>(i), static_cast<double>(i % 3), 0.0});
    return out;
}

// Keeps the list's order and swaps each entity for its index, so clique comparisons never depend
// on where entities sit in memory.
std::vector<int> indicesOf(const std::vector<Entity*>& list)
{
    std::vector<int> out;
    for (const Entity* e : list)
        out.push_back(e->getIndex());
    return out;
}

// Member index sets of every relationship, in list order.
std::vector<std::set<int>> memberSets(const ERData& data)
{
    std::vector<std::set<int>> out;
    for (const Relationship* r : data.relationshipList) {
        // Member order and repeats are lost in the set, so {1, 0} and {0, 1} compare equal; only
        // the order of relationships in the list is kept, which lets tests see where a deletion
        // moved the last relationship.
        const std::vector<int> members = r->getEntityIndices();
        out.emplace_back(members.begin(), members.end());
    }
    return out;
}

int countLines(const std::string& fragment)
{
    // A line counts once however often the fragment appears in it, so "Found one clique" gives one
    // count per call that logs it.
    int n = 0;
    for (const auto& line : log().lines)
        n += line.text.find(fragment) != std::string::npos ? 1 : 0;
    return n;
}

// The search without any cut, as the plain algorithm runs it, for comparison.
void plainSearch(std::vector<Entity*> R, std::vector<Entity*> P, std::vector<Entity*> X, CliqueList& out)
{
    // R is only recorded when nothing can extend it (P empty) and no earlier vertex could have (X
    // empty), and only with at least three members, so single edges are never reported as cliques.
    if (P.empty() && X.empty() && R.size() >= 3)
        out.push_back(R);
    // v is always P's front and no pivot is chosen, so branches follow the order of P; the
    // comparison with findCliques checks this order element by element, not only the set of
    // cliques.
    while (!P.empty()) {
        Entity* v = P.front();
        std::vector<Entity*> R2 = R;
        // Guards against v already being in R, so a clique never holds an entity twice.
        if (std::find(R2.begin(), R2.end(), v) == R2.end())
            R2.push_back(v);
        std::vector<Entity*> P2;
        std::vector<Entity*> X2;
        // P2 and X2 take the order of v->neighbors, not the order of P, and that order feeds the
        // next level's branches.
        for (Entity* n : v->neighbors) {
            if (std::find(P.begin(), P.end(), n) != P.end())
                P2.push_back(n);
            if (std::find(X.begin(), X.end(), n) != X.end())
                X2.push_back(n);
        }
        plainSearch(R2, P2, X2, out);
        // Moving v from P to X after its branch keeps later branches from reporting a clique
        // containing v again, so each maximal clique appears once.
        P.erase(P.begin());
        if (std::find(X.begin(), X.end(), v) == X.end())
            X.push_back(v);
    }
}

} // namespace

TEST(Conversions, CliquesOfATriangleOfDigonsAreAddedOnEveryCall)
{
    auto data = makeData(points(3), {{0, 1}, {1, 2}, {0, 2}});
    // Three digons around a triangle give exactly one maximal clique; the call adds it even though
    // it is already present, so each call adds one more triangle: 3 + 1, then 4 + 1.
    EXPECT_EQ(data->createRelationshipsFromCliques(data->entities()), 1);
    ASSERT_EQ(data->relationshipCount(), 4);
    EXPECT_EQ(data->relationshipList[3]->getCardinality(), 3);
    EXPECT_EQ(data->createRelationshipsFromCliques(data->entities()), 1);
    ASSERT_EQ(data->relationshipCount(), 5);
    EXPECT_EQ(memberSets(*data)[4], (std::set<int>{0, 1, 2}));

    // The added triangles only repeat links that already exist, so the graph still has the single
    // clique {0, 1, 2}: one more relationship, and one "Found one clique" line for each of the
    // three calls.
    data->createRelationshipsFromAllCliques();
    EXPECT_EQ(data->relationshipCount(), 6);
    EXPECT_EQ(countLines("Found one clique"), 3);
}

TEST(Conversions, ReportCliqueOnlyForCliques)
{
    auto data = makeData(points(4), {{0, 1, 2}, {2, 3}});
    data->reportClique({data->entityList[0], data->entityList[1], data->entityList[2]});
    EXPECT_EQ(countLines("this is a clique"), 1);
    // Entities 0 and 3 share no relationship, so {0, 2, 3} is not a clique and the count stays at
    // 1.
    data->reportClique({data->entityList[0], data->entityList[2], data->entityList[3]});
    EXPECT_EQ(countLines("this is a clique"), 1);
}

TEST(Conversions, PowerGraphKCliquesAndKClansOnAPath)
{
    // a-b-c-d
    auto data = makeData(points(4), {{0, 1}, {1, 2}, {2, 3}});
    // On a path with k = 2 only the non-adjacent pairs at distance 2 are added, (0,2) and (1,3);
    // (0,3) is at distance 3 and is left out.
    const std::vector<Relationship*> added = data->addPowerGraphEdges(2);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0]->getEntityIndices(), (std::vector<int>{0, 2}));
    EXPECT_EQ(added[1]->getEntityIndices(), (std::vector<int>{1, 3}));

    using Search = int (ERData::*)(int);
    for (Search search : {&ERData::createRelationshipsFromKCliques, &ERData::createRelationshipsFromKClans}) {
        auto path = makeData(points(4), {{0, 1}, {1, 2}, {2, 3}});
        // In the path's square graph the maximal cliques are {0,1,2} and {1,2,3}, so each search
        // reports 2.
        EXPECT_EQ((path.get()->*search)(2), 2);
        // The path's three digons, then the two triangles (for k-cliques the removal of the
        // temporary digons moved them forward, the later one first).
        std::vector<std::set<int>> sets = memberSets(*path);
        std::sort(sets.begin() + 3, sets.end());
        EXPECT_EQ(sets, (std::vector<std::set<int>>{{0, 1}, {1, 2}, {2, 3}, {0, 1, 2}, {1, 2, 3}}));
        // Entity 0 ends in the digon {0,1} and the triangle {0,1,2} only: the temporary
        // power-graph digon (0,2) is gone again.
        EXPECT_EQ(path->entityList[0]->relationships.size(), 2u);
        EXPECT_EQ(path->entityList[3]->relationships.size(), 2u);
    }
}

TEST(Conversions, KClansKeepOnlyCliquesOfSmallDiameter)
{
    // A path of five with k = 3: the power-graph cliques 0123 and 1234 have diameter 3.
    auto path = makeData(points(5), {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
    // Both cliques have diameter 3 in the original path, within k = 3, so both are kept: 4 digons
    // + 2 = 6.
    EXPECT_EQ(path->createRelationshipsFromKClans(3), 2);
    EXPECT_EQ(path->relationshipCount(), 6);

    // A cycle of six with k = 2: the six runs of three are kept; the two cliques of every
    // other vertex (024, 135) have no edge in the cycle and are found but not kept, even
    // though the triangles made before them join their vertices.
    auto cycle = makeData(points(6), {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}});
    // The return value counts all 8 cliques found, while only the 6 runs of three are appended: 6
    // + 6 = 12.
    EXPECT_EQ(cycle->createRelationshipsFromKClans(2), 8);
    EXPECT_EQ(cycle->relationshipCount(), 12);
    for (size_t i = 6; i < 12; ++i)
        EXPECT_EQ(cycle->relationshipList[i]->getCardinality(), 3);
    auto kcliques = makeData(points(6), {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}});
    // The k-clique search keeps every clique it finds, so all 8 are appended: 6 + 8 = 14.
    EXPECT_EQ(kcliques->createRelationshipsFromKCliques(2), 8);
    EXPECT_EQ(kcliques->relationshipCount(), 14);
}

TEST(Conversions, ConvertToCliquesReplacesPolygonsByTheirPairs)
{
    auto quad = makeData(points(4), {{0, 1, 2, 3}});
    // A quadrangle has 4·3/2 = 6 pairs, and the log reports all six as binary relationships.
    EXPECT_TRUE(quad->convertToCliques());
    // Deleting the quadrangle moved the last pair into its place.
    EXPECT_EQ(memberSets(*quad),
              (std::vector<std::set<int>>{{2, 3}, {0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}}));
    EXPECT_TRUE(log().contains("binary relationships:6"));

    log().clear();
    // The existing pair {1, 0} is one of the quadrangle's six pairs: the total stays at 6 and the
    // log reports 5.
    auto withPair = makeData(points(4), {{0, 1, 2, 3}, {1, 0}});
    withPair->convertToCliques();
    EXPECT_EQ(withPair->relationshipCount(), 6);
    EXPECT_TRUE(log().contains("binary relationships:5"));
}

TEST(Conversions, ConvertToLinearMergesByOverlap)
{
    struct Case
    {
        int k;
        int relationships;
    };
    // The triangles share 2 entities: with k = 1, 2 > k and they merge into one; with k = 2
    // neither rule (more than k shared, or one inside the other) applies, so both stay.
    for (const Case& c : {Case{1, 1}, Case{2, 2}}) {
        auto data = makeData(points(4), {{0, 1, 2}, {1, 2, 3}});
        data->convertToLinear(c.k);
        ASSERT_EQ(data->relationshipCount(), c.relationships) << "k = " << c.k;
        if (c.relationships == 1) {
            EXPECT_EQ(memberSets(*data)[0], (std::set<int>{0, 1, 2, 3}));
        }
    }
    // A nested relationship merges whatever k is.
    auto nested = makeData(points(4), {{0, 1, 2, 3}, {1, 2}});
    nested->convertToLinear(5);
    EXPECT_EQ(nested->relationshipCount(), 1);
}

TEST(Conversions, ConvertToLinearResumesAtTheSecondPositionAfterAMerge)
{
    // P0 and P1 merge; the merged one takes the first position, where the scan does not come
    // back, so the second merge starts from P2, which moved into the second.
    auto data = makeData(points(5), {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}});
    log().clear();
    // The log was cleared just before, so the merge messages are the only lines compared and their
    // exact text and order are checked.
    data->convertToLinear(1);
    std::vector<std::string> merges;
    for (const auto& line : log().lines)
        merges.push_back(line.text);
    EXPECT_EQ(merges, (std::vector<std::string>{"To merged to:P0-P1", "To merged to:P2-P0-P1"}));
    EXPECT_EQ(memberSets(*data), (std::vector<std::set<int>>{{0, 1, 2, 3, 4}}));
}

// The linear conversion as plainly written: after each merge the scan resumes at the second
// position. Returns the most links the data set needed after a merge (0 without one).
long long plainConvertToLinear(ERData& data, int k)
{
    // Group rule: a neighbour joins r's group when they share more than k entities or when either
    // one lies wholly inside the other.
    long long most = 0;
    size_t position = 0;
    while (position < data.relationshipList.size()) {
        Relationship* r = data.relationshipList[position];
        std::vector<Relationship*> group{r};
        for (Relationship* s : r->copyAdjacentRelationships()) {
            const int shared = countSharedEntities(r, s);
            if (shared > k || shared == r->getCardinality() || shared == s->getCardinality())
                group.push_back(s);
        }
        // After a successful merge the scan resumes at position 1, as the preceding test shows,
        // and the link count is sampled after every merge so the peak, not only the end value, is
        // returned.
        if (group.size() >= 2 && data.mergeRelationships({}, group, "", nullptr)) {
            position = 1;
            most = std::max(most, linkCount(data));
        } else {
            ++position;
        }
    }
    return most;
}

TEST(Conversions, ConvertToLinearLeavesNoPairOverlappingTooMuch)
{
    for (int k : {1, 2}) {
        // Reseeding inside the maker builds identical data on every call, so the reference and the
        // tested copy start from the same relationships.
        auto random = [] {
            kovaSrand(7);
            auto data = makeData(points(30));
            for (int card : {2, 3, 4, 5})
                data->addRandomRelationships(card, 12);
            return data;
        };
        auto reference = random();
        const long long most = plainConvertToLinear(*reference, k);
        // A peak of 0 would mean no merge took place, and the limit checks that follow would test
        // nothing.
        ASSERT_GT(most, 0);
        // The links are counted merge by merge as the plain conversion goes: a limit one
        // below the most it needed is refused, stating that number, and changes nothing.
        auto data = random();
        const std::vector<std::set<int>> before = memberSets(*data);
        // A limit one below the reference's peak must be refused with exactly one error line that
        // names the peak, and the data must be left as it was.
        g_linkLimit = most - 1;
        log().clear();
        data->convertToLinear(k);
        EXPECT_EQ(log().errorLines(), 1) << log().dump();
        EXPECT_TRUE(log().contains("the data set would need at least " + std::to_string(most) + " ")) << log().dump();
        EXPECT_EQ(memberSets(*data), before);
        g_linkLimit = most;
        log().clear();
        data->convertToLinear(k);
        // The limit is restored right after the second conversion, so later tests run with the
        // default.
        g_linkLimit = kDefaultLinkLimit;
        EXPECT_EQ(log().errorLines(), 0) << log().dump();
        EXPECT_EQ(memberSets(*data), memberSets(*reference));
        // After the conversion no adjacent pair still meets the merge rule: none shares more than
        // k entities and none lies inside the other.
        for (const Relationship* r : data->relationshipList)
            for (const Relationship* s : r->adjacentRelationships) {
                const int shared = countSharedEntities(r, s);
                EXPECT_LE(shared, k);
                EXPECT_LT(shared, r->getCardinality());
                EXPECT_LT(shared, s->getCardinality());
            }
    }
}

TEST(Conversions, ConvertToSimpleRemovesNestedRelationshipsAndMonogonsBesideOthers)
{
    auto data = makeData(points(4), {{0, 1, 2}, {0, 1}});
    // {0, 1} lies inside {0, 1, 2} and is removed; the larger one stays.
    data->convertToSimple();
    EXPECT_EQ(memberSets(*data), (std::vector<std::set<int>>{{0, 1, 2}}));
    EXPECT_TRUE(log().contains("1 relationships are removed"));

    log().clear();
    // A lone monogon stays; one beside a digon goes; of two equal triangles one stays.
    auto mixed = makeData(points(7), {{0}, {1}, {1, 2}, {3, 4, 5}, {5, 4, 3}});
    // {0} has nothing beside it and stays, {1} sits beside {1,2} and goes, and one of the two
    // equal triangles goes: 5 − 2 = 3.
    mixed->convertToSimple();
    EXPECT_EQ(mixed->relationshipCount(), 3);
    EXPECT_TRUE(log().contains("2 relationships are removed"));
}

// A relationship removed earlier in the pass is no longer beside the ones examined after it:
// of the monogons of one entity, the last examined has none left beside it and stays.
TEST(Conversions, ConvertToSimpleCountsOnlyTheRelationshipsLeft)
{
    struct Case
    {
        const char* name;
        int entities;
        std::vector<std::vector<int>> relationships;
        std::vector<std::set<int>> left;
        const char* line;
    };
    // For "monogons of two entities", entity 0 keeps one of its three monogons and entity 1 one of
    // its two, so 3 of the 5 are removed.
    const std::vector<Case> cases = {
        {"two monogons of one entity", 1, {{0}, {0}}, {{0}}, "1 relationships are removed"},
        {"three monogons of one entity", 1, {{0}, {0}, {0}}, {{0}}, "2 relationships are removed"},
        {"monogons of two entities", 2, {{0}, {1}, {1}, {0}, {0}}, {{0}, {1}}, "3 relationships are removed"},
        {"monogons beside a digon", 2, {{0}, {0}, {0, 1}}, {{0, 1}}, "2 relationships are removed"},
        {"two digons over one pair", 2, {{0, 1}, {1, 0}}, {{0, 1}}, "1 relationships are removed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = makeData(points(c.entities), c.relationships);
        log().clear();
        data->convertToSimple();
        std::vector<std::set<int>> left = memberSets(*data);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
        ASSERT_FALSE(log().lines.empty());
        // The removal summary must be the last line written by the conversion.
        EXPECT_EQ(log().lines.back().text, c.line);
    }
}

TEST(Conversions, RandomRelationshipsUseDistinctEntitiesAndRefuseImpossibleCardinalities)
{
    auto data = makeData(points(3));
    // With 3 entities the only possible triple is {0, 1, 2}; the repeated draws are all
    // duplicates, so five attempts add one relationship.
    data->addRandomRelationships(3, 5);
    ASSERT_EQ(data->relationshipCount(), 1);
    EXPECT_EQ(memberSets(*data)[0], (std::set<int>{0, 1, 2}));

    // Cardinality 0, and 4 with only 3 entities, are refused with a single error line and add
    // nothing.
    for (int card : {0, 4}) {
        log().clear();
        data->addRandomRelationships(card, 3);
        EXPECT_EQ(data->relationshipCount(), 1);
        EXPECT_EQ(log().lines.size(), 1u) << log().dump();
        EXPECT_EQ(log().lines[0].text.rfind("[ERROR!]", 0), 0u);
    }
}

TEST(Conversions, RandomRelationshipsAreTheDrawsOneByOneWithoutRepeats)
{
    // Few entities, so that draws repeat each other and the relationships already there.
    for (unsigned seed : {1u, 5u}) {
        kovaSrand(seed);
        auto data = makeData(points(5), {{0, 1}, {2, 3, 4}});
        data->addRandomRelationships(2, 12);
        data->addRandomRelationships(3, 12);

        // Reseeding replays the draws: each relationship collects randomIndex(5) values until it
        // has card distinct members, and a set equal to one already present, including the two
        // starting ones, is skipped.
        kovaSrand(seed);
        std::vector<std::set<int>> expected = {{0, 1}, {2, 3, 4}};
        for (int card : {2, 3})
            for (int attempt = 0; attempt < 12; ++attempt) {
                std::set<int> drawn;
                while (static_cast<int>(drawn.size()) < card)
                    drawn.insert(randomIndex(5));
                if (std::find(expected.begin(), expected.end(), drawn) == expected.end())
                    expected.push_back(drawn);
            }
        EXPECT_EQ(memberSets(*data), expected) << "seed " << seed;
        // At least three draws must be new, so the comparison covers more than the starting
        // relationships.
        EXPECT_GT(expected.size(), 4u);
    }
}

TEST(Conversions, StraightenDigonCurves)
{
    auto digons = makeData({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, {{0, 1}, {1, 2}});
    // The relationships are refreshed first, so each digon has scaffolds to straighten.
    digons->refreshRelationships();
    digons->straightenDigonCurves();
    for (Relationship* r : digons->relationshipList) {
        const std::vector<Scaffold>& scaffolds = r->getScaffolds();
        // Each digon ends with one flagged scaffold of two points, at its first and its second
        // entity.
        ASSERT_EQ(scaffolds.size(), 1u);
        EXPECT_TRUE(scaffolds[0].flag);
        ASSERT_EQ(scaffolds[0].points.size(), 2u);
        EXPECT_EQ(scaffolds[0].points[0].x, r->getEntity(0)->x);
        EXPECT_EQ(scaffolds[0].points[1].x, r->getEntity(1)->x);
    }

    auto mixed = makeData(points(3), {{0, 1}, {0, 1, 2}});
    mixed->refreshRelationships();
    mixed->straightenDigonCurves();
    // Data that mixes a digon with a triangle is reported as not bipartite, and the digon keeps a
    // single scaffold.
    EXPECT_TRUE(log().contains("This is not a bipartite data"));
    EXPECT_EQ(mixed->relationshipList[0]->getScaffolds().size(), 1u);
}

TEST(Conversions, OneLargeRelationshipIsOneClique)
{
    const int n = 30;
    std::vector<int> all;
    for (int i = 0; i < n; ++i)
        all.push_back(i);
    auto data = makeData(points(n), {all});
    // Thirty mutual neighbours form one clique: each of the two calls adds one 30-member
    // relationship after the original.
    EXPECT_TRUE(data->createRelationshipsFromAllCliques());
    EXPECT_EQ(data->createRelationshipsFromCliques(data->entities()), 1);
    ASSERT_EQ(data->relationshipCount(), 3);
    EXPECT_EQ(data->relationshipList[1]->getCardinality(), n);
    EXPECT_EQ(data->relationshipList[2]->getCardinality(), n);
}

TEST(Conversions, CliqueSearchFindsWhatThePlainSearchFinds)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        // Three seeds of random 2-, 3- and 4-member relationships; findCliques must give the plain
        // search's cliques in the same order.
        kovaSrand(seed);
        auto data = makeData(points(25));
        for (int card : {2, 3, 4})
            data->addRandomRelationships(card, 10);
        CliqueList plain;
        plainSearch({}, data->entityList, {}, plain);
        CliqueList found;
        findCliques({}, data->entityList, {}, found);
        EXPECT_EQ(found, plain) << "seed " << seed;
        // Guards against a vacuous match of two empty lists.
        EXPECT_FALSE(found.empty());
    }
}

TEST(Conversions, CliqueSetsFollowEntityIndicesNotAddresses)
{
    // Entities made in reverse, so their addresses tend to fall as their indices rise.
    ERData data;
    std::vector<Entity*> made;
    for (int i = 0; i < 5; ++i)
        made.push_back(new Entity(Point3{static_cast<double>(i), 0.0, 0.0}));
    // The entities are appended in reverse order of creation, so entityList[0] is the last entity
    // made, with x = 4.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        data.appendEntity(*it);
    auto add = [&](std::vector<int> members) {
        std::vector<Entity*> list;
        for (int i : members)
            list.push_back(data.entityList[static_cast<size_t>(i)]);
        data.appendRelationship(new Relationship(list));
    };
    add({4, 3, 2});
    add({2, 1, 0});

    CliqueList cliques;
    findCliquesWithSets({}, EntitySet(data.entityList.begin(), data.entityList.end()), {}, cliques);
    ASSERT_EQ(cliques.size(), 2u);
    // Although {4,3,2} was added first, each clique and the list of cliques come out in ascending
    // index order.
    EXPECT_EQ(indicesOf(cliques[0]), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(indicesOf(cliques[1]), (std::vector<int>{2, 3, 4}));
}

namespace {

// The set search without any cut.
void plainSetSearch(EntitySet R, EntitySet P, EntitySet X, CliqueList& out)
{
    // Same search as plainSearch, but v is whichever entity comes first in EntitySet's order, and
    // the set insert makes a repeat check on R needless.
    if (P.empty() && X.empty() && R.size() >= 3)
        out.emplace_back(R.begin(), R.end());
    while (!P.empty()) {
        Entity* v = *P.begin();
        EntitySet R2 = R;
        R2.insert(v);
        EntitySet P2;
        EntitySet X2;
        for (Entity* n : v->neighbors) {
            if (P.count(n))
                P2.insert(n);
            if (X.count(n))
                X2.insert(n);
        }
        plainSetSearch(R2, P2, X2, out);
        P.erase(v);
        X.insert(v);
    }
}

// Appends each clique as a new relationship and updates it at once; when made is given, the new
// relationships are recorded so the caller can delete them later.
void appendPlain(ERData& data, const CliqueList& lists, std::vector<Relationship*>* made = nullptr)
{
    for (const std::vector<Entity*>& members : lists) {
        auto* r = new Relationship(members);
        data.appendRelationship(r);
        r->update(true, true);
        if (made)
            made->push_back(r);
    }
}

// The power graph from the all-pairs tables, as written out plainly.
std::vector<Relationship*> plainPowerGraph(ERData& data, int k)
{
    // The path tables must be computed before entityPathLengths is read.
    data.computeEntityPaths();
    CliqueList pairs;
    for (int i = 0; i < data.entityCount(); ++i)
        for (int j = i + 1; j < data.entityCount(); ++j) {
            Entity* a = data.entityList[static_cast<size_t>(i)];
            Entity* b = data.entityList[static_cast<size_t>(j)];
            const int length = data.entityPathLengths.at(i, j);
            const bool neighbours = std::find(a->neighbors.begin(), a->neighbors.end(), b) != a->neighbors.end();
            // A pair becomes a new edge when its path length is positive, at most k and the two
            // are not already neighbours; on the path a-b-c-d with k = 2 this gives (0,2) and
            // (1,3).
            if (length > 0 && length <= k && !neighbours)
                pairs.push_back({a, b});
        }
    std::vector<Relationship*> made;
    appendPlain(data, pairs, &made);
    return made;
}

CliqueList plainCliquesOfAll(const ERData& data)
{
    CliqueList cliques;
    plainSetSearch({}, EntitySet(data.entityList.begin(), data.entityList.end()), {}, cliques);
    return cliques;
}

int plainKCliques(ERData& data, int k)
{
    // The temporary edges are added, every maximal clique of at least three in the enlarged graph
    // is appended, and only then are the edges deleted; the return value is the number of cliques.
    const std::vector<Relationship*> edges = plainPowerGraph(data, k);
    const CliqueList cliques = plainCliquesOfAll(data);
    appendPlain(data, cliques);
    data.deleteRelationships(edges);
    return static_cast<int>(cliques.size());
}

int plainKClans(ERData& data, int k)
{
    const std::vector<Relationship*> edges = plainPowerGraph(data, k);
    const CliqueList cliques = plainCliquesOfAll(data);
    // The temporary edges are deleted before the diameters are measured, so each clique is judged
    // on the original links and kept only when its diameter lies in (0, k]; the count returned is
    // of cliques found, not of cliques kept.
    data.deleteRelationships(edges);
    CliqueList kept;
    for (const std::vector<Entity*>& clique : cliques) {
        const int d = data.subgraphDiameter(clique);
        if (d > 0 && d <= k)
            kept.push_back(clique);
    }
    appendPlain(data, kept);
    return static_cast<int>(cliques.size());
}

using kova::test::describeLinks;

} // namespace

TEST(Conversions, CountedConversionsBuildWhatThePlainOnesBuild)
{
    // Random sets of mixed cardinalities, a path with a second component, and a cycle with a chord.
    struct Set
    {
        const char* name;
        std::function<std::unique_ptr<ERData>()> make;
        // The powers tried: the plain search takes long on dense power graphs.
        std::vector<int> powers;
    };
    auto random = [](unsigned seed) {
        return [seed] {
            kovaSrand(seed);
            auto data = makeData(points(22));
            for (int card : {2, 3, 4})
                data->addRandomRelationships(card, 4);
            return data;
        };
    };
    const std::vector<Set> sets = {
        {"random 1", random(1), {2}},
        {"random 4", random(4), {2}},
        {"random 9", random(9), {2}},
        {"path and triangle",
         [] { return makeData(points(10), {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {6, 7, 8}, {8, 9}}); },
         {2, 3}},
        {"cycle with a chord",
         [] { return makeData(points(7), {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 0}, {0, 2}}); },
         {2, 3}},
    };
    for (const Set& set : sets) {
        SCOPED_TRACE(set.name);
        // Each comparison builds two fresh copies from the same maker, so the counted and the
        // plain conversion start from identical data.
        auto counted = set.make();
        auto plain = set.make();
        EXPECT_TRUE(counted->createRelationshipsFromAllCliques());
        CliqueList all;
        plainSearch({}, plain->entityList, {}, all);
        EXPECT_FALSE(all.empty());
        appendPlain(*plain, all);
        EXPECT_EQ(describeLinks(counted->entityList, counted->relationshipList),
                  describeLinks(plain->entityList, plain->relationshipList));

        // Cliques among every other entity.
        std::vector<Entity*> some;
        std::vector<Entity*> plainSome;
        // Even-indexed entities are taken from both copies; the data already holds the cliques
        // added above, so this step runs on the grown graph.
        for (size_t i = 0; i < counted->entityList.size(); i += 2) {
            some.push_back(counted->entityList[i]);
            plainSome.push_back(plain->entityList[i]);
        }
        CliqueList amongSome;
        plainSetSearch({}, EntitySet(plainSome.begin(), plainSome.end()), {}, amongSome);
        EXPECT_EQ(counted->createRelationshipsFromCliques(some), static_cast<int>(amongSome.size()));
        appendPlain(*plain, amongSome);
        EXPECT_EQ(describeLinks(counted->entityList, counted->relationshipList),
                  describeLinks(plain->entityList, plain->relationshipList));

        // Every power gets fresh copies, so the k-clique and k-clan runs do not see edges left by
        // the power-graph run.
        for (int k : set.powers) {
            SCOPED_TRACE("k = " + std::to_string(k));
            auto power = set.make();
            auto plainPower = set.make();
            EXPECT_EQ(power->addPowerGraphEdges(k).size(), plainPowerGraph(*plainPower, k).size());
            EXPECT_EQ(describeLinks(power->entityList, power->relationshipList),
                      describeLinks(plainPower->entityList, plainPower->relationshipList));

            auto kcliques = set.make();
            auto plainKcliques = set.make();
            const int found = plainKCliques(*plainKcliques, k);
            EXPECT_GT(found, 0);
            EXPECT_EQ(kcliques->createRelationshipsFromKCliques(k), found);
            EXPECT_EQ(describeLinks(kcliques->entityList, kcliques->relationshipList),
                      describeLinks(plainKcliques->entityList, plainKcliques->relationshipList));

            auto kclans = set.make();
            auto plainKclans = set.make();
            EXPECT_EQ(kclans->createRelationshipsFromKClans(k), plainKClans(*plainKclans, k));
            EXPECT_EQ(describeLinks(kclans->entityList, kclans->relationshipList),
                      describeLinks(plainKclans->entityList, plainKclans->relationshipList));
        }
    }
}
