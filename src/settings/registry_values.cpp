// Registry values in "registry.ini" of the user folder.
#include "settings/registry_values.h"

#include "platform/profile/profile.h"
#include "settings/app_folders.h"

namespace tw::settings {

std::string ReadRegistryString(const std::string& keyPath, const std::string& name, const std::string& def) {
    return GetProfileString(Folders().registryFile, keyPath, name, def);
}

int ReadRegistryInt(const std::string& keyPath, const std::string& name, int def) {
    return GetProfileInt(Folders().registryFile, keyPath, name, def);
}

bool WriteRegistryString(const std::string& keyPath, const std::string& name, const std::string& value) {
    return WriteProfileString(Folders().registryFile, keyPath, name, value);
}

bool WriteRegistryInt(const std::string& keyPath, const std::string& name, int value) {
    return WriteRegistryString(keyPath, name, std::to_string(value));
}

bool DeleteRegistryValue(const std::string& keyPath, const std::string& name) {
    return WriteProfileString(Folders().registryFile, keyPath, name, std::nullopt);
}

}  // namespace tw::settings
