/*
 * Orders, analyses and exports the relationship list of an ERData. Relationships can be sorted by
 * one or two numeric attributes, with the index as the last tie-break, or by a single built-in
 * comparator. They can also be ordered topologically through a directed graph that links each pair
 * sharing entities from the one that sorts first to the other. Entanglement coefficients and the
 * entanglement and modularity matrices are built from sparse, ascending sharing lists and written
 * as tab-separated text through MatrixFile. Every reorder ends with reindexElements so that stored
 * indices match list positions again.
 */
#include "erdata/ERData.h"

#include "elements/Constants.h"
#include "elements/Entity.h"
#include "elements/Graph.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/TextFile.h"
#include "elements/Topology.h"
#include "erdata/RelationshipOverlap.h"

#include <Eigen/Dense>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <unordered_map>
#include <unordered_set>

namespace {

bool knownAttribute(int type)
{
    // The five types sortRelationshipsBy handles; type 4 reads entanglement coefficients, which
    // the sorts compute before reading.
    return type >= 0 && type <= 4;
}

// The number of entities two relationships share, by pointer identity.
int sharedCount(const Relationship* a, const Relationship* b)
{
    return static_cast<int>(sharedEntities(a, b).size());
}

// Entanglement count of a pair, judged from the later relationship `outer`: fewer than two
// shared entities count 0, and so do two that only meet along a plain shared side.
int entangledCount(const Relationship* outer, const Relationship* inner)
{
    const std::vector<Entity*> s = sharedEntities(outer, inner);
    const int n = static_cast<int>(s.size());
    if (n < 2)
        return 0;
    // Two shared entities that lie together in at most two relationships, each touching at most
    // two edge-adjacent relationships of outer, are an ordinary shared side. With any third shared
    // entity the pair counts n.
    if (n == 2 && countSharedRelationships(s[0], s[1]) <= 2 && edgeAdjacentRelationships(outer, s[0]).size() <= 2 &&
        edgeAdjacentRelationships(outer, s[1]).size() <= 2)
        return 0;
    return n;
}

// Text collected in memory and written through a temporary file, so the target is replaced
// only when everything was written.
class MatrixFile
{
public:
    // Only the pointer is kept, so the path must outlive this object; both callers pass string
    // literals.
    explicit MatrixFile(const char* path) : path(path), writer(path) {}

    bool open()
    {
        if (!writer.open()) {
            printError("Error opening file %s: %s", path, writer.errorString().c_str());
            return false;
        }
        return true;
    }

    MatrixFile& operator<<(const char* s)
    {
        writer.text() += s;
        return *this;
    }
    MatrixFile& operator<<(const std::string& s)
    {
        writer.text() += s;
        return *this;
    }
    // "%d".
    MatrixFile& integer(long long v)
    {
        char buf[24];
        // Any long long fits in 24 bytes (at most 20 characters with the sign), so to_chars cannot
        // run out of room and its error code is ignored.
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
        (void)ec;
        writer.text().append(buf, end);
        writer.flushIfLarge();
        return *this;
    }
    // "%8f" in the C locale whatever the program's locale.
    MatrixFile& fixed8(double v)
    {
        // Six decimals of the largest finite double take about 317 characters, well inside 400.
        // Padding to width 8 copies %8f: "nan" gets five spaces, while 12.25 gives "12.250000",
        // nine characters, with none.
        char buf[400];
        int n = 0;
        if (std::isnan(v)) {
            n = std::snprintf(buf, sizeof buf, "%s", std::signbit(v) ? "-nan" : "nan");
        } else if (std::isinf(v)) {
            n = std::snprintf(buf, sizeof buf, "%s", v < 0 ? "-inf" : "inf");
        } else {
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
            n = ec == std::errc() ? static_cast<int>(end - buf) : 0;
        }
        std::string& text = writer.text();
        if (n < 8)
            text.append(static_cast<size_t>(8 - n), ' ');
        text.append(buf, static_cast<size_t>(n));
        writer.flushIfLarge();
        return *this;
    }

    bool commit()
    {
        if (!writer.commit()) {
            printError("Error writing file %s: %s", path, writer.errorString().c_str());
            return false;
        }
        return true;
    }

private:
    const char* path;
    SafeTextWriter writer;
};

std::string elementName(int k, const Relationship* r)
{
    return "p" + std::to_string(k) + "(" + r->getLabel() + ")\t";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Sorting

RelationshipAttributeLess::RelationshipAttributeLess(int a, int b) : a(a), b(b), ascending(sortAscending) {}

bool RelationshipAttributeLess::ascendingLess(const Relationship* x, const Relationship* y) const
{
    // sortKeyBefore is tried both ways, so keys neither before nor after each other fall through
    // to the second type and then to the index, keeping a strict total order.
    for (int type : {a, b}) {
        const double vx = relationshipAttribute(x, type), vy = relationshipAttribute(y, type);
        if (sortKeyBefore(vx, vy))
            return true;
        if (sortKeyBefore(vy, vx))
            return false;
    }
    return x->getIndex() < y->getIndex();
}

bool RelationshipAttributeLess::operator()(const Relationship* x, const Relationship* y) const
{
    // Descending is the exact reverse; swapping keeps the order strict for equal arguments.
    return ascending ? ascendingLess(x, y) : ascendingLess(y, x);
}

void ERData::sortRelationships(int a, int b)
{
    // An unknown type only logs; the keys are still read with relationshipAttribute for the types
    // as given.
    if (!knownAttribute(a) || !knownAttribute(b))
        printError("invalid compare type, card is used to sort");
    try {
        if (a == 4 || b == 4)
            computeEntangleCoefficients();
        // Keys read once: the area is recomputed on every read.
        struct Keyed
        {
            double ka, kb;
            int index;
            Relationship* r;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(relationshipList.size());
        for (Relationship* r : relationshipList)
            keyed.push_back({relationshipAttribute(r, a), relationshipAttribute(r, b), r->getIndex(), r});
        const bool ascending = sortAscending;
        // Unlike sortRelationshipsBy, ties end on the stored index rather than the current
        // position, so the result does not depend on the order before the sort.
        auto less = [](const Keyed& x, const Keyed& y) {
            if (sortKeyBefore(x.ka, y.ka))
                return true;
            if (sortKeyBefore(y.ka, x.ka))
                return false;
            if (sortKeyBefore(x.kb, y.kb))
                return true;
            if (sortKeyBefore(y.kb, x.kb))
                return false;
            return x.index < y.index;
        };
        std::sort(keyed.begin(), keyed.end(),
                  [&](const Keyed& x, const Keyed& y) { return ascending ? less(x, y) : less(y, x); });
        // The list is overwritten only after every key was read and the sort finished, so an
        // exception caught earlier leaves both the order and the indices as they were.
        for (size_t i = 0; i < keyed.size(); ++i)
            relationshipList[i] = keyed[i].r;
    } catch (const std::exception& e) {
        const char* what = e.what();
        printError("Sort Error!: %s", what && *what ? what : "Unknown exception");
        return;
    }
    reindexElements();
}

void ERData::sortRelationshipsBy(int type)
{
    // An unknown type returns with the list and indices unchanged. stable_sort keeps the current
    // order among ties.
    bool (*compare)(const Relationship*, const Relationship*) = nullptr;
    switch (type) {
    case 0:
        compare = compareRelationshipByDegree;
        break;
    case 1:
        compare = compareRelationshipByArea;
        break;
    case 2:
        compare = compareRelationshipByCard;
        break;
    case 3:
        compare = compareRelationshipBySumEntityDegree;
        break;
    case 4:
        computeEntangleCoefficients();
        compare = compareRelationshipByEntangleCoefficient;
        break;
    default:
        return;
    }
    std::stable_sort(relationshipList.begin(), relationshipList.end(), compare);
    reindexElements();
}

void ERData::sortRelationshipsByType0()
{
    sortRelationshipsBy(0);
}

void ERData::sortRelationshipsByType1()
{
    sortRelationshipsBy(1);
}

void ERData::sortRelationshipsByType2()
{
    sortRelationshipsBy(2);
}

void ERData::sortRelationshipsByType3()
{
    sortRelationshipsBy(3);
}

void ERData::sortRelationshipsByType4()
{
    sortRelationshipsBy(4);
}

void ERData::sortEntitiesByCard()
{
    std::stable_sort(entityList.begin(), entityList.end(), compareEntityByCard);
    reindexElements();
}

void ERData::sortEntitiesByDegree()
{
    std::stable_sort(entityList.begin(), entityList.end(), compareEntityByDegree);
    reindexElements();
}

// ---------------------------------------------------------------------------------------------
// Directed graph and topological order

void ERData::buildRelationshipDirectedGraph(int a, int b)
{
    // Nodes are pushed in list order, so nodes[k] stands for relationshipList[k] and
    // topologicalSort's positions index the list directly.
    delete relationshipGraph;
    relationshipGraph = new Graph();
    for (Relationship* r : relationshipList)
        relationshipGraph->nodes.push_back(new Node(r));
    updateRelationshipBounds();
    reindexRelationships(0);

    const RelationshipAttributeLess less(a, b);
    const std::vector<std::vector<int>> sharing = relationshipsSharingEntities(relationshipList);
    // Pairs g < i in the order of the plain double loop, so the links come in that order.
    for (size_t g = 0; g < relationshipList.size(); ++g)
        for (int i : sharing[g]) {
            if (i <= static_cast<int>(g))
                continue;
            Node* ng = relationshipGraph->nodes[g];
            Node* ni = relationshipGraph->nodes[static_cast<size_t>(i)];
            // The link runs from the relationship that sorts first under (a, b) to the other. The
            // comparator ends on the index, so every listed pair g < i gets exactly one direction.
            const bool gFirst = less(relationshipList[g], relationshipList[static_cast<size_t>(i)]);
            relationshipGraph->links.push_back(gFirst ? new Link(ng, ni) : new Link(ni, ng));
        }
}

void ERData::topologicalSortRelationships(int a, int b)
{
    buildRelationshipDirectedGraph(a, b);
    std::vector<int> order;
    // A true result means a cycle; the list then stays in its old order and is not reindexed.
    if (relationshipGraph->topologicalSort(order)) {
        printError("polygons cannot be sorted based on directed graph since the existence of the cycle");
        return;
    }
    std::vector<Relationship*> sorted;
    sorted.reserve(order.size());
    for (int k : order)
        sorted.push_back(relationshipList[static_cast<size_t>(k)]);
    relationshipList = std::move(sorted);
    reindexElements();
}

// ---------------------------------------------------------------------------------------------
// Entanglement

void ERData::computeEntangleCoefficients()
{
    const size_t m = relationshipList.size();
    const std::vector<std::vector<int>> sharing = relationshipsSharingEntities(relationshipList);
    // counts[x][k]: entanglement count of x with its k-th sharing neighbour, judged from the
    // later of the two.
    std::vector<std::vector<int>> counts(m);
    for (size_t x = 0; x < m; ++x)
        counts[x].assign(sharing[x].size(), 0);
    // sharing[x] is ascending, so the break stops at the first neighbour not before x. Each pair
    // is therefore judged once, with the later relationship x as outer, and the count is mirrored
    // into y's list.
    for (size_t x = 0; x < m; ++x)
        for (size_t k = 0; k < sharing[x].size(); ++k) {
            const size_t y = static_cast<size_t>(sharing[x][k]);
            if (y >= x)
                break;
            const int n = entangledCount(relationshipList[x], relationshipList[y]);
            counts[x][k] = n;
            const auto& back = sharing[y];
            // The position of x in y's ascending list; this relies on sharing being symmetric, so
            // that x is present there.
            const size_t kb = static_cast<size_t>(std::lower_bound(back.begin(), back.end(), static_cast<int>(x)) -
                                                  back.begin());
            counts[y][kb] = n;
        }
    // Column sums in ascending row order, as the full matrix would add them; pairs sharing
    // nothing add nothing.
    for (size_t x = 0; x < m; ++x) {
        // Coefficient of x is the sum over neighbours y of count / card(y). Example: three
        // entangled entities with a neighbour of cardinality 4 plus a neighbour counted 0 give
        // 0.75. A nonzero count means at least two shared entities, so the divisor is never zero.
        double sum = 0.0;
        for (size_t k = 0; k < sharing[x].size(); ++k) {
            const int n = counts[x][k];
            if (n == 0)
                continue;
            const Relationship* row = relationshipList[static_cast<size_t>(sharing[x][k])];
            sum += static_cast<double>(n) / row->getCardinality();
        }
        relationshipList[x]->entangleCoefficient = sum;
    }
}

bool ERData::writeEntanglementMatrix()
{
    // Relative path, resolved against the working directory.
    const char* path = "../entanglementMatrix.txt";
    const size_t m = relationshipList.size();
    const std::vector<std::vector<int>> sharing = relationshipsSharingEntities(relationshipList);
    // Row x of A holds shared(x, y) / card(x) for the sharing neighbours y; the diagonal is 1.
    auto share = [&](size_t x, size_t y) -> double {
        const Relationship* r = relationshipList[x];
        if (r->getCardinality() == 0)
            return 0.0;
        return static_cast<double>(sharedCount(r, relationshipList[y])) / r->getCardinality();
    };
    auto diagonal = [&](size_t x) { return relationshipList[x]->getCardinality() > 0 ? 1.0 : 0.0; };

    MatrixFile out(path);
    if (!out.open())
        return false;
    // Header: three attribute columns, one name per relationship, then the row sum and the count
    // of positive entries written after each row's ";".
    out << "card\tdegree\tsumEntityDegree\t \t";
    for (size_t k = 0; k < m; ++k)
        out << elementName(static_cast<int>(k), relationshipList[k]);
    out << "rowsum\t" << "adjacency" << "\n";

    out << "\t \t \t \t";
    // The second line holds the column sums of A. Example: column k of cardinality 3, shared by
    // one entity with a row of cardinality 2, sums to 1 (diagonal) + 0.5 = 1.5.
    for (size_t k = 0; k < m; ++k) {
        // Column k in ascending row order: its sharing rows and the diagonal; the other
        // rows add 0.
        std::vector<int> rows = sharing[k];
        // k goes into its sorted place so that the diagonal is added in row order too.
        rows.insert(std::lower_bound(rows.begin(), rows.end(), static_cast<int>(k)), static_cast<int>(k));
        double sum = 0.0;
        for (int i : rows)
            sum += static_cast<size_t>(i) == k ? diagonal(k) : share(static_cast<size_t>(i), k);
        out.fixed8(sum) << "\t";
    }
    out << "\n" << "\n";

    // Section 0 writes (a_ij + a_ji) / 2, section 1 writes the larger of the two. Example:
    // cardinalities 2 and 4 sharing two entities give a_ij = 1 and a_ji = 0.5, so 0.75 and 1.
    for (int section = 0; section < 2; ++section) {
        out << (section == 0 ? "The A+A^T\n" : "\nThe A+A^T -infinite p\n");
        for (size_t i = 0; i < m; ++i) {
            const Relationship* r = relationshipList[i];
            out.integer(r->getCardinality()) << "\t";
            out.integer(r->getDegree()) << "\t";
            out.integer(r->sumEntityDegree()) << "\t";
            out << elementName(static_cast<int>(i), r);
            double rowSum = 0.0;
            int positive = 0;
            size_t s = 0;
            // s walks the ascending neighbour list alongside j, so a row costs m steps plus its
            // neighbours instead of a search per cell.
            const auto& near = sharing[i];
            for (size_t j = 0; j < m; ++j) {
                double v = 0.0;
                if (j == i) {
                    v = diagonal(i);
                } else if (s < near.size() && static_cast<size_t>(near[s]) == j) {
                    const double aij = share(i, j), aji = share(j, i);
                    v = section == 0 ? (aji + aij) * 0.5 : std::max(aji, aij);
                    ++s;
                }
                out.fixed8(v) << "\t";
                rowSum += v;
                // The diagonal is counted too, so any row of nonzero cardinality has at least one
                // positive entry.
                if (v > 0)
                    ++positive;
            }
            out << ";\t";
            out.fixed8(rowSum) << "\t";
            out.integer(positive) << "\n";
        }
    }
    return out.commit();
}

// ---------------------------------------------------------------------------------------------
// Modularity

bool ERData::splitByModularity(std::vector<Relationship*> group, std::vector<Relationship*>& outA,
                               std::vector<Relationship*>& outB, bool writeFile)
{
    if (group.empty()) {
        printError("Modularity split: the group is empty");
        return false;
    }
    const std::unordered_set<const Relationship*> network(relationshipList.begin(), relationshipList.end());
    const std::unordered_set<const Relationship*> members(group.begin(), group.end());
    // deg(x, L): entities x shares with the relationships adjacent to it that belong to L.
    auto degreeWithin = [](const Relationship* x, const std::unordered_set<const Relationship*>& list) {
        int sum = 0;
        for (const Relationship* q : x->adjacentRelationships)
            if (list.count(q))
                sum += sharedCount(q, x);
        return sum;
    };
    // Each shared entity is counted from both sides of the pair, hence 2m. A zero total would
    // divide by zero below, so the split stops before outA or outB is touched.
    double twoM = 0.0;
    for (const Relationship* x : relationshipList)
        twoM += degreeWithin(x, network);
    if (!(twoM > 0.0)) {
        printError("Modularity split: no relationship shares an entity with another");
        return false;
    }

    const int g = static_cast<int>(group.size());
    std::vector<double> k(static_cast<size_t>(g));
    double sumK = 0.0;
    for (int i = 0; i < g; ++i) {
        k[static_cast<size_t>(i)] = degreeWithin(group[static_cast<size_t>(i)], network);
        sumK += k[static_cast<size_t>(i)];
    }
    // Entries are observed sharing minus the expected k_i k_j / 2m, with a relationship's
    // cardinality as its own sharing on the diagonal. The loop after it lowers each diagonal entry
    // by the row's sharing within the group less its expected share, reducing the network matrix
    // to the group.
    Eigen::MatrixXd B(g, g);
    for (int i = 0; i < g; ++i)
        for (int j = i; j < g; ++j) {
            const Relationship* pi = group[static_cast<size_t>(i)];
            const Relationship* pj = group[static_cast<size_t>(j)];
            const double shared = i == j ? pi->getCardinality() : sharedCount(pi, pj);
            B(i, j) = B(j, i) = shared - k[static_cast<size_t>(i)] * k[static_cast<size_t>(j)] / twoM;
        }
    for (int i = 0; i < g; ++i)
        B(i, i) -= degreeWithin(group[static_cast<size_t>(i)], members) - k[static_cast<size_t>(i)] * sumK / twoM;

    // Eigen's self-adjoint solver returns eigenvalues in ascending order, so column g - 1, which
    // exists since the group is not empty, is the leading eigenvector.
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(B);
    if (solver.info() != Eigen::Success) {
        printError("Modularity split: the eigen decomposition failed");
        return false;
    }
    const double leading = solver.eigenvalues()(g - 1);
    const Eigen::VectorXd v = solver.eigenvectors().col(g - 1);
    // Zero entries go to outB. Both outputs are appended to, not cleared. The eigenvector's sign
    // is not fixed, so which side becomes outA can vary.
    for (int i = 0; i < g; ++i)
        (v(i) > 0 ? outA : outB).push_back(group[static_cast<size_t>(i)]);

    if (writeFile) {
        const char* path = "../ModualityMatrix.txt";
        MatrixFile out(path);
        // A file that fails to open or commit is only logged; the split and the return value do
        // not depend on it.
        if (out.open()) {
            out << "card\tdegree\tsumEntityDegree\t \t";
            for (int i = 0; i < g; ++i)
                out << elementName(i, group[static_cast<size_t>(i)]);
            out << "colon\teigenvector\t rowsum\t" << "adjacency" << "\n";
            for (int i = 0; i < g; ++i) {
                const Relationship* r = group[static_cast<size_t>(i)];
                out.integer(r->getCardinality()) << "\t";
                out.integer(r->getDegree()) << "\t";
                out.integer(r->sumEntityDegree()) << "\t";
                out << elementName(i, r);
                double rowSum = 0.0;
                int positive = 0;
                for (int j = 0; j < g; ++j) {
                    out.fixed8(B(i, j)) << "\t";
                    rowSum += B(i, j);
                    if (B(i, j) > 0)
                        ++positive;
                }
                out << ";\t";
                out.fixed8(v(i)) << "\t";
                out.fixed8(rowSum) << "\t";
                out.integer(positive) << "\n";
            }
            out << "\t \t \t \t";
            for (int j = 0; j < g; ++j)
                out.fixed8(B.col(j).sum()) << "\t";
            if (out.commit())
                printMessage("saved file to %s", path);
        }
    }
    // The groups are filled either way; true only when the leading eigenvalue is positive, the
    // case in which the split is meant to raise modularity.
    return leading > 0;
}
