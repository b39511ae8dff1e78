// Start-up wiring of the upward services.
#include "app/wiring.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/abort_poll.h"
#include "document/doc_services.h"
#include "document/layer_services.h"
#include "entities/contour_search.h"
#include "entities/pen_palette.h"
#include "entities/services.h"
#include "platform/gdi/bitmap_surface.h"
#include "platform/qt/qt_bitmap_surface.h"
#include "platform/ui/qt_message_sink.h"
#include "raster/convert_hooks.h"
#include "recognition/icr/recognizer.h"
#include "settings/active_document.h"
#include "settings/temp_folder.h"

namespace tw::app {

namespace {

// The raster layer's view side: this running copy's scratch folder once
// start-up made it.
class ViewLayerServices : public document::LayerServices {
public:
    std::string ScratchFolder() const override {
        const std::string& folder = settings::TempFolder();
        return folder.empty() ? document::LayerServices::ScratchFolder() : folder;
    }
};

// The document's window on the GUI; the dialogs, pickers and tool manager
// join it with their issues.
class AppDocumentHost : public document::DocumentHost {
public:
    std::function<void()> refillLayerPicker;
    void RefillLayerPicker() override {
        if (refillLayerPicker) refillLayerPicker();
    }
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
    InstallAbortPoll(&installed_->abortPoll);
    document::InstallLayerServices(&installed_->layer);
    gdi::InstallBitmapSurfaceFactory(qtgdi::MakeQtBitmapSurface);
    SetRasterConvertHooks(VectorizerConvertHooks());
    InstallBuiltInRecognizer();
    document::InstallDocumentHost(&installed_->documentHost);
    // For now the one open document; the MDI makes others active later.
    settings::SetActiveDocumentSource(document::ActiveDocumentSource);
}

void Wiring::SetMainWindow(QWidget* mainWindow, std::function<void()> refillLayerPicker) {
    installed_->messages.SetParent(mainWindow);
    installed_->documentHost.refillLayerPicker = std::move(refillLayerPicker);
}

Wiring::~Wiring() {
    settings::SetActiveDocumentSource(nullptr);
    document::InstallDocumentHost(nullptr);
    gdi::InstallBitmapSurfaceFactory(nullptr);
    document::InstallLayerServices(nullptr);
    SetRasterRecognizerHooks({});
    SetRasterConvertHooks({});
    InstallAbortPoll(nullptr);
}

}  // namespace tw::app
