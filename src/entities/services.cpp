// Installed services and settings values of the element code.
#include "entities/services.h"

#include <map>

#include "entities/element.h"
#include "platform/gdi/dc.h"

namespace tw {

Palette MakeDefaultPalette(bool dark) {
    using gdi::RGB;
    const gdi::COLORREF fore = dark ? RGB(255, 255, 255) : RGB(0, 0, 0);
    const gdi::COLORREF back = dark ? RGB(0, 0, 0) : RGB(255, 255, 255);
    const gdi::COLORREF pairs[8] = {fore, RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                                    RGB(255, 255, 0), RGB(255, 0, 255), RGB(0, 255, 255), back};
    Palette p{};
    for (int i = 0; i < 8; ++i) {
        p[2 * i] = p[2 * i + 1] = pairs[i];
        // Dimmed: halfway towards the background.
        auto mix = [&](std::uint8_t c, std::uint8_t b) { return static_cast<std::uint8_t>((c + b) / 2); };
        p[18 + i] = RGB(mix(gdi::GetRValue(pairs[i]), gdi::GetRValue(back)),
                        mix(gdi::GetGValue(pairs[i]), gdi::GetGValue(back)),
                        mix(gdi::GetBValue(pairs[i]), gdi::GetBValue(back)));
    }
    p[14] = p[15] = back;
    p[16] = p[17] = RGB(128, 128, 128);
    return p;
}

int HatchParamCount(int kind) {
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
    static EntitySettings settings;
    return settings;
}

std::map<std::int32_t, DrawBody>& DrawBodies() {
    static std::map<std::int32_t, DrawBody> bodies;
    return bodies;
}

}  // namespace

EntitySettings& GetEntitySettings() { return SettingsInstance(); }
void ResetEntitySettings() { SettingsInstance() = EntitySettings{}; }

void InstallDrawBody(std::int32_t type, DrawBody body) {
    if (body) DrawBodies()[type] = std::move(body);
    else DrawBodies().erase(type);
}

int CallDrawBody(CElement& e, CDrawContext* ctx) {
    auto it = DrawBodies().find(e.GetType());
    return it == DrawBodies().end() ? 0 : it->second(e, ctx);
}

void ResetDrawBodies() { DrawBodies().clear(); }

void SetPenColor(gdi::Dc& dc, gdi::COLORREF colour) {
    dc.SetTextColor(colour);
    gdi::Pen pen = dc.GetCurrentPen();
    if (pen.color == colour) return;
    pen.color = colour;
    dc.SelectPen(pen);
}

}  // namespace tw
