#include "io/DataReader.h"

#include "elements/Entity.h"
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
#include <unordered_set>

namespace {

// Nothing outside the named file is read: no DTD, no external entity, no network.
xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

void dropMessage(void*, const char*, ...) {}

// For one parse: external entities are refused, and libxml2's own messages, which would go to
// standard error, are dropped; the parser context keeps the error that is reported.
class ParseGuard
{
public:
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
    static constexpr size_t kMaxText = 64 * 1024;
    static constexpr size_t kMaxTotal = 64 * 1024 * 1024;
    static constexpr size_t kMaxNodes = 100000;

    explicit TextReader(xmlDoc* doc) : doc(doc) {}

    // The element's text; empty when it has none.
    std::string textOf(const xmlNode* element)
    {
        std::string out;
        nodes = 0;
        append(element->children, out, 0);
        total += out.size() + nodes;
        return out;
    }

    // The texts read so far (bytes and nodes) exceeded the document's allowance.
    bool exhausted() const { return total > kMaxTotal; }
    int cutTexts() const { return cut; }

private:
    void append(const xmlNode* node, std::string& out, int depth)
    {
        for (; node; node = node->next) {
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
        if (out.size() + length > kMaxText) {
            out.append(text, kMaxText - out.size());
            ++cut;
        } else {
            out.append(text, length);
        }
    }

    static constexpr int kMaxDepth = 16;
    xmlDoc* doc;
    size_t nodes = 0;
    size_t total = 0;
    int cut = 0;
};

std::string withoutCommas(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return text;
}

// The first part of a libxml2 message, which ends in a line break.
std::string firstLine(const char* message)
{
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

AuthorDocument::~AuthorDocument()
{
    for (AuthorRecord* a : authors)
        delete a;
    for (PaperRecord* p : papers)
        delete p;
}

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

AuthorRecord* AuthorDocument::addAuthor(const std::string& name)
{
    auto record = std::make_unique<AuthorRecord>(name);
    authors.push_back(record.get());
    return record.release();
}

DataReader::~DataReader()
{
    delete authorship;
}

// ---------------------------------------------------------------------------------------------
// Attribute table

AttributeTable DataReader::readTabTable(const std::string& path)
{
    loopLines.clear();
    QFile file(QString::fromUtf8(path.data(), static_cast<int>(path.size())));
    if (!file.open(QIODevice::ReadOnly)) {
        printError("[Error] Unable to open file!");
        printLoopLines();
        printMessage("read %d attributes", 0);
        return {};
    }
    AttributeTable table;
    try {
        LineReader reader(file);
        std::string_view line;
        std::vector<std::string_view> cells;
        size_t width = 0;
        for (long long number = 1; lineLimit == -1 || number <= lineLimit; ++number) {
            if (!reader.next(line))
                break;
            if (line.empty()) {
                table.emplace_back();
                continue;
            }
            splitFields(line, '\t', cells);
            if (width == 0) {
                width = cells.size();
            } else if (cells.size() < width) {
                printError("line %lld of the attribute table %s has %d cells, fewer than the %d of its first row; "
                           "nothing was read",
                           number, path.c_str(), static_cast<int>(cells.size()), static_cast<int>(width));
                return {};
            }
            table.emplace_back(cells.begin(), cells.end());
        }
        if (reader.failed()) {
            printError("the attribute table %s cannot be read to its end", path.c_str());
            return {};
        }
    } catch (const std::bad_alloc&) {
        printError("not enough memory to read %s", path.c_str());
        return {};
    }
    if (table.empty())
        printError("the attribute table %s holds no rows", path.c_str());
    return table;
}

void DataReader::printLoopLines() const
{
    for (int line : loopLines)
        printMessage("loops (line#): %d\n", line);
}

bool ERData::assignEntityAttributes(const std::vector<std::vector<std::string>>& table)
{
    if (table.empty()) {
        printError("no attributes to assign");
        return false;
    }
    // A later row with the same first cell replaces an earlier one.
    std::unordered_map<std::string_view, size_t> rowOf;
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i].empty())
            rowOf[table[i][0]] = i;
    for (Entity* e : entityList) {
        e->clearAttributes();
        auto it = rowOf.find(e->label);
        if (it != rowOf.end())
            e->setAttributes(table[it->second]);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Authorship XML

xmlDoc* DataReader::parseXMLDocument(const std::string& path)
{
    // The file is read here and handed over as memory, so that libxml2 opens nothing itself.
    QFile file(QString::fromUtf8(path.data(), static_cast<int>(path.size())));
    QByteArray bytes;
    if (!file.open(QIODevice::ReadOnly)) {
        printError("cannot open %s", path.c_str());
        printMessage("Document not parsed successfully. \n");
        return nullptr;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        printError("cannot read %s", path.c_str());
        printMessage("Document not parsed successfully. \n");
        return nullptr;
    }

    ParseGuard guard;
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) {
        printError("not enough memory to read %s", path.c_str());
        printMessage("Document not parsed successfully. \n");
        return nullptr;
    }
    xmlDoc* doc = xmlCtxtReadMemory(context, bytes.constData(), bytes.size(), path.c_str(), nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        const xmlError* error = xmlCtxtGetLastError(context);
        if (error && error->message)
            printError("%s line %d: %s", path.c_str(), error->line, firstLine(error->message).c_str());
        printMessage("Document not parsed successfully. \n");
    } else {
        printMessage("Document parsed successfully. \n");
    }
    xmlFreeParserCtxt(context);
    return doc;
}

bool DataReader::loadXML(const std::string& path)
{
    xmlDoc* doc = parseXMLDocument(path);
    if (!doc)
        return false;
    try {
        const xmlNode* root = xmlDocGetRootElement(doc);
        for (xmlNode* child = root ? root->children : nullptr; child; child = child->next)
            if (isElement(child, "hits"))
                readHits(doc, child, -1, -1);
    } catch (const std::bad_alloc&) {
        printError("not enough memory to read %s", path.c_str());
        delete authorship;
        authorship = nullptr;
    }
    xmlFreeDoc(doc);
    printMessage("Authors: %d", authorship ? static_cast<int>(authorship->authors.size()) : 0);
    printMessage("Papers: %d", authorship ? static_cast<int>(authorship->papers.size()) : 0);
    return true;
}

void DataReader::readHits(xmlDoc* doc, xmlNode* hits, int firstYear, int lastYear)
{
    delete authorship;
    authorship = new AuthorDocument();
    TextReader texts(doc);
    const bool everyYear = firstYear == -1 || lastYear == -1 || lastYear < firstYear;
    for (xmlNode* hit = hits ? hits->children : nullptr; hit; hit = hit->next) {
        if (!isElement(hit, "hit"))
            continue;
        if (texts.exhausted()) {
            printError("the texts of the authorship file expand beyond %d MiB; the rest is not read",
                       static_cast<int>(TextReader::kMaxTotal >> 20));
            break;
        }
        for (xmlNode* info = hit->children; info; info = info->next) {
            if (!isElement(info, "info"))
                continue;
            if (!hasChildElement(info, "authors")) {
                printError("there is one paper has no authors");
                break;
            }
            std::vector<AuthorRecord*> authors;
            std::string title;
            int year = -1;
            for (xmlNode* child = info->children; child; child = child->next) {
                if (isElement(child, "authors")) {
                    if (xmlChildElementCount(child) == 0) {
                        printError("No Author Found.");
                        break;
                    }
                    for (xmlNode* a = child->children; a; a = a->next) {
                        if (!isElement(a, "author"))
                            continue;
                        const std::string name = withoutCommas(texts.textOf(a));
                        AuthorRecord* record = authorship->findAuthor(name);
                        if (!record)
                            record = authorship->addAuthor(name);
                        // A relationship may hold an entity only once.
                        if (std::find(authors.begin(), authors.end(), record) == authors.end())
                            authors.push_back(record);
                    }
                } else if (isElement(child, "title")) {
                    title = withoutCommas(texts.textOf(child));
                } else if (isElement(child, "year")) {
                    const std::string text = texts.textOf(child);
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
    // Papers are checked first, so that nothing is appended when one cannot be made.
    const std::unordered_set<const AuthorRecord*> known(authorship->authors.begin(), authorship->authors.end());
    std::vector<std::vector<AuthorRecord*>> members;
    members.reserve(authorship->papers.size());
    std::vector<const PaperRecord*> papers;
    for (const PaperRecord* p : authorship->papers) {
        std::vector<AuthorRecord*> list;
        bool complete = true;
        for (AuthorRecord* a : p->authors) {
            if (known.count(a) == 0) {
                complete = false;
                break;
            }
            if (std::find(list.begin(), list.end(), a) == list.end())
                list.push_back(a);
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
        members.push_back(std::move(list));
    }
    for (AuthorRecord* a : authorship->authors) {
        auto* e = new Entity();
        data->appendEntity(e);
        e->setLabel(a->name);
        a->entity = e;
    }
    std::vector<Entity*> entities;
    for (size_t i = 0; i < papers.size(); ++i) {
        entities.clear();
        for (const AuthorRecord* a : members[i])
            entities.push_back(a->entity);
        auto* r = new Relationship(entities);
        data->appendRelationship(r);
        r->setLabel(papers[i]->title);
    }
    return true;
}
