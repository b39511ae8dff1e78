// The tool factory: the table that binds each tool command id to its tool
// class and cursor, and the registry in which the folders that build the
// tool classes enter them by class name. A command id whose class has not
// been registered creates nothing.
//
// Registering a class (once at start-up, from the code that builds it):
//     tools::RegisterToolClass<COpRectSelect>("COpRectSelect");
// Every table row naming "COpRectSelect" (33458, 33459, 33462, 33463) then
// creates a COpRectSelect with its default constructor; the tool reads its
// variant from the command id its Begin receives.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "tools/manager_services.h"
#include "tools/operate.h"

namespace tw::tools {

struct ToolRow {
    int id;
    const char* name;       // the command's short status-bar name (UTF-8)
    const char* className;  // the tool class that the id creates
    int cursor;             // the cursor resource that becomes the document's tool cursor
};

// The 130 rows, in command id order.
std::span<const ToolRow> ToolTable();
// The row of a command id, null when the id has none.
const ToolRow* FindToolRow(int id);

using ToolCreator = std::function<std::unique_ptr<VCZOperate>()>;

// Enters (or replaces) the creator of a class of the table.
void RegisterToolClass(std::string_view className, ToolCreator create);
template <typename Tool>
void RegisterToolClass(std::string_view className) {
    RegisterToolClass(className, [] { return std::unique_ptr<VCZOperate>(std::make_unique<Tool>()); });
}
bool IsToolClassRegistered(std::string_view className);

// A new tool for the command id, with its row's cursor in cursor (when not
// null); null when the id has no row or its class is not registered.
std::unique_ptr<VCZOperate> CreateTool(int id, int* cursor);

// A tool of a registered class that no row names (COpMeasureScale of 33813);
// null when the class is not registered.
std::unique_ptr<VCZOperate> CreateToolOfClass(std::string_view className);

// The coordinate tool (COpCoord) of the scale-settings and grid-correction
// commands, told what it is for by meaning; the class that builds it maps
// these onto its own arguments.
struct CoordToolStart {
    enum Origin { kScaleSettings = 1, kGridCorrection = 2, kGridCommandCoordinates = 3 };
    enum Input { kGridPoints = 0, kMeasure = 1, kPick = 2, kThreePoints = 3 };
    int origin = kScaleSettings;
    int input = kMeasure;
    CoordValues values;
    int gridX = 0;
    int gridY = 0;
};
using CoordToolCreator = std::function<std::unique_ptr<VCZOperate>(const CoordToolStart&)>;
void RegisterCoordTool(CoordToolCreator create);
// Null while no coordinate tool is registered.
std::unique_ptr<VCZOperate> CreateCoordTool(const CoordToolStart& start);

namespace factory_testing {
// Back to the classes this folder registers itself (the zoom window).
void ResetRegistrations();
}  // namespace factory_testing

}  // namespace tw::tools
