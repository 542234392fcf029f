#include "vis/SelectionInfo.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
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
size_t breakAt(std::string_view s, size_t i)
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

// Calls line(begin, end, next) for each line of a text: its characters are [begin, end), its
// break [end, next) (empty for the last).
template <typename Line>
void forEachLine(std::string_view s, Line line)
{
    size_t begin = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t b = breakAt(s, i);
        if (b == 0) {
            ++i;
            continue;
        }
        line(begin, i, i + b);
        begin = i += b;
    }
    line(begin, s.size(), s.size());
}

// Where the panel cuts the line [begin, end) of s: after kInfoLineBytes bytes, at the start of
// a UTF-8 character (a character takes at most four bytes).
size_t cutEnd(std::string_view s, size_t begin, size_t end)
{
    if (end - begin <= size_t(kInfoLineBytes))
        return end;
    size_t at = begin + size_t(kInfoLineBytes);
    for (int back = 0; back < 3 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80; ++back)
        --at;
    return at;
}

struct LineCount
{
    long long lines = 0;
    // Each line's with one for its end.
    long long characters = 0;
};

// Cuts each line of a text where the panel cuts it; its breaks stay as they are.
LineCount cutLines(std::string& text)
{
    LineCount n;
    std::string cut;
    bool cutting = false;
    forEachLine(text, [&](size_t begin, size_t end, size_t next) {
        const size_t kept = cutEnd(text, begin, end);
        if (kept < end && !cutting) {
            cutting = true;
            cut.assign(text, 0, kept);
        } else if (cutting) {
            cut.append(text, begin, kept - begin);
        }
        if (cutting)
            cut.append(text, end, next - end);
        ++n.lines;
        n.characters += (long long)(kept - begin) + 1;
    });
    if (cutting)
        text = std::move(cut);
    return n;
}

// A text argument as far as any line it is part of can be shown: the beginning of each of its
// lines that a cut can keep, and every break. A long label is so neither copied nor formatted
// whole, and the cut lines are the same.
template <typename T>
class Arg
{
public:
    explicit Arg(T value) : value(value) {}
    T get() const { return value; }

private:
    T value;
};

template <>
class Arg<const char*>
{
public:
    explicit Arg(const char* s) : value(s)
    {
        const std::string_view text(s);
        if (text.size() <= size_t(kInfoLineBytes))
            return;
        forEachLine(text, [&](size_t begin, size_t end, size_t next) {
            kept.append(text, begin, std::min(end - begin, size_t(kInfoLineBytes) + 1));
            kept.append(text, end, next - end);
        });
        value = kept.c_str();
    }
    const char* get() const { return value; }

private:
    std::string kept;
    const char* value;
};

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
        std::string text = format(fmt, Arg<Args>(args).get()...);
        const LineCount n = cutLines(text);
        lines += n.lines;
        characters += n.characters;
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

// What stands in for a first block that passes the bound: its first whole lines, at most
// `lines` of them and `characters` with their ends. Returns how many it keeps.
long long keepFirstLines(std::vector<std::string>& paragraphs, long long lines, long long characters)
{
    long long keptLines = 0, keptCharacters = 0;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        std::string& p = paragraphs[i];
        long long keptHere = 0;
        size_t keptEnd = 0;
        bool whole = true;
        forEachLine(p, [&](size_t begin, size_t end, size_t) {
            const long long c = (long long)(end - begin) + 1;
            if (!whole || keptLines + 1 > lines || keptCharacters + c > characters) {
                whole = false;
                return;
            }
            ++keptLines;
            ++keptHere;
            keptCharacters += c;
            keptEnd = end;
        });
        if (!whole) {
            p.resize(keptEnd);
            paragraphs.resize(keptHere > 0 ? i + 1 : i);
            break;
        }
    }
    return keptLines;
}

} // namespace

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
    size_t left = entities.size() + relationships.size();
    // One element's block; its rule takes a line of one character.
    const auto block = [&](const auto& write) {
        const bool last = --left == 0;
        Paragraphs counted(nullptr);
        write(counted);
        const long long need = counted.lines + 1;
        if (!full) {
            // Any block after this one is at least its rule: if that does not fit, the line
            // saying so has to.
            const long long room = last ? bound.lines : bound.lines - 1;
            std::vector<std::string> paragraphs;
            bool written = false;
            if (lines + need <= room) {
                Paragraphs shown(&paragraphs);
                write(shown);
                written = true;
                if (characters + shown.characters + 1 <= bound.characters) {
                    lines += need;
                    characters += shown.characters + 1;
                    text.blocks.push_back(std::move(paragraphs));
                    return;
                }
            }
            full = true;
            if (text.blocks.empty()) {
                if (!written) {
                    Paragraphs shown(&paragraphs);
                    write(shown);
                }
                text.leftOutLines -= keepFirstLines(paragraphs, bound.lines - 1, bound.characters);
                text.blocks.push_back(std::move(paragraphs));
                text.lastBlockCut = true;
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
