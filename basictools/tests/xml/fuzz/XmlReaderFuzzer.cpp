// Parses arbitrary bytes in both modes, then reads, prints and saves in place
// what parsed. Only the documented exceptions may leave the reader.

#include "basictools/CException.h"
#include "basictools/xml/XmlDocument.h"
#include "basictools/xml/XmlParsing.h"
#include "basictools/xml/XmlPrinter.h"
#include "basictools/xml/XmlTextEditing.h"
#include "basictools/xml/XmlTools.h"

#include <utf8cpp/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace Orvanta;

namespace
{

int ElementDepth(const rapidxml::xml_node<>* node)
{
    int deepest = 0;
    for (const rapidxml::xml_node<>* child = node->first_node(); child; child = child->next_sibling())
        deepest = std::max(deepest, ElementDepth(child));
    return deepest + (node->type() == rapidxml::node_element ? 1 : 0);
}

void ReadAttributes(const rapidxml::xml_node<>* node)
{
    for (auto child = FirstChildNamed(node, ""); child != NamedChildIterator(); ++child)
    {
        if (child->type() != rapidxml::node_element)
            continue;
        GetStyleKey(child.GetNode());
        for (const rapidxml::xml_attribute<>* attribute = child->first_attribute(); attribute;
             attribute = attribute->next_attribute())
        {
            try
            {
                XmlTools::GetRequiredAttribute(attribute, child->name());
            }
            catch (const CException&)
            {
            }
        }
        try
        {
            int32_t major, minor, patch;
            XmlTools::GetVersionAttribute(child.GetNode(), major, minor, patch);
        }
        catch (const CException&)
        {
        }
        catch (const std::invalid_argument&)
        {
        }
        catch (const std::out_of_range&)
        {
        }
        ReadAttributes(child.GetNode());
    }
}

const rapidxml::xml_node<>* FirstTitled(const rapidxml::xml_node<>* node)
{
    for (const rapidxml::xml_node<>* child = node->first_node(); child; child = child->next_sibling())
    {
        if (child->type() == rapidxml::node_element && child->first_attribute("title"))
            return child;
        if (const rapidxml::xml_node<>* found = FirstTitled(child))
            return found;
    }
    return nullptr;
}

// One file per process for the in-place saves, removed at exit.
struct ScratchFile
{
    std::string mPath = (std::filesystem::temp_directory_path() / ("xml-fuzz-" + std::to_string(getpid()) + ".xml"))
                            .string();
    ~ScratchFile()
    {
        std::error_code error;
        std::filesystem::remove(mPath, error);
    }
};

const std::string& ScratchPath()
{
    static const ScratchFile file;
    return file.mPath;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    GetAttributeValueFromText(text, "title", true);

    for (const bool fullMode : {false, true})
    {
        std::unique_ptr<XmlDocumentHolder> holder;
        try
        {
            holder = XmlDocument::ParseString(text, fullMode);
        }
        catch (const CException&)
        {
            continue;
        }
        catch (const std::out_of_range&)
        {
            if (!text.empty())
                std::abort();
            continue;
        }
        // The nesting check follows the parser exactly on accepted texts.
        const int depth = ElementDepth(&holder->GetDocument());
        if (depth > kMaxXmlNesting || depth != MeasureXmlNesting(text.c_str(), fullMode, kMaxXmlNesting, nullptr))
            std::abort();
        ReadAttributes(&holder->GetDocument());

        try
        {
            const std::string printed = XmlPrinter::PrintToString(&holder->GetDocument());
            if (!printed.empty())
                XmlDocument::ParseString(printed, true);
        }
        catch (const utf8::exception&)
        {
        }
        catch (const CException&)
        {
        }

        if (const rapidxml::xml_node<>* titled = fullMode ? FirstTitled(&holder->GetDocument()) : nullptr)
        {
            std::ofstream(ScratchPath(), std::ios::binary | std::ios::trunc) << text;
            try
            {
                SaveNodeInPlace(ScratchPath(), titled);
            }
            catch (const utf8::exception&)
            {
            }
        }
    }
    return 0;
}
