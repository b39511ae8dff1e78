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

namespace {

std::string MachineFile() { return Folders().programFolder.empty() ? std::string() : Folders().programFolder + "registry.ini"; }

bool KeyIn(const std::string& file, const std::string& keyPath) {
    if (file.empty()) return false;
    ProfileFile f(file);
    return f.Load() && f.HasSection(keyPath);
}

std::optional<std::string> ValueIn(const std::string& file, const std::string& keyPath, const std::string& name) {
    if (file.empty()) return std::nullopt;
    ProfileFile f(file);
    if (!f.Load() || !f.HasKey(keyPath, name)) return std::nullopt;
    return f.GetString(keyPath, name);
}

}  // namespace

bool RegistryKeyExists(const std::string& keyPath) { return KeyIn(Folders().registryFile, keyPath); }

bool CreateRegistryKey(const std::string& keyPath) {
    ProfileFile f(Folders().registryFile);
    if (!f.Load()) return false;
    if (f.HasSection(keyPath)) return true;
    return f.AddSection(keyPath) && f.Save();
}

std::optional<std::string> ReadRegistryValue(const std::string& keyPath, const std::string& name) {
    return ValueIn(Folders().registryFile, keyPath, name);
}

bool MachineRegistryKeyExists(const std::string& keyPath) { return KeyIn(MachineFile(), keyPath); }

std::optional<std::string> ReadMachineRegistryValue(const std::string& keyPath, const std::string& name) {
    return ValueIn(MachineFile(), keyPath, name);
}

}  // namespace tw::settings
