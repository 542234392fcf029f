#include "vis/SelectionInfo.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"

#include <cstdarg>
#include <cstdio>

namespace {

// printf into a string of any length.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(size_t(n) + 1);
        std::vsnprintf(&out[0], out.size(), fmt, args);
        out.resize(size_t(n));
    }
    va_end(args);
    return out;
}

std::string countsBlock(const ERData* data)
{
    const int entities = data ? data->entityCount() : 0;
    const int relationships = data ? data->relationshipCount() : 0;
    return format("|E|:%d\n|R|:%d\n|R|/|E|:%f\n", entities, relationships,
                  entities ? double(relationships) / entities : 0.0);
}

} // namespace

std::vector<std::string> entityInfoLines(const Entity& e, const ERData* data)
{
    std::vector<std::string> lines;
    lines.push_back(format("Entity: %d\nLabel: %s\nDegree: %d\nCardinality: %d\nloc:(%.8f, %.8f)\n", e.index,
                           e.label.c_str(), e.getDegree(), e.getCard(), e.x, e.y));
    if (const Relationship* d = e.getDualElement())
        lines.push_back(format("Dual: %d\nLabel: %s\nDegree: %d\nCardinality: %d\n", d->index, d->label.c_str(),
                               d->getDegree(), d->getCardinality()));
    else
        lines.push_back("Dual: NULL");
    lines.push_back(countsBlock(data));
    for (size_t i = 0; i < e.attributes.size(); ++i)
        lines.push_back(format("attr%d:%s", int(i), e.attributes[i].c_str()));
    lines.push_back("--Adjacent Entities:");
    for (const Entity* n : e.neighbors)
        lines.push_back(format("--index:%d, Label:%s", n->index, n->label.c_str()));
    lines.push_back("\n--Inicdent Relationships:");
    for (const Relationship* r : e.relationships) {
        const std::string label = r->label.size() > 200 ? r->label.substr(0, 10) + "..." : r->label;
        lines.push_back(format("--index:%d, Label:%s", r->index, label.c_str()));
    }
    return lines;
}

std::vector<std::string> relationshipInfoLines(const Relationship& r, const ERData* data)
{
    std::vector<std::string> lines;
    lines.push_back(format("Relationship:%d\nlabel:%s\nDegree:%d\nCardinality:%d\nSum Entity Degree:%d\nArea:%f\n"
                           "Perimeter:%f\nEnergy(Area):%.16f\nEnergy(Aspect Ratio):%.16f\n",
                           r.index, r.label.c_str(), r.getDegree(), r.getCardinality(), r.sumEntityDegree(),
                           r.getArea(), r.getPerimeter(), r.areaEnergy, r.aspectEnergy));
    lines.push_back(format("center: %f, %f, %f", r.center.x, r.center.y, r.center.z));
    lines.push_back(format("observer: %f, %f, %f\n", r.observer.x, r.observer.y, r.observer.z));
    if (r.getCardinality() == 1) {
        lines.push_back(format("monogon: %dth", data ? data->monogonIndexOf(&r) : -1));
        lines.push_back(format("monogonSize: %f", r.getMonogonSize()));
        lines.push_back(format("monogonRotation: %f", r.getMonogonRotation()));
        lines.push_back(format("monogonInclined: %f\n", r.computeMonogonInclination()));
    }
    if (const Entity* d = r.getDualElement())
        lines.push_back(format("Dual: %d\nLabel: %s\nDegree: %d\nCardinality: %d\n", d->index, d->label.c_str(),
                               d->getDegree(), d->getCard()));
    else
        lines.push_back("Dual: NULL");
    lines.push_back(countsBlock(data));
    lines.push_back(format("Entanglement:%f\n", r.entangleCoefficient));
    lines.push_back("--Incident Entities:");
    for (const Entity* e : r.entities) {
        lines.push_back(format("--index:%d, Label:%s", e->index, e->label.c_str()));
        lines.push_back(format("(%f, %f)", e->x, e->y));
    }
    lines.push_back("\n--Adjacent Relationships:");
    for (const Relationship* a : r.adjacentRelationships)
        lines.push_back(format("--index:%d, Label:%s", a->index, a->label.c_str()));
    if (r.getCardinality() < 3) {
        lines.push_back("\n--Scaffold Vertices:");
        for (size_t i = 0; i < r.scaffolds.size(); ++i) {
            lines.push_back(format("\n--Scaffold:%d:", int(i)));
            for (const Point3& p : r.scaffolds[i].points)
                lines.push_back(format("--(%.8f, %.8f, %.8f)", p.x, p.y, p.z));
        }
    }
    return lines;
}
