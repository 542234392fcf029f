// Reading data files: the whole file is parsed into plain records first; a data set is built
// (or changed) only from a file that parsed without error.

#include "io/ERDataFile.h"

#include "elements/Entity.h"
#include "elements/LinkBudget.h"
#include "elements/Log.h"
#include "elements/NumberParse.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "io/ERDataFileFormat.h"
#include "io/TextIO.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <utility>

namespace erfile {

std::optional<double> realFieldValue(std::string_view field)
{
    // The number reader skips leading blanks; a real field must not have any.
    if (field.empty() || field[0] == ' ' || field[0] == '\t' || field[0] == '\n' || field[0] == '\r' ||
        field[0] == '\v' || field[0] == '\f')
        return std::nullopt;
    size_t used = 0;
    std::optional<double> v = parseDoublePrefix(field, &used);
    if (v && used == field.size() && fileHoldsNumber(*v))
        return v;
    return std::nullopt;
}

bool isRealField(std::string_view field)
{
    return realFieldValue(field).has_value();
}

bool isIntegerField(std::string_view field)
{
    if (field.empty())
        return false;
    for (char c : field)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace erfile

bool isFloatNumber(const std::string& field)
{
    return erfile::isRealField(field);
}

bool isIntegerNumber(const std::string& field)
{
    return erfile::isIntegerField(field);
}

namespace {

using namespace erfile;

enum class LineKind
{
    Header,
    Empty,
    Info,
    Counts,
    Entity,
    Relationship,
    Ignored
};

// The reading state of one file. The header and '#' rules apply to every line, also inside
// the entity and relationship blocks, and every line uses up a number.
struct LineState
{
    bool threeD = true;
    char delimiter = ' ';
    bool colors = false;
    bool countsRead = false;
    long long line = 0;
    // Number of the first entity line; the counts are trusted for nothing but line numbers.
    long long first = 0;
    long long entityCount = 0;
    long long relationshipCount = 0;

    LineKind classify(std::string_view text)
    {
        ++line;
        if (text == kHeader3D)
            return LineKind::Header;
        if (text == kHeader2D) {
            threeD = false;
            return LineKind::Header;
        }
        if (text.find(kCommaPhrase) != std::string_view::npos) {
            delimiter = ',';
            return LineKind::Header;
        }
        if (text.find(kColorsPhrase) != std::string_view::npos) {
            colors = true;
            return LineKind::Header;
        }
        if (text.empty())
            return LineKind::Empty;
        if (text[0] == '#')
            return LineKind::Info;
        if (!countsRead)
            return LineKind::Counts;
        if (line < first + entityCount)
            return LineKind::Entity;
        if (line < first + entityCount + relationshipCount)
            return LineKind::Relationship;
        return LineKind::Ignored;
    }

    bool inEntityBlock() const { return countsRead && line >= first && line < first + entityCount; }
    bool inRelationshipBlock() const
    {
        return countsRead && line >= first + entityCount && line < first + entityCount + relationshipCount;
    }
    // Lines of each block the file reached, after its last line was read.
    long long entityLinesReached() const { return std::clamp(line - first + 1, 0LL, entityCount); }
    long long relationshipLinesReached() const
    {
        return std::clamp(line - first - entityCount + 1, 0LL, relationshipCount);
    }
};

// A header, '#' or empty line inside a block takes the place of one of its elements, as the
// format has it; that is said once per block, since the element it displaces is lost.
class DisplacedLineWarning
{
public:
    void check(const LineState& state, LineKind kind)
    {
        if (kind != LineKind::Header && kind != LineKind::Empty && kind != LineKind::Info)
            return;
        if (!entitySaid && state.inEntityBlock()) {
            entitySaid = true;
            printWarning("line %lld: a header, comment or empty line inside the entity block takes the place of "
                         "an entity",
                         state.line);
        } else if (!relationshipSaid && state.inRelationshipBlock()) {
            relationshipSaid = true;
            printWarning("line %lld: a header, comment or empty line inside the relationship block takes the place "
                         "of a relationship",
                         state.line);
        }
    }

private:
    bool entitySaid = false;
    bool relationshipSaid = false;
};

void reportNotEnough()
{
    printError("There is no enough elements!");
}

int shownLength(std::string_view field)
{
    return static_cast<int>(std::min<size_t>(field.size(), 64));
}

// A monogon's angle: a loop keeps it in single precision, where a larger one would be infinite.
std::optional<double> loopAngleField(std::string_view field)
{
    std::optional<double> v = parseRealField(field);
    if (v && fileHoldsNumber(*v))
        return v;
    return std::nullopt;
}

// position counts from 0; the message counts fields from 1, as a reader of the line does.
void reportBadNumber(const LineState& state, size_t position, std::string_view field)
{
    printError("line %lld, field %zu: \"%.*s\" is not a number", state.line, position + 1, shownLength(field),
               field.data());
}

// Written like a number ("nan", "inf", "1e300", "1e400") without being one a coordinate can
// take: such a field joins the label, and the line then lacks a coordinate.
bool looksLikeNumber(std::string_view field)
{
    if (!field.empty() && (field[0] == '+' || field[0] == '-'))
        field.remove_prefix(1);
    if (field.empty())
        return false;
    auto lower = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != b[i])
                return false;
        return true;
    };
    if (lower(field, "nan") || lower(field, "inf") || lower(field, "infinity"))
        return true;
    bool digit = false;
    for (char c : field) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-')
            return false;
    }
    return digit && (field[0] == '.' || (field[0] >= '0' && field[0] <= '9'));
}

bool parseCounts(LineState& state, const std::vector<std::string_view>& fields)
{
    if (fields.size() < 2) {
        reportNotEnough();
        return false;
    }
    std::optional<int> entities = parseIntField(fields[0]);
    std::optional<int> relationships = parseIntField(fields[1]);
    if (!entities || !relationships) {
        reportBadNumber(state, entities ? 1 : 0, entities ? fields[1] : fields[0]);
        return false;
    }
    if (*entities < 0 || *relationships < 0) {
        printError("line %lld: the counts %d and %d must not be negative", state.line, *entities, *relationships);
        return false;
    }
    state.countsRead = true;
    state.first = state.line + 1;
    state.entityCount = *entities;
    state.relationshipCount = *relationships;
    return true;
}

// index, label (fields up to the first real number), x, y and, in three dimensions, z.
bool parseEntityLine(const LineState& state, const std::vector<std::string_view>& f, int& index, std::string* label,
                     Point3& p)
{
    if (f.size() < 4 || (state.threeD && f.size() != 5)) {
        reportNotEnough();
        return false;
    }
    std::optional<int> i = parseIntField(f[0]);
    if (!i) {
        reportBadNumber(state, 0, f[0]);
        return false;
    }
    // The first real field ends the label and is x: its value is kept from the test.
    size_t k = 2;
    std::optional<double> x;
    while (k < f.size() && !(x = realFieldValue(f[k])))
        ++k;
    const size_t coordinates = state.threeD ? 3 : 2;
    if (f.size() - k < coordinates) {
        // The coordinate that is missing is most likely one that took the label's side.
        for (size_t j = 2; j < k; ++j)
            if (looksLikeNumber(f[j])) {
                printError("line %lld, field %zu: \"%.*s\" is no coordinate (not a finite single-precision number)",
                           state.line, j + 1, shownLength(f[j]), f[j].data());
                return false;
            }
        reportNotEnough();
        return false;
    }
    double xyz[3] = {*x, 0.0, 0.0};
    for (size_t c = 1; c < coordinates; ++c) {
        std::optional<double> v = parseRealField(f[k + c]);
        if (!v) {
            reportBadNumber(state, k + c, f[k + c]);
            return false;
        }
        xyz[c] = *v;
    }
    if (label) {
        label->assign(f[1]);
        for (size_t j = 2; j < k; ++j) {
            label->push_back(state.delimiter);
            label->append(f[j]);
        }
    }
    index = *i;
    p = Point3{xyz[0], xyz[1], xyz[2]};
    return true;
}

// Position of the count field: the label runs from `from` to the first all-digit field.
// Zero (after reporting) when no field ends the label.
size_t findCountField(const std::vector<std::string_view>& f, size_t from)
{
    size_t k = from + 1;
    while (k < f.size() && !isIntegerField(f[k]))
        ++k;
    if (k >= f.size()) {
        reportNotEnough();
        return 0;
    }
    return k;
}

bool hasDuplicate(const std::vector<int>& members)
{
    if (members.size() <= 16) {
        for (size_t a = 0; a < members.size(); ++a)
            for (size_t b = a + 1; b < members.size(); ++b)
                if (members[a] == members[b])
                    return true;
        return false;
    }
    std::vector<int> sorted = members;
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

struct ParsedEntity
{
    std::string label;
    Point3 location;
};

struct ParsedRelationship
{
    std::string label;
    double rotation = 0.0;
    bool colored = false;
    int rgb[3] = {0, 0, 0};
};

struct ParsedDataFile
{
    std::string info;
    std::vector<ParsedEntity> entities;
    std::vector<ParsedRelationship> relationships;
    // Relationship j's members, as positions in the entity list.
    MemberLists members;
};

enum class Outcome
{
    Kept,
    LeftOut,
    Failed
};

// members receives the member positions.
Outcome parseRelationshipLine(const LineState& state, const std::vector<std::string_view>& f, int entitiesRead,
                              ParsedRelationship& out, std::vector<int>& members)
{
    members.clear();
    if (f.empty()) {
        reportNotEnough();
        return Outcome::Failed;
    }
    std::optional<int> index = parseIntField(f[0]);
    if (!index) {
        reportBadNumber(state, 0, f[0]);
        return Outcome::Failed;
    }
    size_t k = 1;
    if (state.colors) {
        if (f.size() < 4) {
            reportNotEnough();
            return Outcome::Failed;
        }
        for (int c = 0; c < 3; ++c) {
            std::optional<int> v = parseIntField(f[k]);
            if (!v) {
                reportBadNumber(state, k, f[k]);
                return Outcome::Failed;
            }
            out.rgb[c] = std::clamp(*v, 0, 255);
            ++k;
        }
        out.colored = true;
    }
    if (k >= f.size()) {
        reportNotEnough();
        return Outcome::Failed;
    }
    const size_t labelStart = k;
    const size_t countAt = findCountField(f, labelStart);
    if (countAt == 0)
        return Outcome::Failed;
    std::optional<int> count = parseIntField(f[countAt]);
    if (!count) {
        reportBadNumber(state, countAt, f[countAt]);
        return Outcome::Failed;
    }
    if (*count == 0) {
        printError("relationship %d has no entities and is left out", *index);
        return Outcome::LeftOut;
    }
    // The count is checked against the fields that are there before anything is sized by it.
    const size_t available = f.size() - countAt - 1;
    if (static_cast<size_t>(*count) > available) {
        reportNotEnough();
        return Outcome::Failed;
    }
    members.reserve(static_cast<size_t>(*count));
    for (size_t j = countAt + 1; j <= countAt + static_cast<size_t>(*count); ++j) {
        std::optional<int> m = parseIntField(f[j]);
        if (!m) {
            reportBadNumber(state, j, f[j]);
            return Outcome::Failed;
        }
        if (*m >= state.entityCount) {
            printError("Relationship %d includes entity out of scope!", *index);
            return Outcome::Failed;
        }
        if (*m < 0 || *m >= entitiesRead) {
            printError("out of range entity index");
            return Outcome::Failed;
        }
        members.push_back(*m);
    }
    const size_t after = countAt + 1 + static_cast<size_t>(*count);
    if (*count == 1 && after < f.size()) {
        std::optional<double> angle = loopAngleField(f[after]);
        if (!angle) {
            reportBadNumber(state, after, f[after]);
            return Outcome::Failed;
        }
        out.rotation = *angle;
    }
    if (hasDuplicate(members)) {
        printError("polygon has duplicated nodes is not allowed");
        return Outcome::LeftOut;
    }
    out.label.assign(f[labelStart]);
    for (size_t j = labelStart + 1; j < countAt; ++j) {
        out.label.push_back(state.delimiter);
        out.label.append(f[j]);
    }
    return Outcome::Kept;
}

enum class ReadResult
{
    Read,
    // After the error lines of what failed; the caller names the file.
    Failed,
    // Said in one line that names the file.
    Refused,
};

// A line beyond the length limit refuses the file in one line; a device that fails is
// reported as before.
ReadResult readToTheEnd(const LineReader& reader, const std::string& path)
{
    if (!reader.failed())
        return ReadResult::Read;
    if (reader.lineTooLong()) {
        printError("cannot read %s: %s", path.c_str(), reader.failure().c_str());
        return ReadResult::Refused;
    }
    printError("the file cannot be read to its end");
    return ReadResult::Failed;
}

// What the file holds less than its counts promise, after its last line; empty when it holds
// all of it. A truncated file otherwise reads like a complete smaller one.
std::string shortfall(const LineState& state)
{
    char text[128];
    if (state.line == 0)
        return "the file is empty";
    if (!state.countsRead)
        return "the file has no counts line";
    if (state.entityLinesReached() < state.entityCount)
        std::snprintf(text, sizeof text, "the file ends after %lld of %lld entities", state.entityLinesReached(),
                      state.entityCount);
    else if (state.relationshipLinesReached() < state.relationshipCount)
        std::snprintf(text, sizeof text, "the file ends after %lld of %lld relationships",
                      state.relationshipLinesReached(), state.relationshipCount);
    else
        return {};
    return text;
}

ReadResult parseDataFile(QIODevice& device, const std::string& path, ParsedDataFile& parsed)
{
    LineReader reader(device);
    LineState state;
    DisplacedLineWarning displaced;
    std::string_view line;
    std::vector<std::string_view> fields;
    std::vector<int> members;
    while (reader.next(line)) {
        const LineKind kind = state.classify(line);
        displaced.check(state, kind);
        switch (kind) {
        case LineKind::Header:
        case LineKind::Empty:
        case LineKind::Ignored:
            break;
        case LineKind::Info:
            parsed.info.append(line);
            parsed.info.push_back('\n');
            break;
        case LineKind::Counts: {
            splitFields(line, state.delimiter, fields);
            if (!parseCounts(state, fields))
                return ReadResult::Failed;
            // Room for what the counts promise, as far as the file can hold it: every element
            // line takes at least 8 bytes.
            const long long lines = device.size() / 8 + 1;
            parsed.entities.reserve(static_cast<size_t>(std::min(state.entityCount, lines)));
            parsed.relationships.reserve(static_cast<size_t>(std::min(state.relationshipCount, lines)));
            break;
        }
        case LineKind::Entity: {
            splitFields(line, state.delimiter, fields);
            ParsedEntity& e = parsed.entities.emplace_back();
            int index = 0;
            if (!parseEntityLine(state, fields, index, &e.label, e.location))
                return ReadResult::Failed;
            break;
        }
        case LineKind::Relationship: {
            splitFields(line, state.delimiter, fields);
            ParsedRelationship r;
            Outcome outcome =
                parseRelationshipLine(state, fields, static_cast<int>(parsed.entities.size()), r, members);
            if (outcome == Outcome::Failed)
                return ReadResult::Failed;
            if (outcome == Outcome::Kept) {
                parsed.relationships.push_back(std::move(r));
                for (int m : members)
                    parsed.members.add(m);
                parsed.members.close();
            }
            break;
        }
        }
    }
    if (ReadResult result = readToTheEnd(reader, path); result != ReadResult::Read)
        return result;
    // Saving what was read would lose the rest for good: the user hears of it.
    if (std::string missing = shortfall(state); !missing.empty())
        printWarning("%s", missing.c_str());
    return ReadResult::Read;
}

// The links the data set would need, counted from the member lists; empty when within the
// limit, else why not.
std::string linkRefusal(const ParsedDataFile& parsed)
{
    LinkEstimate estimate;
    estimate.addEntities(estimate.addMemberLists(parsed.members, parsed.entities.size()));
    if (estimate.withinLimit())
        return {};
    const size_t at = estimate.largestPosition();
    return estimate.refusal(estimate.largestIsEntity() ? parsed.entities[at].label : parsed.relationships[at].label);
}

std::unique_ptr<ERData> buildData(ParsedDataFile& parsed)
{
    auto data = std::make_unique<ERData>();
    data->info = std::move(parsed.info);
    data->entityList.reserve(parsed.entities.size());
    data->relationshipList.reserve(parsed.relationships.size());
    for (ParsedEntity& p : parsed.entities) {
        auto* e = new Entity(p.location);
        data->appendEntity(e);
        e->setLabel(std::move(p.label));
    }
    auto fill = [&](size_t j, Relationship& r) {
        ParsedRelationship& p = parsed.relationships[j];
        r.setLabel(std::move(p.label));
        if (r.getCardinality() == 1)
            r.setMonogonRotation(p.rotation);
        if (p.colored)
            r.setColor(ColorRGBA{p.rgb[0] / 255.0, p.rgb[1] / 255.0, p.rgb[2] / 255.0, 0.5});
    };
    // Room was made for them: every relationship built is appended, so none outlives a failure.
    for (Relationship* r : buildRelationships(data->entityList, parsed.members, fill))
        data->appendRelationship(r);
    return data;
}

// Only a regular file is read: a FIFO or a device would block or never end.
bool openForReading(QFile& file, const std::string& path)
{
    std::string failure;
    const OpenResult opened = openRegularFile(file, path, failure);
    if (opened == OpenResult::NotRegular)
        printError("%s", failure.c_str());
    else if (opened == OpenResult::CannotOpen)
        printError("File does not exist.");
    return opened == OpenResult::Opened;
}

// The index and, for a count of 1, the field two places after the count: the monogon angle.
// Colours are checked and ignored, members are not read.
bool parseMonogonAngle(const LineState& state, const std::vector<std::string_view>& f, int& index,
                       std::optional<double>& angle)
{
    const size_t labelAt = state.colors ? 4 : 1;
    if (f.size() <= labelAt) {
        reportNotEnough();
        return false;
    }
    for (size_t k = 0; k < labelAt; ++k)
        if (!parseIntField(f[k])) {
            reportBadNumber(state, k, f[k]);
            return false;
        }
    index = *parseIntField(f[0]);
    const size_t countAt = findCountField(f, labelAt);
    if (countAt == 0)
        return false;
    std::optional<int> count = parseIntField(f[countAt]);
    if (!count) {
        reportBadNumber(state, countAt, f[countAt]);
        return false;
    }
    if (*count == 1 && countAt + 2 < f.size()) {
        angle = loopAngleField(f[countAt + 2]);
        if (!angle) {
            reportBadNumber(state, countAt + 2, f[countAt + 2]);
            return false;
        }
    }
    return true;
}

// Every change is collected first and applied only when the whole file was read: a file
// with any line that cannot be applied changes nothing.
ReadResult applyLocations(QFile& file, const std::string& path, ERData* data)
{
    std::vector<std::pair<Entity*, Point3>> positions;
    std::vector<std::pair<Relationship*, double>> rotations;
    // The line that named each element, 0 while none did.
    std::vector<long long> entityLine(static_cast<size_t>(data->entityCount()), 0);
    std::vector<long long> relationshipLine(static_cast<size_t>(data->relationshipCount()), 0);
    LineReader reader(file);
    LineState state;
    DisplacedLineWarning displaced;
    std::string_view line;
    std::vector<std::string_view> fields;
    while (reader.next(line)) {
        LineKind kind = state.classify(line);
        displaced.check(state, kind);
        if (kind == LineKind::Header || kind == LineKind::Empty || kind == LineKind::Info ||
            kind == LineKind::Ignored)
            continue;
        splitFields(line, state.delimiter, fields);
        if (kind == LineKind::Counts) {
            if (!parseCounts(state, fields))
                return ReadResult::Failed;
            if (state.entityCount != data->entityCount()) {
                printError("Incorrect location ER Data, the number of entities are not same.");
                return ReadResult::Failed;
            }
            continue;
        }
        if (kind == LineKind::Entity) {
            int index = 0;
            Point3 p;
            if (!parseEntityLine(state, fields, index, nullptr, p))
                return ReadResult::Failed;
            if (index < 0 || index >= data->entityCount()) {
                printError("line %lld: out of range entity index %d", state.line, index);
                return ReadResult::Failed;
            }
            long long& named = entityLine[static_cast<size_t>(index)];
            if (named != 0) {
                printError("line %lld: entity %d was already placed on line %lld", state.line, index, named);
                return ReadResult::Failed;
            }
            named = state.line;
            positions.emplace_back(data->entityList[static_cast<size_t>(index)], p);
        } else {
            int index = 0;
            std::optional<double> angle;
            if (!parseMonogonAngle(state, fields, index, angle))
                return ReadResult::Failed;
            if (!angle)
                continue;
            if (index < 0 || index >= data->relationshipCount()) {
                printError("line %lld: out of range relationship index %d", state.line, index);
                return ReadResult::Failed;
            }
            long long& named = relationshipLine[static_cast<size_t>(index)];
            if (named != 0) {
                printError("line %lld: relationship %d was already given an angle on line %lld", state.line, index,
                           named);
                return ReadResult::Failed;
            }
            named = state.line;
            Relationship* r = data->relationshipList[static_cast<size_t>(index)];
            if (r->getCardinality() != 1) {
                printWarning("line %lld: relationship %d is not a monogon; its angle is ignored", state.line, index);
                continue;
            }
            rotations.emplace_back(r, *angle);
        }
    }
    if (ReadResult result = readToTheEnd(reader, path); result != ReadResult::Read)
        return result;
    const std::string missing = shortfall(state);
    // Without all entity lines some entities would keep their places: nothing is applied.
    if (!state.countsRead || state.entityLinesReached() < state.entityCount) {
        printError("%s", missing.c_str());
        return ReadResult::Failed;
    }
    if (!missing.empty())
        printWarning("%s", missing.c_str());

    // What is replaced is kept: running out of memory in the refresh puts it back.
    std::vector<Point3> formerPositions;
    std::vector<double> formerRotations;
    formerPositions.reserve(positions.size());
    formerRotations.reserve(rotations.size());
    for (const auto& [e, p] : positions)
        formerPositions.push_back(e->getLoc());
    for (const auto& [r, angle] : rotations)
        formerRotations.push_back(r->getMonogonRotation());
    for (const auto& [e, p] : positions)
        e->setLoc(p);
    for (const auto& [r, angle] : rotations)
        r->setMonogonRotation(angle);
    try {
        data->refreshRelationships();
    } catch (const std::bad_alloc&) {
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i].first->setLoc(formerPositions[i]);
        for (size_t i = 0; i < rotations.size(); ++i)
            rotations[i].first->setMonogonRotation(formerRotations[i]);
        // The shapes follow the positions back; should that fail as well, the next refresh
        // makes them.
        try {
            data->refreshRelationships();
        } catch (const std::bad_alloc&) {
        }
        throw;
    }
    return ReadResult::Read;
}

} // namespace

ERData* readERDataFile(const std::string& path)
{
    try {
        QFile file;
        if (!openForReading(file, path))
            return nullptr;
        ParsedDataFile parsed;
        switch (parseDataFile(file, path, parsed)) {
        case ReadResult::Read:
            break;
        case ReadResult::Failed:
            printError("cannot read the data file %s", path.c_str());
            return nullptr;
        case ReadResult::Refused:
            return nullptr;
        }
        if (const std::string refusal = linkRefusal(parsed); !refusal.empty()) {
            printError("cannot read %s: %s", path.c_str(), refusal.c_str());
            return nullptr;
        }
        return buildData(parsed).release();
    } catch (const std::bad_alloc&) {
        printError("not enough memory to read %s", path.c_str());
    }
    return nullptr;
}

bool loadERDataLocations(const std::string& path, ERData* data)
{
    try {
        QFile file;
        if (!openForReading(file, path))
            return false;
        if (!data || data->entityCount() == 0) {
            printError("No entities.");
            return false;
        }
        switch (applyLocations(file, path, data)) {
        case ReadResult::Read:
            return true;
        case ReadResult::Failed:
            printError("cannot load the locations in %s", path.c_str());
            return false;
        case ReadResult::Refused:
            return false;
        }
    } catch (const std::bad_alloc&) {
        printError("not enough memory to read %s", path.c_str());
    }
    return false;
}
