// The raster-to-vector engine's one public header: the CAD and MAP
// conversions behind REDIT_CONVERT and REDIT_CONTOUR with their parameters and
// record receivers, the raster object snap behind REDIT_SNAP, the progress
// setter, the engine's configuration, and what the tool, the benchmarks, the
// fuzz target and the raster warp use. Code outside src/vectorizer includes
// this header only; the folder's own headers include it for these types.
//
// Where each step lives, in the order the CAD driver (passes/cad_driver.cpp)
// runs them:
//
//   stages/object_pipeline   per black object of the image, into a database:
//     stages/grabber           8-connected objects as strips of runs
//     stages/object_search     noise dropped, small objects set apart
//     stages/frame             the object's rows of runs, the distance transform
//     stages/centre_line       centre pixels marked and connected (centre_table)
//     stages/thinning          the one-pixel skeleton
//     stages/tracer            chains between vertices, spurs pruned
//     stages/analyser          chain classes and sections by stroke width
//     stages/vector_chains     the CAD and MAP vectorizers (vectorizers.h): each
//       stages/partition         stretch cut at its corners into pieces, and
//       stages/junction_blobs    the blobs and their shapes where chains meet
//   passes/hole_filling      short loops and parallel pairs absorbed into blobs
//   passes/cad_deseg         per object: vector_deseg (straight chains) and
//                            arc_deseg (circular chains, arc_sectors), both
//                            over deseg_combine; then deseg_overlaps
//   passes/bend_reclassify   fillet bends become arcs
//   passes/blob_shapes       solid triangles (arrowheads)
//   passes/cad_deseg         deseg_fold, then spatial desegmentation across
//                            gaps (store/quad_index, arc_deseg_lines)
//   passes/result_snap       composed records and dashes, extended_conversion,
//                            ortho and grid snap, arc rectification
//                            (result_snap_ortho), then
//   passes/junctions         junction processing (junction_placement,
//                            junction_through_links, junction_splits)
//   passes/cad_driver        one vector record per line, arc, circle, triangle
//
// The MAP driver (passes/map_driver.cpp) runs the object pipeline in MAP mode,
// hole filling, map_deseg (vector desegmentation; polylines: map_junctions
// prepares crossings, map_polylines chains them, width_snap cuts them at width
// classes; spatial desegmentation), junction processing, then its records. The
// object snap (passes/object_snap.cpp) runs the object pipeline, the CAD
// repair passes and junction processing on the caller's window. Beside the
// stages: run_bitmap (row-run bitmaps for frames and blob shapes) and
// stage_runs (the stages alone, for tool/vrtool.cpp and the benchmarks).
//
// Under them all, store/ (it includes nothing of stages/ or passes/, and
// stages/ nothing of passes/): records.h, context (per-conversion state and
// heap), store (chains, scan, junction references), database (handles),
// error_report (the log "osr.err" and the fatal path), consistency_checks,
// integer_geometry, circle_helpers, regression (the fits), quad_index and
// locational_read (the spatial reads), recog_params and map_params,
// grabbed_objects, record_print.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "platform/rasterkit/rasterkit.h"

namespace tw::vr {

class VrContext;      // the state of one conversion
struct VrDatabase;    // one converted raster
struct vrRecogParam;  // the recognition parameters of a conversion

// ---- configuration ----

// What the caller fixes for a conversion. Defaults suit the program; tests
// replace the folder, the clock and the sinks.
struct VrConfig {
    // Folder of the engine's log "osr.err" and the dumps "dump.va" and
    // "dump2.va"; empty means the working folder.
    std::string log_folder;
    // Local time of a report; default: the current local time.
    std::function<std::tm()> clock;
    // Receives the one line announcing that the log cannot be opened;
    // default: standard error.
    std::function<void(std::string_view)> error_stream;
    // Receives the messages of the consistency checks; default: standard output.
    std::function<void(std::string_view)> debug_sink;
};

// The program installs its configuration once at start-up (the per-user
// folder as the log folder); a context made without one copies it. Fields
// left empty take their defaults.
void vrInstallConfig(VrConfig config);
VrConfig vrInstalledConfig();

// ---- record receivers, status, progress ----

// Receives one vector record; the payload is valid only during the call.
using VrVectorCallback = int (*)(std::int32_t code, const void* payload);
using VrPercentCallback = void (*)(int percent);

// Status codes of the drivers.
inline constexpr int R2V_OK = 0;
inline constexpr int R2V_NOTHING = 20;
inline constexpr int R2V_FAILED = 24;
inline constexpr int R2V_NO_MEMORY = 27;

// Stores the progress callback of both drivers (null: no progress). Each run
// copies it when it starts.
void r2vSetProgressCallback(VrPercentCallback callback);

// Called after every pass of a conversion with the pass's name and the
// database, when set (the tools and tests force the consistency checks there).
using VrPassObserver = std::function<void(const char* pass, VrDatabase* database)>;

// ---- CAD conversion (REDIT_CONVERT) ----

// Vector records: code 1 line (x1, y1, x2, y2, width), 2 arc (centre x,
// centre y, radius, x1, y1, x2, y2, width), 3 circle (centre x, centre y,
// radius, width), 4 solid triangle (three corners); +16 dashed, +256 a line
// with aligned neighbours. Payload values are 32-bit, pixels x 1024.
//
// 0 done (also when nothing was emitted), 20 no black pixel, 24 engine
// failure, 27 out of memory. The image is only read.
int rastCadConvert(TPicture* image, double ortho_tolerance, int ortho_use_width, double grid_tolerance,
                   int grid_use_width, int composed_segments, int promote_alignments, VrVectorCallback function,
                   const gPgon* rectify_info, int triangles, int spacing_from_data, int dashed_lines,
                   int spatial_gap);

struct VrCadParams {
    double ortho_tolerance = 5.0;
    int ortho_use_width = 1;
    double grid_tolerance = 5.0;
    int grid_use_width = 1;
    int composed_segments = 1;
    int promote_alignments = 1;
    VrVectorCallback function = nullptr;
    const gPgon* rectify_info = nullptr;
    int triangles = 0;
    int spacing_from_data = 0;
    int dashed_lines = 0;
    int spatial_gap = 50;
};

// What tools and tests add to a run: a look at the fresh context (allocation
// failures, forced checks, sinks) and an observer after every pass.
struct VrCadRun {
    const VrConfig* config = nullptr;  // the installed one when null
    std::function<void(VrContext&)> prepare;
    VrPassObserver after_pass;
    // A record stream receiver with state, used in place of the params'
    // function when set.
    std::function<void(std::int32_t code, const std::int32_t* payload)> receive;
    // Called as each step of result snapping ends (inside the passes, so the
    // database is not handed over: it may lie between two steps); for timing.
    std::function<void(const char* step)> after_step;
};
int vrCadConvert(TPicture* image, const VrCadParams& params, const VrCadRun& run = {});

// ---- MAP conversion (REDIT_CONTOUR) ----

// Every line as a code-1 record, every curve and polyline as a code-5 point
// list. Code 1 payload: 32-bit x1, y1, x2, y2, width, pixels x 1024. Code 5
// payload: doubles, width (pixels x 1024), point count n, then n points as x,
// y in whole pixels.
//
// 0 done, 20 no black pixel, 24 engine failure (an invalid unit included),
// 27 out of memory. units: 'I', 'M' or 'P'; widths: eight line-width classes
// in the unit. The image is only read.
int rastMapConvert(TPicture* image, double line_width_max, const double* widths, double smoothing,
                   int compose_segments, int layer_fill, int text_string, double text_option, char units,
                   VrVectorCallback function);

struct VrMapParams {
    double line_width_max = 0;
    double widths[8] = {};
    double smoothing = 0;
    int compose_segments = 0;
    int layer_fill = 0;
    int text_string = 0;
    double text_option = 0;
    char units = 'P';
    VrVectorCallback function = nullptr;
};

// Receives one vector record: code 1 with int32 payload, code 5 with doubles.
using VrMapReceiver = std::function<void(std::int32_t code, const void* payload)>;

// What tools and tests add to a run (see VrCadRun).
struct VrMapRun {
    const VrConfig* config = nullptr;  // the installed one when null
    std::function<void(VrContext&)> prepare;
    VrPassObserver after_pass;
    VrMapReceiver receive;  // used in place of the params' function when set
    // Called with each progress value, also without an installed callback.
    std::function<void(int percent)> progress;
    // Sees the recognition parameters once they are filled.
    std::function<void(const vrRecogParam&)> parameters;
};
int vrMapConvert(TPicture* image, const VrMapParams& params, const VrMapRun& run = {});

// ---- raster object snap (REDIT_SNAP) ----

// Mode bits and result types.
inline constexpr std::uint32_t SNAP_END = 1;
inline constexpr std::uint32_t SNAP_JOINT = 2;
inline constexpr std::uint32_t SNAP_LINE = 4;
inline constexpr std::uint32_t SNAP_PIXEL = 8;

// The nearest stroke end, joint, point on a line, arc or circle, or pixel
// boundary near a cursor, found by vectorising the caller's small window and
// by a pixel search. point and snap are in the image's pixels. The tolerance
// is taken as its integer part. *type is 0 when nothing lies within the
// tolerance (snap is then left alone), else the bit of the search that won.
// Returns 0 only when the pixel search fails with the raster kit's error 1
// (cleared), else 1. With bit 8 the image may be left inverted: pass a
// scratch copy.
int rastObjectSnap(TPicture* image, const gPoint* point, double tolerance, std::uint32_t mode, gPoint* snap,
                   std::uint32_t* type);

// ---- consistency checks (the tool, the fuzz target) ----

// The checks of a database in its phase, forced for this call only; their
// messages go to the configuration's debug sink. 1 when consistent.
int vrCheckNow(VrDatabase* database);
// Forces the checks at every check point of the current conversion (call it
// from a run's prepare).
void vrForceChecks(bool on);

// ---- the stages alone (the tool, the benchmarks) ----

// The object pipeline alone over an image, in a context of its own with the
// given configuration: CAD (kind 1) or MAP (kind 2) with the mode's default
// parameters and no small-object database. out gets the main database, one
// record per line (store/record_print.h). Returns 0, or the engine's error
// code when a fatal report ended the run.
int vrFormatObjectPipeline(const TPicture* image, int kind, const VrConfig& config, std::string& out);

enum class VrStage { Grab, RasterStages, Vectorizer };

// The object pipeline's stages over an image in a context of its own, timed
// apart: the grab, then for each grabbed object (after the object search when
// object_search) the raster stages from the frame through the analyser and,
// when last is Vectorizer, the CAD vectorizer. Parameters: CAD, noise up to 4
// pixels, no small objects, line widths up to 64 pixels.
struct VrStageRun {
    const VrConfig* config = nullptr;  // the installed one when null
    VrStage last = VrStage::Vectorizer;
    bool object_search = false;
};
struct VrStageTimes {
    long objects = 0;  // grabbed (noise left out with object_search)
    long chains = 0;   // traced, over all objects
    double grab = 0, raster_stages = 0, vectorizer = 0;  // seconds
};
VrStageTimes vrRunStages(const TPicture* image, const VrStageRun& run = {});

// ---- circle through three points ----

struct DPoint {
    double x = 0;
    double y = 0;
};

struct DCircle {
    double cx = 0;
    double cy = 0;
    double r = 0;
};

// 1 with the circle through the points; 0 when they are collinear (twice
// their triangle's area below 1e-8; out unchanged). The raster warp's
// circumcircle test uses it.
// geometry/'s CircleThrough3Points solves the bisectors instead and rounds
// differently, so the two are kept apart.
int Circle_through_3_points(const DPoint& p1, const DPoint& p2, const DPoint& p3, DCircle& out);

}  // namespace tw::vr
