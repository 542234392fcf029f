/*
 * Builds the lines the Selection panel is expected to show for a selection, apart from the
 * program's own writer. Each block is formatted printf-style into UTF-8 text. panelLines splits
 * that text at the breaks a text document uses and cuts each line with cutLine. selectionLines
 * joins the entity blocks, then the relationship blocks, and each block ends with an empty line
 * for its rule. firstDifference compares the result with what the panel holds and reports the
 * first line where they disagree.
 */
#pragma once
// The Selection panel's text for a selection, written here from the elements as the manual
// gives it and apart from the program's writer: each element's block of lines, then the empty
// line of its rule. Lines break where a text document breaks them and are cut after 1023 bytes
// of UTF-8, at a character's start.

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace kova::test {

// Formats twice: once with a null buffer to measure the length, then into a string one byte longer
// for the terminator vsnprintf writes, which is trimmed afterwards.
inline std::string formatted(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // A va_list consumed by the measuring call cannot be read again, so the writing call needs its
    // own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(size_t(n) + 1, '\0');
    std::vsnprintf(&out[0], out.size(), format, again);
    va_end(again);
    out.resize(size_t(n));
    return out;
}

// The first characters of a line that take at most 1023 bytes of UTF-8.
inline QString cutLine(const QString& line)
{
    int bytes = 0, at = 0;
    while (at < line.size()) {
        const bool pair = line[at].isHighSurrogate() && at + 1 < line.size();
        const ushort u = line[at].unicode();
        // UTF-8 width of one UTF-16 unit. A high surrogate with a unit after it counts as a 4-byte
        // pair, below 0x80 is 1 byte, below 0x800 is 2, and anything else is 3. For example, 0xE9
        // takes 2 bytes.
        const int n = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        // Stops before the character that would pass 1023 bytes. A line of 600 two-byte characters
        // keeps 511 of them (1022 bytes), because the 512th would make 1024.
        if (bytes + n > 1023)
            break;
        bytes += n;
        // Steps over both halves of a pair, so a surrogate pair is never split.
        at += pair ? 2 : 1;
    }
    return line.left(at);
}

// The lines a paragraph of UTF-8 text makes in the panel.
inline QStringList panelLines(const std::string& text)
{
    const QString s = QString::fromUtf8(text.data(), int(text.size()));
    QStringList lines;
    QString line;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == '\n' || c == '\r' || c == QChar::ParagraphSeparator || c.unicode() == 0xFDD0 ||
            c.unicode() == 0xFDD1) {
            // CR followed by LF is one break, so "a\r\nb" gives two lines, not three.
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            lines << cutLine(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // The text after the last break is always added, even when empty, so "x\n" gives "x" and then
    // "".
    lines << cutLine(line);
    return lines;
}

inline QStringList countsLines(const ERData& data)
{
    const int e = data.entityCount(), r = data.relationshipCount();
    // The ratio is 0 when there are no entities, which avoids dividing by zero. %f writes six
    // decimals, so 4 relationships over 12 entities gives "0.333333".
    return panelLines(formatted("|E|:%d\n|R|:%d\n|R|/|E|:%f\n", e, r, e ? double(r) / e : 0.0));
}

// An entity's block, its rule's line included.
inline QStringList entityBlock(const Entity& e, const ERData& data)
{
    // The trailing line feed makes panelLines add an empty line after the loc line.
    QStringList lines = panelLines(formatted("Entity: %d\nLabel: %s\nDegree: %d\nCardinality: %d\nloc:(%.8f, %.8f)\n",
                                             e.index, e.label.c_str(), e.getDegree(), e.getCard(), e.x, e.y));
    if (const Relationship* d = e.getDualElement())
        lines << panelLines(formatted("Dual: %d\nLabel: %s\nDegree: %d\nCardinality: %d\n", d->index,
                                      d->label.c_str(), d->getDegree(), d->getCardinality()));
    else
        lines << "Dual: NULL";
    lines << countsLines(data);
    for (size_t i = 0; i < e.attributes.size(); ++i)
        lines << panelLines(formatted("attr%d:%s", int(i), e.attributes[i].c_str()));
    lines << "--Adjacent Entities:";
    for (const Entity* n : e.neighbors)
        lines << panelLines(formatted("--index:%d, Label:%s", n->index, n->label.c_str()));
    lines << "" << "--Inicdent Relationships:";
    for (const Relationship* r : e.relationships) {
        // A label longer than 200 bytes is shown as its first 10 bytes plus "...". A 250-byte
        // label therefore becomes 13 characters.
        const std::string label = r->label.size() > 200 ? r->label.substr(0, 10) + "..." : r->label;
        lines << panelLines(formatted("--index:%d, Label:%s", r->index, label.c_str()));
    }
    // The empty line that the rule after the block occupies.
    return lines << QString();
}

// A relationship's block, its rule's line included.
inline QStringList relationshipBlock(const Relationship& r, const ERData& data)
{
    QStringList lines = panelLines(formatted(
        "Relationship:%d\nlabel:%s\nDegree:%d\nCardinality:%d\nSum Entity Degree:%d\nArea:%f\nPerimeter:%f\n"
        "Energy(Area):%.16f\nEnergy(Aspect Ratio):%.16f\n",
        r.index, r.label.c_str(), r.getDegree(), r.getCardinality(), r.sumEntityDegree(), r.getArea(),
        r.getPerimeter(), r.areaEnergy, r.aspectEnergy));
    // Added as a single line without passing through panelLines, so it is neither split nor cut.
    lines << formatted("center: %f, %f, %f", r.center.x, r.center.y, r.center.z).c_str();
    // Its trailing line feed gives an empty line after the observer line.
    lines << panelLines(formatted("observer: %f, %f, %f\n", r.observer.x, r.observer.y, r.observer.z));
    // The monogon lines appear only for cardinality 1, and an empty line follows them.
    if (r.getCardinality() == 1) {
        lines << formatted("monogon: %dth", data.monogonIndexOf(&r)).c_str()
              << formatted("monogonSize: %f", r.getMonogonSize()).c_str()
              << formatted("monogonRotation: %f", r.getMonogonRotation()).c_str()
              << formatted("monogonInclined: %f", r.computeMonogonInclination()).c_str() << "";
    }
    if (const Entity* d = r.getDualElement())
        lines << panelLines(formatted("Dual: %d\nLabel: %s\nDegree: %d\nCardinality: %d\n", d->index,
                                      d->label.c_str(), d->getDegree(), d->getCard()));
    else
        lines << "Dual: NULL";
    lines << countsLines(data);
    lines << formatted("Entanglement:%f", r.entangleCoefficient).c_str() << "";
    lines << "--Incident Entities:";
    for (const Entity* e : r.entities)
        lines << panelLines(formatted("--index:%d, Label:%s", e->index, e->label.c_str()))
              << formatted("(%f, %f)", e->x, e->y).c_str();
    lines << "" << "--Adjacent Relationships:";
    for (const Relationship* a : r.adjacentRelationships)
        lines << panelLines(formatted("--index:%d, Label:%s", a->index, a->label.c_str()));
    // The scaffold section appears only below cardinality 3, with an empty line before each
    // scaffold's points.
    if (r.getCardinality() < 3) {
        lines << "" << "--Scaffold Vertices:";
        for (size_t i = 0; i < r.scaffolds.size(); ++i) {
            lines << "" << formatted("--Scaffold:%d:", int(i)).c_str();
            for (const Point3& p : r.scaffolds[i].points)
                lines << formatted("--(%.8f, %.8f, %.8f)", p.x, p.y, p.z).c_str();
        }
    }
    return lines << QString();
}

// All entities come before all relationships, whatever order they were selected in.
inline QStringList selectionLines(const std::vector<Entity*>& entities,
                                  const std::vector<Relationship*>& relationships, const ERData& data)
{
    QStringList lines;
    for (const Entity* e : entities)
        lines << entityBlock(*e, data);
    for (const Relationship* r : relationships)
        lines << relationshipBlock(*r, data);
    return lines;
}

// Where two texts' lines first differ, shortly, or "" when they are the same.
inline std::string firstDifference(const QStringList& shown, const QStringList& expected)
{
    // Runs to the end of the longer list. A line missing on one side is shown as "(none)".
    for (int i = 0; i < std::max(shown.size(), expected.size()); ++i) {
        const QString a = i < shown.size() ? shown[i] : "(none)";
        const QString b = i < expected.size() ? expected[i] : "(none)";
        // The message gives the line's index, both line counts, each line's first 60 characters
        // and each line's full length.
        if (a != b)
            return QString("line %1 of %2 (expected %3): \"%4\" (%5 characters), expected \"%6\" (%7)")
                .arg(i)
                .arg(shown.size())
                .arg(expected.size())
                .arg(a.left(60))
                .arg(a.size())
                .arg(b.left(60))
                .arg(b.size())
                .toStdString();
    }
    // An empty string means every line matched.
    return "";
}

} // namespace kova::test
