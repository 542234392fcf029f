#pragma once
// Readers of two auxiliary inputs: a tab-separated attribute table, whose rows give entities
// their attributes (ERData::assignEntityAttributes), and an authorship XML file, a list of
// papers with their authors, title and year, which becomes one entity per author and one
// relationship per paper.
//
// XML is read without network access, DTD loading or external entities: a reference to an
// external entity reads as empty text, and no file but the one named is opened.

#include <libxml/tree.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class ERData;
class Entity;

// Rows of text cells.
using AttributeTable = std::vector<std::vector<std::string>>;

class AuthorRecord
{
public:
    explicit AuthorRecord(std::string name) : name(std::move(name)) {}

    std::string name;
    // Made by DataReader::authorshipToERData; not owned.
    Entity* entity = nullptr;
    int mark = 0;
};

class PaperRecord
{
public:
    PaperRecord(std::vector<AuthorRecord*> authors, std::string title, int year);
    PaperRecord(std::string title, std::string text, int year);

    // Records of the document's author list, in the paper's order; not owned.
    std::vector<AuthorRecord*> authors;
    std::string title;
    std::string text;
    int year = -1;
};

class AuthorDocument
{
public:
    AuthorDocument() = default;
    // Deletes every author record, then every paper record.
    ~AuthorDocument();
    AuthorDocument(const AuthorDocument&) = delete;
    AuthorDocument& operator=(const AuthorDocument&) = delete;

    // The first record with exactly this name, or null.
    AuthorRecord* findAuthor(const std::string& name) const;
    AuthorRecord* addAuthor(const std::string& name);

    // Records are only ever appended: the name lookup indexes the ones added since it last ran.
    std::vector<AuthorRecord*> authors;
    std::vector<PaperRecord*> papers;

private:
    mutable std::unordered_map<std::string, AuthorRecord*> byName;
    mutable size_t indexed = 0;
};

class DataReader
{
public:
    DataReader() = default;
    ~DataReader();
    DataReader(const DataReader&) = delete;
    DataReader& operator=(const DataReader&) = delete;

    // Rows split at every tab, at most lineLimit lines. A missing, unreadable or empty file
    // and a row with fewer cells than the first row give an error line and no rows.
    AttributeTable readTabTable(const std::string& path);
    void printLoopLines() const;

    // A parsed document owned by the caller (xmlFreeDoc), or null after an error line.
    xmlDoc* parseXMLDocument(const std::string& path);
    // The papers and authors of the file's last "hits" element into authorship; false, with
    // nothing changed, when the file cannot be parsed.
    bool loadXML(const std::string& path);
    // Replaces authorship with the papers of one "hits" element whose year lies in
    // [firstYear, lastYear] (every paper when either is -1 or the range is inverted). Every
    // author read is kept, also one whose papers are all left out. A paper without authors is
    // left out; an author named twice by one paper counts once.
    void readHits(xmlDoc* doc, xmlNode* hits, int firstYear, int lastYear);
    // Appends one entity per author and one relationship per paper; false, with nothing
    // changed, without a data set or an authorship document.
    bool authorshipToERData(ERData* data) const;

    // Line numbers to report; emptied by readTabTable.
    std::vector<int> loopLines;
    // The most lines readTabTable reads; -1 for no limit.
    int lineLimit = -1;
    // Owned; null until an authorship file was read.
    AuthorDocument* authorship = nullptr;
};
