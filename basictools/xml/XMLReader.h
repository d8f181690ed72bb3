#pragma once
// Whole-file reading and parsing of the system's XML files, and the reader
// that finds their "rootnode" element.

#include <rapidxml/rapidxml.hpp>

#include <memory>
#include <string>

namespace Orvanta
{

// The whole file in binary; empty when it cannot be opened or sized. A short
// read is logged and the text keeps its full, zero-padded size.
std::string ReadWholeFile(const std::string& path);
std::string ReadWholeFile(const std::u16string& path);

// Reads the file into text and parses it in place (default mode); false for an
// empty text. Malformed XML throws the parse error CException naming the path.
bool ParseXmlFile(const std::string& path, rapidxml::xml_document<>& document, std::string& text);

// The first top-level element named "rootnode", or null.
rapidxml::xml_node<>* LoadRootNode(const std::string& path, rapidxml::xml_document<>& document, std::string& text);

class XMLReader
{
public:
    explicit XMLReader(const std::string& path);
    virtual ~XMLReader();

    XMLReader(const XMLReader&) = delete;
    XMLReader& operator=(const XMLReader&) = delete;

    bool IsValid() const { return mValid; }
    rapidxml::xml_node<>* GetRootNode() const { return mRoot; }
    rapidxml::xml_document<>* GetDocument() const { return mDocument.get(); }

private:
    bool mValid = false;
    std::unique_ptr<rapidxml::xml_document<>> mDocument;
    std::string mText;
    rapidxml::xml_node<>* mRoot = nullptr;
};

} // namespace Orvanta
