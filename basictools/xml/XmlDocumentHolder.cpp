#include "XmlDocumentHolder.h"

#include "XmlParsing.h"

#include <stdexcept>

namespace Orvanta
{

XmlDocumentHolder::XmlDocumentHolder(std::string text, bool fullMode, const std::string& sourceName)
    : mText(std::move(text))
{
    if (mText.empty())
        throw std::out_of_range("invalid string position");
    ParseXmlInPlace(mDocument, mText, fullMode, sourceName);
    mRootNode = mDocument.first_node();
    if (mRootNode && mRootNode->type() == rapidxml::node_declaration)
        mRootNode = mRootNode->next_sibling();
}

} // namespace Orvanta
