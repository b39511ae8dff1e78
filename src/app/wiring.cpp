// Start-up wiring of the upward services.
#include "app/wiring.h"

#include "app/abort_poll.h"
#include "app/qt_message_sink.h"
#include "document/layer_services.h"
#include "entities/contour_search.h"
#include "entities/entity_settings.h"
#include "entities/services.h"
#include "recognition/icr/recognizer.h"
#include "settings/active_document.h"
#include "settings/temp_folder.h"

namespace tw::app {

namespace {

// The raster layer's view side: the palette the entity settings hold and
// this running copy's scratch folder once start-up made it.
class ViewLayerServices : public document::LayerServices {
public:
    gdi::COLORREF PaletteColour(int index) const override {
        const Palette& palette = GetEntitySettings().palette;
        if (index < 0 || index >= kPaletteSize) return document::LayerServices::PaletteColour(index);
        return palette[static_cast<std::size_t>(index)];
    }
    bool DarkBackground() const override { return GetEntitySettings().colors.darkBackground != 0; }
    std::string ScratchFolder() const override {
        const std::string& folder = settings::TempFolder();
        return folder.empty() ? document::LayerServices::ScratchFolder() : folder;
    }
};

}  // namespace

struct Wiring::Installed {
    explicit Installed(QWidget* mainWindow) : messages(mainWindow), sink(messages) {}
    QtMessageSink messages;
    message::ScopedSink sink;
    QtAbortPoll abortPoll;
    ViewLayerServices layer;
};

Wiring::Wiring(QWidget* mainWindow) : installed_(std::make_unique<Installed>(mainWindow)) {
    InstallEntitySettings();
    InstallAbortPoll(&installed_->abortPoll);
    document::InstallLayerServices(&installed_->layer);
    InstallBuiltInRecognizer();
    // No document is open until the document layer provides its source.
    settings::SetActiveDocumentSource(nullptr);
}

Wiring::~Wiring() {
    settings::SetActiveDocumentSource(nullptr);
    document::InstallLayerServices(nullptr);
    InstallAbortPoll(nullptr);
}

}  // namespace tw::app
