// Installed services and settings values of the element code.
#include "entities/services.h"

#include <map>

#include "entities/element.h"

namespace tw {

int HatchParamCount(int kind) {
    // Each count equals the number of values that DefaultHatchBlocks sets for that kind, as with 3
    // for kind 3 and {45, 10, 3}, so the two tables must change together.
    static constexpr int kCounts[kHatchKinds] = {0, 2, 4, 3, 0, 0, 0, 0, 2, 0, 3, 0, 5, 5, 3, 1};
    return (kind >= 0 && kind < kHatchKinds) ? kCounts[kind] : 0;
}

std::array<std::array<double, kHatchMaxParams>, kHatchKinds> EntitySettings::DefaultHatchBlocks() {
    std::array<std::array<double, kHatchMaxParams>, kHatchKinds> b{};
    b[1] = {45, 10};
    b[2] = {45, 135, 10, 10};
    b[3] = {45, 10, 3};
    b[8] = {0, 16};
    b[10] = {0, 1.6, 1.6};
    b[12] = {0, 18, 28, 2, 2};
    b[13] = {0, 18, 28, 2, 2};
    b[14] = {45, 10, 3};
    b[15] = {50};
    return b;
}

namespace {

EntitySettings& SettingsInstance() {
    // Built on first use, so it is ready even for code that runs during static initialisation.
    static EntitySettings settings;
    return settings;
}

std::map<std::int32_t, DrawBody>& DrawBodies() {
    static std::map<std::int32_t, DrawBody> bodies;
    return bodies;
}

}  // namespace

EntitySettings& GetEntitySettings() { return SettingsInstance(); }
// Assigns into the same object, so references obtained earlier stay valid and see the defaults.
void ResetEntitySettings() { SettingsInstance() = EntitySettings{}; }

void InstallDrawBody(std::int32_t type, DrawBody body) {
    // An empty function removes the entry, so CallDrawBody never finds one it cannot call.
    if (body) DrawBodies()[type] = std::move(body);
    else DrawBodies().erase(type);
}

int CallDrawBody(CElement& e, CDrawContext* ctx) {
    // Looks up with find because operator[] would add an empty body for an unknown type.
    auto it = DrawBodies().find(e.GetType());
    return it == DrawBodies().end() ? 0 : it->second(e, ctx);
}

void ResetDrawBodies() { DrawBodies().clear(); }

}  // namespace tw
