#include "XMLReader.h"

#include "XmlParsing.h"

#include "basictools/LogStatements.h"
#include "basictools/stlutils/UtfConversion.h"

#include <filesystem>
#include <fstream>
#include <string_view>

namespace Orvanta
{

namespace
{

constexpr std::string_view kRootNodeName = "rootnode";

} // namespace

std::string ReadWholeFile(const std::string& path)
{
    // A folder opens as a stream but has no size to read.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return {};

    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    if (!file.seekg(0, std::ios::end))
        return {};
    const std::streamoff size = file.tellg();
    if (size < 0 || !file.seekg(0, std::ios::beg))
        return {};

    std::string text(static_cast<size_t>(size), '\0');
    file.read(text.data(), size);
    if (file.gcount() < size)
    {
        if (file.eof())
            ORV_LOG("description", CLog::kError, "Unexpected end of file while reading: ", path);
        else if (file.bad() || file.fail())
            ORV_LOG("description", CLog::kError, "Error reading: ", path);
    }
    return text;
}

std::string ReadWholeFile(const std::u16string& path)
{
    return ReadWholeFile(WideToUtf8(path));
}

bool ParseXmlFile(const std::string& path, rapidxml::xml_document<>& document, std::string& text)
{
    text = ReadWholeFile(path);
    if (text.empty())
        return false;
    ParseXmlInPlace(document, text, false, path);
    return true;
}

rapidxml::xml_node<>* LoadRootNode(const std::string& path, rapidxml::xml_document<>& document, std::string& text)
{
    if (!ParseXmlFile(path, document, text))
        return nullptr;
    for (rapidxml::xml_node<>* node = document.first_node(); node; node = node->next_sibling())
        if (std::string_view(node->name(), node->name_size()) == kRootNodeName)
            return node;
    return nullptr;
}

XMLReader::XMLReader(const std::string& path)
{
    if (!std::ifstream(path))
    {
        ORV_LOG_LOC("gui", CLog::kError, " File not found : ", path);
        return;
    }
    mDocument = std::make_unique<rapidxml::xml_document<>>();
    mRoot = LoadRootNode(path, *mDocument, mText);
    if (mRoot)
        mValid = true;
    else
        ORV_LOG_LOC("gui", CLog::kError, " Error on opening XML file : ", path);
}

XMLReader::~XMLReader() = default;

} // namespace Orvanta
