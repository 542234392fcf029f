#include "vis/SelectionInfo.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

// printf into a string of any length. Only the writer below calls it, with the literal formats
// of this file and numbers or C strings.
template <typename... Args>
std::string format(const char* fmt, Args... args)
{
    const int n = std::snprintf(nullptr, 0, fmt, args...);
    std::string out;
    if (n > 0) {
        out.resize(size_t(n) + 1);
        std::snprintf(&out[0], out.size(), fmt, args...);
        out.resize(size_t(n));
    }
    return out;
}

// Length of the line break that begins at s[i], 0 when none does.
size_t breakAt(const std::string& s, size_t i)
{
    const auto byte = [&s](size_t k) { return static_cast<unsigned char>(s[k]); };
    const size_t n = s.size();
    if (byte(i) == '\r')
        return i + 1 < n && byte(i + 1) == '\n' ? 2 : 1;
    if (byte(i) == '\n')
        return 1;
    // U+2029, and the frame marks U+FDD0 and U+FDD1.
    if (i + 2 < n && byte(i) == 0xE2 && byte(i + 1) == 0x80 && byte(i + 2) == 0xA9)
        return 3;
    if (i + 2 < n && byte(i) == 0xEF && byte(i + 1) == 0xB7 && (byte(i + 2) == 0x90 || byte(i + 2) == 0x91))
        return 3;
    return 0;
}

// Whether a text argument may hold a line break (the bytes every break begins with).
bool mayBreak(const char* s)
{
    for (; *s; ++s)
        if (*s == '\n' || *s == '\r' || *s == '\xE2' || *s == '\xEF')
            return true;
    return false;
}

template <typename T>
bool mayBreak(T)
{
    return false;
}

// Where an element's paragraphs go: formatted into a list, or only counted. Counting formats
// no paragraph whose arguments cannot break a line: the literal formats break only at '\n'.
class Paragraphs
{
public:
    explicit Paragraphs(std::vector<std::string>* out) : out(out) {}

    template <typename... Args>
    void add(const char* fmt, Args... args)
    {
        static_assert(((std::is_arithmetic_v<Args> || std::is_same_v<Args, const char*>)&&...),
                      "numbers and C strings only");
        if (!out && !(mayBreak(args) || ...)) {
            lines += 1 + std::count(fmt, fmt + std::strlen(fmt), '\n');
            return;
        }
        std::string text = format(fmt, args...);
        const long long n = infoTextLines(text);
        lines += n;
        // A break's bytes stand for its line's end (a few more for a two-byte or three-byte one).
        characters += (long long)text.size() + 1;
        if (out)
            out->push_back(std::move(text));
    }

    long long lines = 0;
    // With their line ends; counted only where the paragraphs are formatted.
    long long characters = 0;

private:
    std::vector<std::string>* out;
};

void countsBlock(const ERData* data, Paragraphs& w)
{
    const int entities = data ? data->entityCount() : 0;
    const int relationships = data ? data->relationshipCount() : 0;
    w.add("|E|:%d\n|R|:%d\n|R|/|E|:%f\n", entities, relationships, entities ? double(relationships) / entities : 0.0);
}

void writeEntity(const Entity& e, const ERData* data, Paragraphs& w)
{
    w.add("Entity: %d\nLabel: %s\nDegree: %d\nCardinality: %d\nloc:(%.8f, %.8f)\n", e.index, e.label.c_str(),
          e.getDegree(), e.getCard(), e.x, e.y);
    if (const Relationship* d = e.getDualElement())
        w.add("Dual: %d\nLabel: %s\nDegree: %d\nCardinality: %d\n", d->index, d->label.c_str(), d->getDegree(),
              d->getCardinality());
    else
        w.add("Dual: NULL");
    countsBlock(data, w);
    for (size_t i = 0; i < e.attributes.size(); ++i)
        w.add("attr%d:%s", int(i), e.attributes[i].c_str());
    w.add("--Adjacent Entities:");
    for (const Entity* n : e.neighbors)
        w.add("--index:%d, Label:%s", n->index, n->label.c_str());
    w.add("\n--Inicdent Relationships:");
    for (const Relationship* r : e.relationships) {
        if (r->label.size() > 200)
            w.add("--index:%d, Label:%s", r->index, (r->label.substr(0, 10) + "...").c_str());
        else
            w.add("--index:%d, Label:%s", r->index, r->label.c_str());
    }
}

void writeRelationship(const Relationship& r, const ERData* data, Paragraphs& w)
{
    w.add("Relationship:%d\nlabel:%s\nDegree:%d\nCardinality:%d\nSum Entity Degree:%d\nArea:%f\n"
          "Perimeter:%f\nEnergy(Area):%.16f\nEnergy(Aspect Ratio):%.16f\n",
          r.index, r.label.c_str(), r.getDegree(), r.getCardinality(), r.sumEntityDegree(), r.getArea(),
          r.getPerimeter(), r.areaEnergy, r.aspectEnergy);
    w.add("center: %f, %f, %f", r.center.x, r.center.y, r.center.z);
    w.add("observer: %f, %f, %f\n", r.observer.x, r.observer.y, r.observer.z);
    if (r.getCardinality() == 1) {
        w.add("monogon: %dth", data ? data->monogonIndexOf(&r) : -1);
        w.add("monogonSize: %f", r.getMonogonSize());
        w.add("monogonRotation: %f", r.getMonogonRotation());
        w.add("monogonInclined: %f\n", r.computeMonogonInclination());
    }
    if (const Entity* d = r.getDualElement())
        w.add("Dual: %d\nLabel: %s\nDegree: %d\nCardinality: %d\n", d->index, d->label.c_str(), d->getDegree(),
              d->getCard());
    else
        w.add("Dual: NULL");
    countsBlock(data, w);
    w.add("Entanglement:%f\n", r.entangleCoefficient);
    w.add("--Incident Entities:");
    for (const Entity* e : r.entities) {
        w.add("--index:%d, Label:%s", e->index, e->label.c_str());
        w.add("(%f, %f)", e->x, e->y);
    }
    w.add("\n--Adjacent Relationships:");
    for (const Relationship* a : r.adjacentRelationships)
        w.add("--index:%d, Label:%s", a->index, a->label.c_str());
    if (r.getCardinality() < 3) {
        w.add("\n--Scaffold Vertices:");
        for (size_t i = 0; i < r.scaffolds.size(); ++i) {
            w.add("\n--Scaffold:%d:", int(i));
            for (const Point3& p : r.scaffolds[i].points)
                w.add("--(%.8f, %.8f, %.8f)", p.x, p.y, p.z);
        }
    }
}

// The first lines of a text: at most `lines` of them and `characters` with their line ends,
// cut between two UTF-8 characters.
std::string beginningOf(const std::string& text, long long lines, long long characters)
{
    size_t end = 0;
    long long used = 1;
    while (end < text.size() && (long long)end + 1 < characters) {
        const size_t b = breakAt(text, end);
        if (b > 0 && ++used > lines)
            break;
        end += b > 0 ? b : 1;
    }
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// What stands in for a first block that passes the bound: its paragraphs while they fit, the
// next one's beginning, and the number of lines shown.
long long keepBeginning(std::vector<std::string>& paragraphs, long long lines, long long characters)
{
    long long shownLines = 0, shownCharacters = 0;
    size_t kept = 0;
    for (; kept < paragraphs.size(); ++kept) {
        const std::string& p = paragraphs[kept];
        const long long n = infoTextLines(p);
        const long long c = (long long)p.size() + 1;
        if (shownLines + n > lines || shownCharacters + c > characters) {
            if (shownLines < lines && shownCharacters + 1 < characters) {
                paragraphs[kept] = beginningOf(p, lines - shownLines, characters - shownCharacters);
                shownLines += infoTextLines(paragraphs[kept]);
                ++kept;
            }
            break;
        }
        shownLines += n;
        shownCharacters += c;
    }
    paragraphs.resize(kept);
    return shownLines;
}

} // namespace

long long infoTextLines(const std::string& text)
{
    long long lines = 1;
    for (size_t i = 0; i < text.size();) {
        const size_t b = breakAt(text, i);
        lines += b > 0;
        i += b > 0 ? b : 1;
    }
    return lines;
}

std::vector<std::string> entityInfoLines(const Entity& e, const ERData* data)
{
    std::vector<std::string> lines;
    Paragraphs w(&lines);
    writeEntity(e, data, w);
    return lines;
}

std::vector<std::string> relationshipInfoLines(const Relationship& r, const ERData* data)
{
    std::vector<std::string> lines;
    Paragraphs w(&lines);
    writeRelationship(r, data, w);
    return lines;
}

InfoText selectionInfoText(const std::vector<Entity*>& entities, const std::vector<Relationship*>& relationships,
                           const ERData* data, const InfoBound& bound)
{
    InfoText text;
    long long lines = 0, characters = 0;
    bool full = false;
    // One element's block; its rule takes a line of one character.
    const auto block = [&](const auto& write) {
        Paragraphs counted(nullptr);
        write(counted);
        const long long need = counted.lines + 1;
        if (!full) {
            std::vector<std::string> paragraphs;
            if (lines + need <= bound.lines) {
                Paragraphs shown(&paragraphs);
                write(shown);
                if (characters + shown.characters + 1 <= bound.characters) {
                    lines += need;
                    characters += shown.characters + 1;
                    text.blocks.push_back(std::move(paragraphs));
                    return;
                }
            }
            full = true;
            if (text.blocks.empty()) {
                if (paragraphs.empty()) {
                    Paragraphs shown(&paragraphs);
                    write(shown);
                }
                text.leftOutLines -= keepBeginning(paragraphs, bound.lines - 1, bound.characters - 1) + 1;
                text.blocks.push_back(std::move(paragraphs));
            }
        }
        text.leftOutLines += need;
    };
    for (const Entity* e : entities)
        block([&](Paragraphs& w) {
            if (e)
                writeEntity(*e, data, w);
        });
    for (const Relationship* r : relationships)
        block([&](Paragraphs& w) {
            if (r)
                writeRelationship(*r, data, w);
        });
    return text;
}
