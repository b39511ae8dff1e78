/*
 * Pins down two sets of recognition settings: the parameter record with its defaults per kind, and
 * the map parameters held by the current context. The map tests store raw values by id, pick a
 * unit with set_mapparam_mode and read pixels back at a given dpi. A read converts the stored
 * value and later reads repeat that result until reset_mapparam. Fatal paths are seen as
 * VrFatalError, in two tests together with the text left in the log.
 */
#include <gmock/gmock.h>

#include "vectorizer/store/error_report.h"
#include "vectorizer/store/recog_params.h"
#include "vectorizer/store/store_fixture.h"

namespace tw::vr::testing {
namespace {

class ParamTest : public VrTest {};

TEST_F(ParamTest, DefaultsByKind) {
    vrRecogParam* cad = vrCreateVrRecogParam(1);
    vrRecogParam* map = vrCreateVrRecogParam(2);
    EXPECT_EQ(cad->kind, 1);
    EXPECT_EQ(cad->deseg_vec, 1);
    EXPECT_EQ(cad->deseg_arc, 1);
    EXPECT_EQ(cad->solid_triangles, 1);
    EXPECT_EQ(cad->noise_max, 4);
    EXPECT_EQ(cad->max_line_width, 32);
    EXPECT_EQ(cad->map_smoothing, 0);
    // The widths are multiples of 5 capped at max_line_width: 35 and 40 both become 32, and -1
    // ends the list.
    EXPECT_THAT(cad->line_widths, ::testing::ElementsAre(5, 10, 15, 20, 25, 30, 32, 32, -1));
    EXPECT_EQ(map->kind, 2);
    EXPECT_EQ(map->deseg_vec, 0);
    EXPECT_EQ(map->deseg_arc, 0);
    EXPECT_EQ(map->solid_triangles, 0);
    EXPECT_EQ(map->noise_max, 2);
    EXPECT_EQ(map->max_line_width, 20);
    EXPECT_EQ(map->map_smoothing, 2);
    EXPECT_THAT(map->line_widths, ::testing::ElementsAre(3, 6, 9, 12, 15, 18, 20, 20, -1));
    for (vrRecogParam* p : {cad, map}) {
        EXPECT_EQ(p->resolution, 400);
        EXPECT_EQ(p->small_max, 32);
        EXPECT_EQ(p->small_handling, 2);
        EXPECT_EQ(p->reserved, 1);
    }
    EXPECT_EQ(vrCreateVrRecogParam(7)->kind, 2);
    // Counted after the kind 7 record was made, so the difference below is just the block given
    // back for cad.
    const std::size_t live = ctx_.heap.live_blocks();
    vrFreeVrRecogParam(cad);
    EXPECT_EQ(ctx_.heap.live_blocks(), live - 1);
}

TEST_F(ParamTest, OutOfMemoryIsFatal) {
    ctx_.heap.fail_allocation(1);
    EXPECT_THROW(vrCreateVrRecogParam(1), VrFatalError);
    EXPECT_NE(LogText().find("in SOURCE\\vrparam, line 48 (fatal error level)\n     vrCreateVrRecogParam() - out of memory\n"),
              std::string::npos);
}

// Half a millimetre at 400 dpi is 0.5 / 25.4 * 400 = 7.87, so 8. The negative cases tell the
// rounding rule apart: -0.01 inch at 150 dpi is -1.5 and must give -2, where rounding halves
// upward would give -1.
TEST_F(ParamTest, UnitConversionRoundsHalvesAwayFromZero) {
    const struct {
        char unit;
        double value;
        double dpi;
        int pixels;
    } cases[] = {{'M', 0.5, 400, 8}, {'I', -0.01, 150, -2}, {'P', 2.5, 400, 3},
                 {'P', -2.5, 400, -3}, {'I', 0.1, 400, 40}, {'M', 25.4, 200, 200}};
    for (const auto& c : cases) {
        // Without the reset, id 7 would keep the pixels converted for the previous case.
        reset_mapparam();
        set_mapparam_mode(c.unit);
        set_mapparam_val(7, c.value);
        EXPECT_EQ(get_mapparam(7, c.dpi), c.pixels) << c.unit << " " << c.value;
    }
}

TEST_F(ParamTest, InvalidUnitIsFatal) {
    set_mapparam_mode('X');
    try {
        get_mapparam(7, 400);
        FAIL() << "no throw";
    } catch (const VrFatalError& e) {
        EXPECT_EQ(e.message(), "get_param - invalid Units");
        EXPECT_EQ(e.code(), 7);
    }
    EXPECT_NE(LogText().find("in SOURCE\\mapparam, line 97 (severe warning level)"), std::string::npos);
}

// Truncation is toward zero, so -1.7 gives -1 and not -2. Inch mode is set on purpose: a converted
// 3.9 would read as 1560 at 400 dpi.
TEST_F(ParamTest, IdsTwoAndSixAreStoredTruncatedAndNeverConverted) {
    set_mapparam_mode('I');
    set_mapparam_val(2, 3.9);
    set_mapparam_val(6, -1.7);
    set_mapparam_bol(3, 5);
    EXPECT_EQ(get_mapparam(2, 400), 3);
    EXPECT_EQ(get_mapparam(6, 400), -1);
    EXPECT_EQ(get_mapparam_bol(3, 400), 5);
}

TEST_F(ParamTest, WidthsConvertWithATerminator) {
    set_mapparam_mode('P');
    const double widths[8] = {1, 2.5, 3, 4, 5, 6, 7, 8.4};
    set_mapparam_widths(widths);
    const std::int32_t* w = get_mapparam_widths(0, 400);
    EXPECT_THAT(std::vector<std::int32_t>(w, w + 9), ::testing::ElementsAre(1, 3, 3, 4, 5, 6, 7, 8, -1));
    EXPECT_THROW(get_mapparam_widths(1, 400), VrFatalError);
}

TEST_F(ParamTest, ConversionHoldsUntilReset) {
    set_mapparam_mode('I');
    set_mapparam_val(7, 0.05);
    EXPECT_EQ(get_mapparam(7, 400), 20);
    set_mapparam_val(7, 0.1);
    EXPECT_EQ(get_mapparam(7, 200), 20);  // still the converted value of the first read
    reset_mapparam();
    // The reset drops the converted pixels but keeps the stored 0.1, which now converts at 200 dpi
    // to 20. The read at 400 dpi repeats that 20 until the next reset.
    EXPECT_EQ(get_mapparam(7, 200), 20);
    EXPECT_EQ(get_mapparam(7, 400), 20);
    reset_mapparam();
    EXPECT_EQ(get_mapparam(7, 400), 40);
}

TEST_F(ParamTest, IllegalIdsAreFatal) {
    const struct {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[] { set_mapparam_val(8, 1); }, "set_mapparam_val() - illegal param id"},
        {[] { set_mapparam_val(-1, 1); }, "set_mapparam_val() - illegal param id"},
        {[] { set_mapparam_bol(1, 1); }, "set_mapparam_bol() - illegal param id"},
        {[] { get_mapparam(8, 400); }, "get_mapparam() - illegal param id"},
        {[] { get_mapparam_bol(6, 400); }, "get_mapparam - invalid param id"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // ADD_FAILURE does not return, so the remaining cases still run.
            ADD_FAILURE() << c.message;
        } catch (const VrFatalError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST_F(ParamTest, EachContextHasItsOwnBlock) {
    set_mapparam_mode('P');
    set_mapparam_val(7, 12);
    VrContext other(MakeConfig());
    {
        // The inner scope makes the other context current; when it closes, the fixture's context
        // is current again and still holds 12.
        VrContextScope use(other);
        set_mapparam_mode('P');
        EXPECT_EQ(get_mapparam(7, 400), 0);
    }
    EXPECT_EQ(get_mapparam(7, 400), 12);
}

}  // namespace
}  // namespace tw::vr::testing
