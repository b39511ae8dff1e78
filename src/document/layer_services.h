// What the raster layer operations need from the layers above them: the
// captured view bitmap and this running copy's scratch folder (the palette
// is entities/pen_palette.h). The program installs its implementation at
// start-up; without one the defaults below serve (tests). The settings they
// read ("Plot", "SelTextSize", the resolution) come from settings/.
#pragma once

#include <string>

#include "platform/gdi/dc.h"

namespace tw::document {

class LayerServices {
public:
    virtual ~LayerServices() = default;

    // The bitmap captured of the view before a text recognition and where
    // it goes (the scroll position); null when none was captured.
    virtual const tw::gdi::Dib* CapturedView(tw::gdi::Point* destination) const {
        (void)destination;
        return nullptr;
    }

    // The scratch folder of this running copy (with or without a final "/").
    virtual std::string ScratchFolder() const;
};

// Installs services (null: the defaults); the caller keeps ownership.
void InstallLayerServices(const LayerServices* services);
const LayerServices& Services();

inline constexpr int kBackgroundIndex = 14;
inline constexpr int kHighlightIndex = 4;

// The cut file ("_C_U_T.$$$") and the warp's backup file ("_M_B_K.$$$")
// in the scratch folder.
std::string CutFilePath();
std::string BackupFilePath();

}  // namespace tw::document
