// Writing data files: always the two-dimensional, comma-delimited variant with relationship
// colours, through a temporary file that replaces the target only when all went well.

#include "io/ERDataFile.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "io/ERDataFileFormat.h"
#include "io/TextIO.h"
#include "io/WriteSupport.h"

#include <cmath>
#include <exception>
#include <new>
#include <unordered_map>

namespace {

using namespace erfile;

constexpr double kTwoPi = 6.283185307179586;

// Turns the blanks of every occurrence of a header phrase into '_', so that the line holding
// it is not taken for a header.
bool breakPhrase(std::string& text, std::string_view phrase)
{
    bool changed = false;
    for (size_t at = text.find(phrase); at != std::string::npos; at = text.find(phrase, at + phrase.size())) {
        for (size_t i = at; i < at + phrase.size(); ++i)
            if (text[i] == ' ')
                text[i] = '_';
        changed = true;
    }
    return changed;
}

// Collects what the written text had to change, to say it once per file.
struct Changes
{
    int labels = 0;
    int infoLines = 0;
    int numbers = 0;
};

// The label as the reader will give it back. A line break would end the line, a header
// phrase would turn it into a header, and a comma before a piece that reads as the next
// field (a real number after an entity label, an all-digit piece after a relationship
// label) would cut the label short; those characters become ' ', '_' and ';'.
const std::string& carriedLabel(const std::string& label, bool entityLine, std::string& scratch, Changes& changes)
{
    if (label.find_first_of(",\n\r") == std::string::npos && label.find(kCommaPhrase) == std::string::npos &&
        label.find(kColorsPhrase) == std::string::npos)
        return label;
    scratch = label;
    bool changed = false;
    for (char& c : scratch)
        if (c == '\n' || c == '\r') {
            c = ' ';
            changed = true;
        }
    changed |= breakPhrase(scratch, kCommaPhrase);
    changed |= breakPhrase(scratch, kColorsPhrase);
    for (size_t at = scratch.find(','); at != std::string::npos;) {
        const size_t next = scratch.find(',', at + 1);
        const size_t stop = next == std::string::npos ? scratch.size() : next;
        std::string_view piece(scratch.data() + at + 1, stop - at - 1);
        if (entityLine ? isRealField(piece) : isIntegerField(piece)) {
            scratch[at] = ';';
            changed = true;
        }
        at = next;
    }
    if (changed)
        ++changes.labels;
    return scratch;
}

// Every line of the information text as a '#' line that reads back as the same line.
void appendInfo(std::string& out, const std::string& info, Changes& changes)
{
    size_t start = 0;
    while (start < info.size()) {
        size_t stop = info.find('\n', start);
        if (stop == std::string::npos)
            stop = info.size();
        std::string line;
        for (size_t i = start; i < stop; ++i)
            if (info[i] != '\r')
                line.push_back(info[i]);
        bool changed = breakPhrase(line, kCommaPhrase);
        changed |= breakPhrase(line, kColorsPhrase);
        if (changed)
            ++changes.infoLines;
        if (line.empty() || line[0] != '#')
            out.push_back('#');
        out += line;
        out.push_back('\n');
        start = stop + 1;
    }
}

double writableCoordinate(double v, Changes& changes)
{
    if (std::isfinite(v))
        return v;
    ++changes.numbers;
    return 0.0;
}

// Whole turns are dropped from large angles: the drawing is the same, and the six written
// decimals then read back to the same text.
double writableRotation(double angle, Changes& changes)
{
    if (!std::isfinite(angle)) {
        ++changes.numbers;
        return 0.0;
    }
    return std::fabs(angle) > kTwoPi ? std::fmod(angle, kTwoPi) : angle;
}

void reportChanges(const Changes& changes)
{
    if (changes.labels > 0 || changes.infoLines > 0)
        printWarning("%d labels and %d information lines held line breaks, header phrases or commas the data file "
                     "cannot carry; those characters were replaced",
                     changes.labels, changes.infoLines);
    if (changes.numbers > 0)
        printWarning("%d coordinates or angles were not numbers and are written as 0", changes.numbers);
}

void fillText(SafeTextWriter& writer, const std::vector<Entity*>& entities,
              const std::vector<Relationship*>& relationships, const std::string& info, Changes& changes)
{
    std::string& out = writer.text();
    std::string scratch;
    out += kHeader2D;
    out += '\n';
    out += kCommaPhrase;
    out += '\n';
    out += kColorsPhrase;
    out += '\n';
    appendInfo(out, info, changes);
    appendInt(out, static_cast<long long>(entities.size()));
    out += ',';
    appendInt(out, static_cast<long long>(relationships.size()));
    out += '\n';

    for (size_t i = 0; i < entities.size(); ++i) {
        const Entity* e = entities[i];
        appendInt(out, static_cast<long long>(i));
        out += ',';
        out += carriedLabel(e->label, true, scratch, changes);
        out += ',';
        appendFixed(out, writableCoordinate(e->x, changes), 16);
        out += ',';
        appendFixed(out, writableCoordinate(e->y, changes), 16);
        out += '\n';
        writer.flushIfLarge();
    }

    // Members are numbered by their first position in the list handed over.
    const std::unordered_map<const Entity*, int> position = positionsOf(entities);
    std::vector<int> members;
    for (size_t i = 0; i < relationships.size(); ++i) {
        const Relationship* r = relationships[i];
        if (!memberPositions(r->entityList(), position, members)) {
            printError("incorrect relationship");
            continue;
        }
        appendInt(out, static_cast<long long>(i));
        const ColorRGBA c = r->getColor();
        for (double component : {c.r, c.g, c.b}) {
            out += ',';
            appendInt(out, colorByte(component));
        }
        out += ',';
        out += carriedLabel(r->label, false, scratch, changes);
        out += ',';
        appendInt(out, static_cast<long long>(members.size()));
        for (int m : members) {
            out += ',';
            appendInt(out, m);
        }
        if (members.size() == 1) {
            out += ',';
            appendFixed(out, writableRotation(r->getMonogonRotation(), changes), 6);
        }
        out += '\n';
        writer.flushIfLarge();
    }
}

} // namespace

bool writeERDataFile2D(const std::string& path, const std::vector<Entity*>& entities,
                       const std::vector<Relationship*>& relationships, const std::string& info)
{
    Changes changes;
    constexpr const char* kFailure = "fail to write the data to %s: %s";
    if (!writeThrough(
            path, [&](SafeTextWriter& writer) { fillText(writer, entities, relationships, info, changes); },
            kFailure, kFailure))
        return false;
    reportChanges(changes);
    return true;
}

bool saveERDataFile(const std::string& path, ERData* data)
{
    if (!data) {
        printError("No E_R data");
        return false;
    }
    return writeERDataFile2D(path, data->entityList, data->relationshipList, data->info);
}

bool ERData::writeConnectedSubsets(const std::string& folder)
{
    std::vector<std::vector<Entity*>> components = findConnectedComponents(entityList);
    std::vector<std::vector<Relationship*>> relationshipLists;
    relationshipLists.reserve(components.size());
    for (const std::vector<Entity*>& component : components)
        relationshipLists.push_back(collectIncidentRelationships(component));
    if (components.size() != relationshipLists.size()) {
        printError("finding separated subdataset fails");
        return false;
    }
    bool allWritten = true;
    for (size_t i = 0; i < components.size(); ++i) {
        const std::string path = folder + "/sub_" + std::to_string(i) + ".er";
        const std::string info = "subset " + std::to_string(i);
        if (!writeERDataFile2D(path, components[i], relationshipLists[i], info))
            allWritten = false;
    }
    return allWritten;
}
