/*
 * Reads the inputs a data set is built from: a tab-separated attribute table into rows of cells,
 * and an XML authorship file into an AuthorDocument of authors and papers, which
 * authorshipToERData later appends to an ERData as entities and relationships. loadXML first calls
 * parseXMLDocument, which parses the file from memory under a ParseGuard, then readHits, which
 * pulls every text through a bounded TextReader. The reader owns the last document read through
 * authorship and keeps it until a new one has been read whole. Before anything is added to a data
 * set, LinkEstimate checks the resulting link counts.
 */
#include "io/DataReader.h"

#include "elements/Entity.h"
#include "elements/LinkBudget.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "io/TextIO.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <unordered_set>

namespace {

// Nothing outside the named file is read: no DTD, no external entity, no network.
xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr)
{
    // Returning null makes libxml2 fail the load of any external entity, so only entities declared
    // inside the file can have content.
    return nullptr;
}

// Installed as the generic error handler; it ignores the format and its arguments, so nothing is
// printed.
void dropMessage(void*, const char*, ...) {}

// For one parse: external entities are refused, and libxml2's own messages, which would go to
// standard error, are dropped; the parser context keeps the error that is reported.
class ParseGuard
{
public:
    // The entity loader and the error handler are process-wide libxml2 settings, so both are saved
    // before they are replaced and put back by the destructor.
    ParseGuard()
        : previousLoader(xmlGetExternalEntityLoader())
        , previousHandler(xmlGenericError)
        , previousContext(xmlGenericErrorContext)
    {
        xmlSetExternalEntityLoader(refuseExternalEntity);
        xmlSetGenericErrorFunc(nullptr, dropMessage);
    }
    ~ParseGuard()
    {
        // xmlSetGenericErrorFunc takes the context first and the handler second, the reverse of
        // the order in which the two are saved.
        xmlSetExternalEntityLoader(previousLoader);
        xmlSetGenericErrorFunc(previousContext, previousHandler);
    }
    ParseGuard(const ParseGuard&) = delete;
    ParseGuard& operator=(const ParseGuard&) = delete;

private:
    xmlExternalEntityLoader previousLoader;
    xmlGenericErrorFunc previousHandler;
    void* previousContext;
};

bool isElement(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Only direct children are searched, not deeper descendants.
bool hasChildElement(const xmlNode* node, const char* name)
{
    for (const xmlNode* c = node->children; c; c = c->next)
        if (isElement(c, name))
            return true;
    return false;
}

// Gathers the texts of elements with entity references substituted. A small file can name a
// large entity many times over, or nest references a thousandfold, so a text is cut at
// kMaxText bytes or kMaxNodes nodes, and the whole document may not expand beyond kMaxTotal
// bytes.
class TextReader
{
public:
    // One call to textOf returns at most kMaxText bytes, while the document's running total counts
    // both bytes and nodes across all calls.
    static constexpr size_t kMaxText = 64 * 1024;
    static constexpr size_t kMaxTotal = 64 * 1024 * 1024;
    static constexpr size_t kMaxNodes = 100000;

    explicit TextReader(xmlDoc* doc) : doc(doc) {}

    // The element's text; empty when it has none.
    std::string textOf(const xmlNode* element)
    {
        std::string out;
        // The node count restarts for each text, so kMaxNodes bounds every text separately, while
        // total keeps growing until exhausted reports it.
        nodes = 0;
        append(element->children, out, 0);
        // A text of 10 bytes gathered from 3 nodes adds 13 to the total.
        total += out.size() + nodes;
        return out;
    }

    // The texts read so far (bytes and nodes) exceeded the document's allowance.
    bool exhausted() const { return total > kMaxTotal; }
    // The number of times a text was cut short by either limit.
    int cutTexts() const { return cut; }

private:
    // Walks the siblings in order and descends into the content of entity references up to
    // kMaxDepth levels. After each node the walk stops once the text is full or the node budget is
    // spent, and every caller up the recursion stops at the same check.
    void append(const xmlNode* node, std::string& out, int depth)
    {
        for (; node; node = node->next) {
            // Every node visited counts, entity references included, so a deep or wide expansion
            // is bounded even when it adds no text.
            if (++nodes > kMaxNodes) {
                ++cut;
                return;
            }
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                if (node->content)
                    appendBounded(out, reinterpret_cast<const char*>(node->content));
            } else if (node->type == XML_ENTITY_REF_NODE && depth < kMaxDepth) {
                // Only internal entities have content: no external one is ever loaded.
                if (const xmlEntity* entity = xmlGetDocEntity(doc, node->name))
                    append(entity->children, out, depth + 1);
            }
            if (out.size() >= kMaxText || nodes > kMaxNodes)
                return;
        }
    }

    void appendBounded(std::string& out, const char* text)
    {
        const size_t length = std::strlen(text);
        // When the text would pass kMaxText, only the bytes that fit are kept: with out at 65530
        // bytes and a 10-byte text, 6 bytes are appended.
        if (out.size() + length > kMaxText) {
            out.append(text, kMaxText - out.size());
            ++cut;
        } else {
            out.append(text, length);
        }
    }

    // References nested deeper than this are skipped, and they are neither reported nor counted as
    // cut.
    static constexpr int kMaxDepth = 16;
    xmlDoc* doc;
    size_t nodes = 0;
    size_t total = 0;
    int cut = 0;
};

// Commas are removed from every author name and title, so no stored name or title holds one.
std::string withoutCommas(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return text;
}

// The first part of a libxml2 message, which ends in a line break.
std::string firstLine(const char* message)
{
    // A null message gives an empty line.
    std::string text = message ? message : "";
    const size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

} // namespace

// ---------------------------------------------------------------------------------------------

PaperRecord::PaperRecord(std::vector<AuthorRecord*> authors, std::string title, int year)
    : authors(std::move(authors))
    , title(std::move(title))
    , year(year)
{
}

PaperRecord::PaperRecord(std::string title, std::string text, int year)
    : title(std::move(title))
    , text(std::move(text))
    , year(year)
{
}

// The document owns every author and paper record it lists.
AuthorDocument::~AuthorDocument()
{
    for (AuthorRecord* a : authors)
        delete a;
    for (PaperRecord* p : papers)
        delete p;
}

// byName is filled lazily from the authors appended since the last lookup, so addAuthor never
// touches the index. If the author list has shrunk below the indexed count, the index is rebuilt
// from the start. try_emplace keeps the first record of a repeated name.
AuthorRecord* AuthorDocument::findAuthor(const std::string& name) const
{
    if (indexed > authors.size()) {
        byName.clear();
        indexed = 0;
    }
    for (; indexed < authors.size(); ++indexed)
        byName.try_emplace(authors[indexed]->name, authors[indexed]);
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

// Appends without checking for an existing name, so callers look the name up first. The unique_ptr
// frees the record if push_back fails.
AuthorRecord* AuthorDocument::addAuthor(const std::string& name)
{
    auto record = std::make_unique<AuthorRecord>(name);
    authors.push_back(record.get());
    return record.release();
}

// The reader owns the authorship document it holds.
DataReader::~DataReader()
{
    delete authorship;
}

// ---------------------------------------------------------------------------------------------
// Attribute table

AttributeTable DataReader::readTabTable(const std::string& path)
{
    loopLines.clear();
    try {
        QFile file;
        std::string failure;
        // A path that is not a regular file gets the message from openRegularFile, and any other
        // failure a generic one; either way zero attributes are reported and an empty table is
        // returned.
        if (const OpenResult opened = openRegularFile(file, path, failure); opened != OpenResult::Opened) {
            if (opened == OpenResult::NotRegular)
                printError("%s", failure.c_str());
            else
                printError("[Error] Unable to open file!");
            printLoopLines();
            printMessage("read %d attributes", 0);
            return {};
        }
        AttributeTable table;
        LineReader reader(file);
        std::string_view line;
        std::vector<std::string_view> cells;
        size_t width = 0;
        for (long long number = 1; lineLimit == -1 || number <= lineLimit; ++number) {
            if (!reader.next(line))
                break;
            // An empty line becomes an empty row and neither sets nor checks the width.
            if (line.empty()) {
                table.emplace_back();
                continue;
            }
            splitFields(line, '\t', cells);
            // The first non-empty line fixes the width. Later rows may be wider but not narrower:
            // after a first row of 3 cells, a row of 2 discards the whole table, while a row of 4
            // is kept in full.
            if (width == 0) {
                width = cells.size();
            } else if (cells.size() < width) {
                printError("line %lld of the attribute table %s has %d cells, fewer than the %d of its first row; "
                           "nothing was read",
                           number, path.c_str(), static_cast<int>(cells.size()), static_cast<int>(width));
                return {};
            }
            // The cells view the current line, so they are copied into the row before the next
            // line is read.
            table.emplace_back(cells.begin(), cells.end());
        }
        // A read error gives an empty table even when rows were already read, whereas an empty
        // file returns its empty table with a message of its own.
        if (reader.lineTooLong()) {
            printError("cannot read %s: %s", path.c_str(), reader.failure().c_str());
            return {};
        }
        if (reader.failed()) {
            printError("the attribute table %s cannot be read to its end", path.c_str());
            return {};
        }
        if (table.empty())
            printError("the attribute table %s holds no rows", path.c_str());
        return table;
    } catch (const std::bad_alloc&) {
        printError("not enough memory to read %s", path.c_str());
    }
    return {};
}

void DataReader::printLoopLines() const
{
    for (int line : loopLines)
        printMessage("loops (line#): %d\n", line);
}

// Each entity's label is matched against the first cell of every row. An entity with no matching
// row is given an empty list, so its earlier attributes are cleared.
bool ERData::assignEntityAttributes(const std::vector<std::vector<std::string>>& table)
{
    if (table.empty()) {
        printError("no attributes to assign");
        return false;
    }
    try {
        // A later row with the same first cell replaces an earlier one.
        std::unordered_map<std::string_view, size_t> rowOf;
        // Empty rows, which come from blank lines, have no key and never match.
        for (size_t i = 0; i < table.size(); ++i)
            if (!table[i].empty())
                rowOf[table[i][0]] = i;
        // Every entity's cells are copied before the first is given them, so that running
        // out of memory leaves all attributes as they were.
        std::vector<std::vector<std::string>> cells(entityList.size());
        for (size_t i = 0; i < entityList.size(); ++i)
            if (auto it = rowOf.find(entityList[i]->label); it != rowOf.end())
                cells[i] = table[it->second];
        // swap does not throw, so once this loop starts every entity is updated.
        for (size_t i = 0; i < entityList.size(); ++i)
            entityList[i]->attributes.swap(cells[i]);
        return true;
    } catch (const std::bad_alloc&) {
        printError("not enough memory to assign the attributes");
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Authorship XML

xmlDoc* DataReader::parseXMLDocument(const std::string& path)
{
    try {
        // The file is read here and handed over as memory, so that libxml2 opens nothing itself.
        QFile file;
        std::string failure;
        // Any failure to open prints the failure text, without telling the kinds of failure apart.
        if (openRegularFile(file, path, failure) != OpenResult::Opened) {
            printError("%s", failure.c_str());
            printMessage("Document not parsed successfully. \n");
            return nullptr;
        }
        // The whole file is held in memory, and a read error ends the call before libxml2 is
        // involved.
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            printError("cannot read %s", path.c_str());
            printMessage("Document not parsed successfully. \n");
            return nullptr;
        }

        // Declared before context and doc, so it is destroyed after both and its settings hold
        // until they are freed.
        ParseGuard guard;
        std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(xmlNewParserCtxt(), xmlFreeParserCtxt);
        // A null context is treated as lack of memory and reported by the catch below.
        if (!context)
            throw std::bad_alloc();
        // NONET forbids network access, and NOERROR and NOWARNING stop libxml2's own reports. The
        // path serves only as the document's base URL, since the bytes come from memory.
        std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
            xmlCtxtReadMemory(context.get(), bytes.constData(), bytes.size(), path.c_str(), nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
            xmlFreeDoc);
        if (!doc) {
            // Only the first line of the last error is printed, with its line number; when there
            // is no error, only the failure message appears.
            const xmlError* error = xmlCtxtGetLastError(context.get());
            if (error && error->message)
                printError("%s line %d: %s", path.c_str(), error->line, firstLine(error->message).c_str());
            printMessage("Document not parsed successfully. \n");
            return nullptr;
        }
        printMessage("Document parsed successfully. \n");
        // The caller owns the returned document and frees it with xmlFreeDoc.
        return doc.release();
    } catch (const std::bad_alloc&) {
        printError("not enough memory to read %s", path.c_str());
    }
    return nullptr;
}

bool DataReader::loadXML(const std::string& path)
{
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(parseXMLDocument(path), xmlFreeDoc);
    if (!doc)
        return false;
    // The document read before stays until this one is read whole.
    std::unique_ptr<AuthorDocument> previous(std::exchange(authorship, nullptr));
    // Set once previous is back in authorship, so the catch below does not delete the restored
    // document.
    bool restored = false;
    try {
        bool read = false;
        const xmlNode* root = xmlDocGetRootElement(doc.get());
        // Every hits element under the root is read, but each readHits call replaces the document,
        // so only the authors and papers of the last one remain.
        for (xmlNode* child = root ? root->children : nullptr; child; child = child->next)
            if (isElement(child, "hits")) {
                // Years of -1 keep the papers of every year.
                readHits(doc.get(), child, -1, -1);
                read = true;
            }
        // A file without "hits" changes nothing.
        if (!read) {
            authorship = previous.release();
            restored = true;
        }
        // The XML tree is freed here; the records hold their own strings.
        doc.reset();
        printMessage("Authors: %d", authorship ? static_cast<int>(authorship->authors.size()) : 0);
        printMessage("Papers: %d", authorship ? static_cast<int>(authorship->papers.size()) : 0);
        return true;
    } catch (const std::bad_alloc&) {
        // A document partly built by readHits is deleted and the previous one returned; otherwise
        // the unique_ptr would free the previous one.
        if (!restored) {
            delete authorship;
            authorship = previous.release();
        }
        printError("not enough memory to read %s", path.c_str());
    }
    return false;
}

// Replaces the held document, then reads the authors, title and year of each info element in every
// hit. Authors are shared across papers by name through findAuthor, and each paper keeps only
// pointers to those records.
void DataReader::readHits(xmlDoc* doc, xmlNode* hits, int firstYear, int lastYear)
{
    delete authorship;
    authorship = new AuthorDocument();
    TextReader texts(doc);
    // The authors a paper has named so far.
    std::unordered_set<const AuthorRecord*> named;
    // If either year is -1, or the range is reversed, every year is kept; otherwise the range is
    // inclusive, so 10 to 15 keeps a paper of 15 and drops one of 16. A paper without a year (-1)
    // is then dropped.
    const bool everyYear = firstYear == -1 || lastYear == -1 || lastYear < firstYear;
    for (xmlNode* hit = hits ? hits->children : nullptr; hit; hit = hit->next) {
        if (!isElement(hit, "hit"))
            continue;
        // Checked before each hit, so the hit that crosses kMaxTotal is still read whole and only
        // the hits after it are skipped.
        if (texts.exhausted()) {
            printError("the texts of the authorship file expand beyond %d MiB; the rest is not read",
                       static_cast<int>(TextReader::kMaxTotal >> 20));
            break;
        }
        for (xmlNode* info = hit->children; info; info = info->next) {
            if (!isElement(info, "info"))
                continue;
            // An info without an authors element ends the reading of the rest of this hit, not of
            // the file.
            if (!hasChildElement(info, "authors")) {
                printError("there is one paper has no authors");
                break;
            }
            std::vector<AuthorRecord*> authors;
            named.clear();
            std::string title;
            int year = -1;
            for (xmlNode* child = info->children; child; child = child->next) {
                if (isElement(child, "authors")) {
                    // An authors element with no child elements stops the scan of this info, so a
                    // title or year after it is not read, and the paper is then left out as having
                    // no authors.
                    if (xmlChildElementCount(child) == 0) {
                        printError("No Author Found.");
                        break;
                    }
                    for (xmlNode* a = child->children; a; a = a->next) {
                        if (!isElement(a, "author"))
                            continue;
                        // Names are matched after their commas are removed, so "A, B" and "A B"
                        // name the same author.
                        const std::string name = withoutCommas(texts.textOf(a));
                        AuthorRecord* record = authorship->findAuthor(name);
                        if (!record)
                            record = authorship->addAuthor(name);
                        // A relationship may hold an entity only once.
                        if (named.insert(record).second)
                            authors.push_back(record);
                    }
                } else if (isElement(child, "title")) {
                    // A later title element replaces an earlier one.
                    title = withoutCommas(texts.textOf(child));
                } else if (isElement(child, "year")) {
                    const std::string text = texts.textOf(child);
                    // A year that does not parse becomes -1, as if it were missing.
                    year = parseIntField(text).value_or(-1);
                }
            }
            if (authors.empty())
                printError("no authors for paper %s", title.c_str());
            if (title.empty())
                printError("no title!");
            if (year == -1)
                printError("no year!");
            // A relationship needs members: such a paper is left out.
            if (authors.empty())
                continue;
            if (everyYear || (firstYear <= year && year <= lastYear)) {
                // authors and title are moved into the record; both are declared inside the info
                // loop, so every paper starts empty.
                auto paper = std::make_unique<PaperRecord>(std::move(authors), std::move(title), year);
                authorship->papers.push_back(paper.get());
                paper.release();
            }
        }
    }
    if (texts.cutTexts() > 0)
        printWarning("%d texts of the authorship file were longer than %d bytes or %d nodes and were cut",
                     texts.cutTexts(), static_cast<int>(TextReader::kMaxText),
                     static_cast<int>(TextReader::kMaxNodes));
}

// Appends one entity per author and one relationship per kept paper to data. Nothing is appended
// before every paper has been checked and the link counts are found within the limit.
bool DataReader::authorshipToERData(ERData* data) const
{
    if (!data) {
        printError("No E_R data");
        return false;
    }
    if (!authorship) {
        printError("no authorship file has been read");
        return false;
    }
    try {
        // Papers are checked first, so that nothing is appended when one cannot be made.
        std::unordered_map<const AuthorRecord*, int> position;
        position.reserve(authorship->authors.size());
        // Positions follow the document's author order, the same order in which entities are made
        // below, so position i is author i.
        for (const AuthorRecord* a : authorship->authors)
            position.emplace(a, static_cast<int>(position.size()));
        MemberLists members;
        std::vector<const PaperRecord*> papers;
        std::vector<int> list;
        std::unordered_set<int> named;
        for (const PaperRecord* p : authorship->papers) {
            list.clear();
            named.clear();
            bool complete = true;
            for (const AuthorRecord* a : p->authors) {
                auto it = position.find(a);
                // A paper naming an author record that is not in the document's list is left out.
                if (it == position.end()) {
                    complete = false;
                    break;
                }
                // An author named twice in one paper becomes one member.
                if (named.insert(it->second).second)
                    list.push_back(it->second);
            }
            if (!complete) {
                printError("paper %s names an author of no document; it is left out", p->title.c_str());
                continue;
            }
            if (list.empty()) {
                printError("no authors for paper %s", p->title.c_str());
                continue;
            }
            papers.push_back(p);
            // Each kept paper becomes one closed member list, in order, so the j-th list, the j-th
            // relationship made and papers[j] belong together.
            for (int m : list)
                members.add(m);
            members.close();
        }

        // The data set as it will be: its own links and those of the authors and papers.
        const size_t entitiesBefore = data->entityList.size();
        const size_t relationshipsBefore = data->relationshipList.size();
        LinkEstimate estimate;
        // The existing relationships are counted by their member counts and the existing entities
        // by their relationship counts, and the new lists and authors are added after them, so a
        // position at or past relationshipsBefore or entitiesBefore names a paper or an author.
        for (size_t j = 0; j < relationshipsBefore; ++j)
            estimate.addRelationship(j, data->relationshipList[j]->entities.size());
        const std::vector<unsigned long long> degrees =
            estimate.addMemberLists(members, authorship->authors.size(), relationshipsBefore);
        for (size_t i = 0; i < entitiesBefore; ++i)
            estimate.addEntity(i, data->entityList[i]->relationships.size());
        estimate.addEntities(degrees, entitiesBefore);
        if (!estimate.withinLimit()) {
            const size_t at = estimate.largestPosition();
            std::string name;
            if (estimate.largestIsEntity())
                name = at < entitiesBefore ? data->entityList[at]->label : authorship->authors[at - entitiesBefore]->name;
            else
                name = at < relationshipsBefore ? data->relationshipList[at]->label
                                                : papers[at - relationshipsBefore]->title;
            printError("cannot add the authorship: %s", estimate.refusal(name).c_str());
            return false;
        }

        // Built aside and appended only when all is there.
        std::vector<std::unique_ptr<Entity>> authors;
        authors.reserve(authorship->authors.size());
        std::vector<Entity*> entities;
        entities.reserve(authorship->authors.size());
        for (const AuthorRecord* a : authorship->authors) {
            authors.push_back(std::make_unique<Entity>());
            authors.back()->setLabel(a->name);
            entities.push_back(authors.back().get());
        }
        std::vector<std::unique_ptr<Relationship>> made;
        made.reserve(members.count());
        // buildRelationships is given only the new entities, so member positions count from the
        // first author and not from entitiesBefore.
        for (Relationship* r : buildRelationships(entities, members))
            made.emplace_back(r);
        // Titles come from papers, the kept list, and not from authorship->papers, since papers
        // that were left out would shift the order.
        for (size_t j = 0; j < made.size(); ++j)
            made[j]->setLabel(papers[j]->title);
        // Reserved before anything is appended, so a failed allocation here still leaves data as
        // it was.
        data->entityList.reserve(entitiesBefore + authors.size());
        data->relationshipList.reserve(relationshipsBefore + made.size());

        for (size_t i = 0; i < authors.size(); ++i) {
            data->appendEntity(authors[i].release());
            // Each author record is tied to its entity only as the entity passes to data.
            authorship->authors[i]->entity = entities[i];
        }
        for (std::unique_ptr<Relationship>& r : made)
            data->appendRelationship(r.release());
        return true;
    } catch (const std::bad_alloc&) {
        printError("not enough memory to add the authorship");
    }
    return false;
}
