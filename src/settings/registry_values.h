// Values the Windows program kept in the registry (recognition parameters, a
// few markers), held in a second INI file of the user folder: the key path is
// the section, the value name the key.
#pragma once

#include <optional>
#include <string>

namespace tw::settings {

std::string ReadRegistryString(const std::string& keyPath, const std::string& name, const std::string& def = {});
int ReadRegistryInt(const std::string& keyPath, const std::string& name, int def);
// False when the file cannot be written or the names cannot be stored.
bool WriteRegistryString(const std::string& keyPath, const std::string& name, const std::string& value);
bool WriteRegistryInt(const std::string& keyPath, const std::string& name, int value);
bool DeleteRegistryValue(const std::string& keyPath, const std::string& name);

// A key exists once it holds a value or has been created.
bool RegistryKeyExists(const std::string& keyPath);
bool CreateRegistryKey(const std::string& keyPath);
// The value as stored; empty when the key or the value is missing.
std::optional<std::string> ReadRegistryValue(const std::string& keyPath, const std::string& name);

// The machine-wide keys: a read-only seed, "registry.ini" of the data folder,
// when the program ships one.
bool MachineRegistryKeyExists(const std::string& keyPath);
std::optional<std::string> ReadMachineRegistryValue(const std::string& keyPath, const std::string& name);

}  // namespace tw::settings
