#pragma once
// A parsed XML document that owns the text its tree points into.

#include <rapidxml/rapidxml.hpp>

#include <string>

namespace Orvanta
{

class XmlDocumentHolder
{
public:
    // fullMode also keeps comments, declarations, document types and processing
    // instructions. Throws std::out_of_range for an empty text and the parse
    // error CException (naming sourceName) for malformed XML.
    XmlDocumentHolder(std::string text, bool fullMode, const std::string& sourceName);

    XmlDocumentHolder(const XmlDocumentHolder&) = delete;
    XmlDocumentHolder& operator=(const XmlDocumentHolder&) = delete;

    rapidxml::xml_document<>& GetDocument() { return mDocument; }
    const rapidxml::xml_document<>& GetDocument() const { return mDocument; }

    // First top-level node, a leading declaration skipped; null for an empty document.
    rapidxml::xml_node<>* GetRootNode() const { return mRootNode; }

    const std::string& GetText() const { return mText; }

private:
    rapidxml::xml_document<> mDocument;
    std::string mText;
    rapidxml::xml_node<>* mRootNode = nullptr;
};

} // namespace Orvanta
