// The dialogs behind the main frame's Options commands, as the main frame
// calls them. Without an installed set every command stays disabled (Has
// answers false).
#pragma once

#include <string>

#include "settings/settings.h"

class QWidget;

namespace tw::app {

// The colour dialog's five fields: the selection and guideline colours as
// palette entries (index / 2), the raster and vector colour sources and the
// background (0 light, 1 dark).
struct ColorChoice {
    int selection = 0;
    int guideline = 0;
    int rasterSource = 0;
    int vectorSource = 0;
    int background = 0;
    friend bool operator==(const ColorChoice&, const ColorChoice&) = default;
};

// The default-values dialog's fields; the text-pick sizes in millimetres.
struct DefaultValues {
    double dpi = 200.0;
    int unit = 0;
    double lineDeg = 45.0;
    int edge = 0;
    int surveyMode = 1;
    int plot = 1;
    std::string workDirectory;
    double selTextMinMm = 0.0, selTextMaxMm = 0.0;
    double filterWidth = 5.0, filterHeight = 5.0;
};

// Every Run answers the dialog's result: 1 (了解), 3019 (保存) or 2 (cancel).
class OptionsDialogs {
public:
    virtual ~OptionsDialogs() = default;
    virtual bool Has(int commandId) const {
        (void)commandId;
        return false;
    }
    // These apply and save their values themselves.
    virtual int RunLineType(QWidget* parent) { return Cancel(parent); }
    virtual int RunDimShape(QWidget* parent) { return Cancel(parent); }
    virtual int RunHatchInterval(QWidget* parent) { return Cancel(parent); }
    virtual int RunPointMode(QWidget* parent) { return Cancel(parent); }
    // These edit the values the main frame then takes over.
    virtual int RunColor(QWidget* parent, ColorChoice& values) { return Cancel(parent, &values); }
    virtual int RunDefault(QWidget* parent, DefaultValues& values) { return Cancel(parent, &values); }
    virtual int RunConvMode(QWidget* parent, settings::ConvertSettings& values) { return Cancel(parent, &values); }
    virtual int RunConvText(QWidget* parent, settings::TextConvertSettings& values) { return Cancel(parent, &values); }
    virtual int RunFilterSize(QWidget* parent, double& width, double& height) { return Cancel(parent, &width, &height); }

private:
    template <typename... T>
    static int Cancel(T*...) {
        return 2;
    }
};

// The program's dialogs, installed by the wiring.
class ProgramOptionsDialogs : public OptionsDialogs {
public:
    bool Has(int commandId) const override;
    int RunHatchInterval(QWidget* parent) override;
    int RunLineType(QWidget* parent) override;
    int RunDimShape(QWidget* parent) override;
    int RunPointMode(QWidget* parent) override;
    int RunColor(QWidget* parent, ColorChoice& values) override;
    int RunDefault(QWidget* parent, DefaultValues& values) override;
    int RunConvMode(QWidget* parent, settings::ConvertSettings& values) override;
    int RunConvText(QWidget* parent, settings::TextConvertSettings& values) override;
    int RunFilterSize(QWidget* parent, double& width, double& height) override;
};

// Null puts the defaults back (no dialog there); the caller keeps ownership.
void InstallOptionsDialogs(OptionsDialogs* dialogs);
OptionsDialogs& CurrentOptionsDialogs();

}  // namespace tw::app
