// Values the Windows program kept in the registry (recognition parameters, a
// few markers), held in a second INI file of the user folder: the key path is
// the section, the value name the key.
#pragma once

#include <string>

namespace tw::settings {

std::string ReadRegistryString(const std::string& keyPath, const std::string& name, const std::string& def = {});
int ReadRegistryInt(const std::string& keyPath, const std::string& name, int def);
// False when the file cannot be written or the names cannot be stored.
bool WriteRegistryString(const std::string& keyPath, const std::string& name, const std::string& value);
bool WriteRegistryInt(const std::string& keyPath, const std::string& name, int value);
bool DeleteRegistryValue(const std::string& keyPath, const std::string& name);

}  // namespace tw::settings
