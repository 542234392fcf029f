/*
 * Colours the data set's entities and relationships in several ways. It can use a palette indexed
 * by degree or cardinality, or a gradient over an attribute's range. It can give relationships
 * that meet different palette entries with a greedy colouring. It can also shift hue or alpha at
 * random until meeting relationships stop looking alike. The relationship gradient fills
 * attributeMin and attributeMax through computeAttributeRange before it reads them. The two
 * meeting-based methods refresh relationship bounds first and then work from relationshipsMeeting.
 */
#include "erdata/ERData.h"

#include "elements/Constants.h"
#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Palette.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "erdata/RelationshipOverlap.h"

#include <QColor>
#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// t of a value in min..max, reversed unless sortAscending. max = min gives NaN, which the
// ramp answers with its last colour.
float rampPosition(double v, double min, double max)
{
    return static_cast<float>(sortAscending ? (v - min) / (max - min) : (v - max) / (min - max));
}

// The value of relationship colour attribute `type` in single precision; 0 for other types.
float relationshipColorValue(const Relationship* r, int type, int position)
{
    switch (type) {
    case 0: {
        const double p = r->getPerimeter();
        const double n = r->getCardinality();
        // The isoperimetric gap of an n-gon: zero for a regular one, and larger the further the
        // shape departs from it. For a unit square it is 16 - 4*4*tan(pi/4)*1 = 0.
        return static_cast<float>(p * p - 4.0 * n * std::tan(M_PI / n) * r->getArea());
    }
    case 1:
        return static_cast<float>(r->getArea());
    case 2:
        return static_cast<float>(r->getDegree());
    case 3:
        return static_cast<float>(r->getCardinality());
    case 4:
        return static_cast<float>(position);
    default:
        return 0.0f;
    }
}

// Euclidean distance over all four channels, alpha included. With components in 0..1 it never
// exceeds 2.
double colorDistance(const ColorRGBA& a, const ColorRGBA& b)
{
    const double dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
    return std::sqrt(dr * dr + dg * dg + db * db + da * da);
}

int toByte(double component)
{
    // Truncates rather than rounds, so 0.5 gives 127; values outside 0..1 are held at 0 or 255.
    return std::clamp(static_cast<int>(component * 255.0), 0, 255);
}

} // namespace

void ERData::setAllEntityColors(const ColorRGBA& color)
{
    for (Entity* e : entityList)
        e->color = color;
}

void ERData::colorEntitiesByDegreePalette()
{
    for (Entity* e : entityList) {
        ColorRGBA c = paletteColor(e->getDegree());
        // The palette's alpha is replaced, so every entity ends up opaque.
        c.a = 1.0;
        e->color = c;
    }
}

void ERData::colorEntitiesByAttribute(int type, ColorGradient gradient)
{
    // Position runs from 0 to the entity count, so the last entity sits just short of the
    // gradient's end. Types 0 and 1 have no entity value and leave colours as they were.
    double min = 0.0, max = 0.0;
    switch (type) {
    case 2:
        min = minEntityDegree;
        max = maxEntityDegree;
        break;
    case 3:
        min = minEntityCard;
        max = maxEntityCard;
        break;
    case 4:
        max = static_cast<double>(entityList.size());
        break;
    default:
        printError("TODO...");
        return;
    }
    for (size_t i = 0; i < entityList.size(); ++i) {
        Entity* e = entityList[i];
        const double v = type == 2 ? e->getDegree() : type == 3 ? e->getCard() : static_cast<double>(i);
        e->color = gradient.colorAt(rampPosition(v, min, max), 1.0);
    }
}

void ERData::colorRelationshipsByCardPalette()
{
    for (Relationship* r : relationshipList)
        r->color = paletteColor(r->getCardinality());
}

void ERData::colorRelationshipsByCardTable(std::vector<ColorRGBA> table)
{
    if (table.empty())
        return;
    for (Relationship* r : relationshipList) {
        const size_t n = static_cast<size_t>(r->getCardinality());
        // Cardinality indexes the table directly, and any cardinality past its end takes the last
        // entry: with three entries, a relationship of five entities gets table[2].
        r->color = n < table.size() ? table[n] : table.back();
    }
}

void ERData::computeAttributeRange(int type)
{
    // The range starts inverted so that the first value scanned sets both ends; an unknown type
    // leaves it inverted.
    attributeMax = -DBL_MAX;
    attributeMin = DBL_MAX;
    switch (type) {
    case 0:
    case 1:
        for (size_t i = 0; i < relationshipList.size(); ++i) {
            const double v = relationshipColorValue(relationshipList[i], type, static_cast<int>(i));
            if (v > attributeMax)
                attributeMax = v;
            if (v < attributeMin)
                attributeMin = v;
        }
        break;
    case 2:
        attributeMin = minRelationshipDegree;
        attributeMax = maxRelationshipDegree;
        break;
    case 3:
        attributeMin = minRelationshipCardinality;
        attributeMax = maxRelationshipCardinality;
        break;
    case 4:
        attributeMin = 0.0;
        attributeMax = static_cast<double>(relationshipList.size());
        break;
    default:
        break;
    }
}

void ERData::colorRelationshipsByAttribute(int type, ColorGradient gradient)
{
    computeAttributeRange(type);
    // Equal ends would make every position NaN, so colours are left unchanged instead.
    if (std::fabs(attributeMax - attributeMin) <= 1e-13)
        return;
    for (size_t i = 0; i < relationshipList.size(); ++i) {
        Relationship* r = relationshipList[i];
        const float v = relationshipColorValue(r, type, static_cast<int>(i));
        // Relationships are drawn half transparent, unlike the opaque entities.
        r->color = gradient.colorAt(rampPosition(v, attributeMin, attributeMax), 0.5);
    }
}

void ERData::colorRelationshipsBySetIntersections()
{
    updateRelationshipBounds();
    // The neighbour lists and the colour and queued vectors are all taken by list position, so
    // positions are renumbered before they are built.
    reindexRelationships(0);
    const int m = relationshipCount();
    if (m == 0)
        return;
    // The neighbours never change while colouring, so they are found once.
    const std::vector<std::vector<int>> neighbours = relationshipsMeeting(relationshipList);
    constexpr int kColors = 11;
    std::vector<int> colour(static_cast<size_t>(m), -1);
    // Each relationship enters the queue once. Queuing it again from every neighbour taken
    // before it is coloured (and recolouring it each time it comes out) multiplies the
    // queue along every breadth-first layer: it exhausts memory at a few thousand
    // relationships.
    std::vector<char> queued(static_cast<size_t>(m), 0);
    std::vector<int> queue;
    int firstUncoloured = 0;
    // Each round colours one connected group breadth-first from the lowest uncoloured position.
    // Colours are never reset, so firstUncoloured only moves forward.
    while (true) {
        while (firstUncoloured < m && colour[static_cast<size_t>(firstUncoloured)] != -1)
            ++firstUncoloured;
        if (firstUncoloured == m)
            break;
        queue.assign(1, firstUncoloured);
        queued[static_cast<size_t>(firstUncoloured)] = 1;
        // A vector with a moving front: entries are never removed, only passed.
        for (size_t front = 0; front < queue.size(); ++front) {
            const int e = queue[front];
            const std::vector<int>& near = neighbours[static_cast<size_t>(e)];
            bool used[kColors + 1] = {};
            int useCount[kColors] = {};
            std::vector<int> usedLarge;
            for (int p : near) {
                const int c = colour[static_cast<size_t>(p)];
                if (c == -1) {
                    if (!queued[static_cast<size_t>(p)]) {
                        queued[static_cast<size_t>(p)] = 1;
                        queue.push_back(p);
                    }
                    continue;
                }
                if (c < kColors) {
                    used[c] = true;
                    ++useCount[c];
                }
            }
            int c = 0;
            // Fewer than ten neighbours can take at most nine colours, so a free one always exists
            // among the eleven. With more neighbours, the colour least used around the
            // relationship wins, ties going to the lowest, so a clash is possible.
            if (near.size() < 10) {
                while (c < kColors && used[c])
                    ++c;
            } else {
                for (int k = 1; k < kColors; ++k)
                    if (useCount[k] < useCount[c])
                        c = k;
            }
            colour[static_cast<size_t>(e)] = c;
            // Palette entries start at 1, so colour 0 is shown as paletteColor(1).
            relationshipList[static_cast<size_t>(e)]->color = paletteColor(c + 1);
        }
    }
}

ColorRGBA varyColor(const ColorRGBA& color, double amplitude, int mode)
{
    QColor rgb(toByte(color.r), toByte(color.g), toByte(color.b), toByte(color.a));
    int h = 0, s = 0, v = 0, a = 0;
    rgb.getHsv(&h, &s, &v, &a);
    // An offset within -amplitude..amplitude, assuming kovaRand spans 0..KOVA_RAND_MAX. With
    // amplitude 0.1 and a draw at three quarters, the offset is 0.05, an 18 degree hue shift.
    const double offset = (static_cast<double>(kovaRand()) / KOVA_RAND_MAX - 0.5) * 2.0 * amplitude;
    if (mode == 0) {
        // The % keeps the sign, so -30 stays -30 and is wrapped to 330 below. Any other mode only
        // round-trips the colour through 8-bit HSV.
        h = static_cast<int>(offset * 360.0 + h) % 360;
        if (h < 0)
            h += 360;
    } else if (mode == 1) {
        a = std::clamp(static_cast<int>(offset * 255.0 + a), 0, 255);
    }
    const QColor out = QColor::fromHsv(h, s, v, a);
    return ColorRGBA{out.redF(), out.greenF(), out.blueF(), out.alphaF()};
}

void ERData::distinguishAdjacentColors(int mode, double threshold)
{
    // A fixed seed, so the same data gets the same variations on every call.
    kovaSrand(129745);
    updateRelationshipBounds();
    std::vector<Relationship*> order = relationshipList;
    // Highest degree first; ties keep their list order.
    std::stable_sort(order.begin(), order.end(),
                     [](const Relationship* x, const Relationship* y) { return x->getDegree() > y->getDegree(); });
    // Pairs that meet, by position in the sorted copy; only later positions are compared.
    std::vector<std::vector<int>> meeting = relationshipsMeeting(order);

    for (int pass = 1;; ++pass) {
        int changed = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            Relationship* r = order[i];
            const std::vector<int>& near = meeting[i];
            // Each meeting pair is checked once per pass, and only the earlier, higher-degree one
            // is changed. upper_bound needs each list sorted ascending.
            for (auto it = std::upper_bound(near.begin(), near.end(), static_cast<int>(i)); it != near.end(); ++it) {
                const Relationship* s = order[static_cast<size_t>(*it)];
                // Colours closer than half the threshold are varied by up to the full threshold.
                // One relationship may be varied several times in a pass, and each variation
                // counts once in changed.
                if (colorDistance(r->color, s->color) < threshold * 0.5) {
                    r->color = varyColor(r->color, threshold, mode);
                    ++changed;
                }
            }
        }
        printMessage("%d colors changed", changed);
        if (changed == 0)
            return;
        if (pass == maxColorVariationPasses) {
            // Some distances cannot be reached (a grey varied in hue, a threshold beyond
            // the largest distance): stop rather than loop for ever.
            printWarning("Color variation stopped after %d passes", pass);
            return;
        }
    }
}
