#pragma once
// Small path helpers shared by every subsystem, and the module paths.

#include "platform/win32/KnownFolders.h"

#include <string>

namespace Orvanta
{

std::string GetParentFolder(const std::string& path);
std::string GetFileName(const std::string& path);
std::string RemoveExtension(const std::string& path);
std::string GetExtension(const std::string& path);
bool GetKnownFolderPath(Platform::KnownFolder folder, std::string& out);
std::string GetPathSeparator();
void UppercaseDriveLetter(std::string& path);
bool GetDataParentFolder(const std::string& path, std::string& outFolder);

std::string GetModuleFullPath();
std::string GetHostFullPath();

} // namespace Orvanta
