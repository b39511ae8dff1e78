// Start-up wiring of the upward services.
#include "app/wiring.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/abort_poll.h"
#include "app/qt_message_sink.h"
#include "document/doc_services.h"
#include "document/layer_services.h"
#include "entities/contour_search.h"
#include "entities/entity_settings.h"
#include "entities/services.h"
#include "raster/convert_hooks.h"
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

// The document's window on the GUI; the dialogs, pickers and tool manager
// join it with their issues.
class AppDocumentHost : public document::DocumentHost {
public:
    void GetScreenMetrics(double& widthMm, double& widthPixels) const override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen || screen->physicalSize().width() <= 0 || screen->geometry().width() <= 0)
            return document::DocumentHost::GetScreenMetrics(widthMm, widthPixels);
        widthMm = screen->physicalSize().width();
        widthPixels = screen->geometry().width();
    }
};

}  // namespace

struct Wiring::Installed {
    explicit Installed(QWidget* mainWindow) : messages(mainWindow), sink(messages) {}
    QtMessageSink messages;
    message::ScopedSink sink;
    QtAbortPoll abortPoll;
    ViewLayerServices layer;
    AppDocumentHost documentHost;
};

Wiring::Wiring(QWidget* mainWindow) : installed_(std::make_unique<Installed>(mainWindow)) {
    InstallEntitySettings();
    InstallAbortPoll(&installed_->abortPoll);
    document::InstallLayerServices(&installed_->layer);
    SetRasterConvertHooks(VectorizerConvertHooks());
    InstallBuiltInRecognizer();
    document::InstallDocumentHost(&installed_->documentHost);
    // For now the one open document; the MDI makes others active later.
    settings::SetActiveDocumentSource(document::ActiveDocumentSource);
}

Wiring::~Wiring() {
    settings::SetActiveDocumentSource(nullptr);
    document::InstallDocumentHost(nullptr);
    document::InstallLayerServices(nullptr);
    SetRasterRecognizerHooks({});
    SetRasterConvertHooks({});
    InstallAbortPoll(nullptr);
}

}  // namespace tw::app
