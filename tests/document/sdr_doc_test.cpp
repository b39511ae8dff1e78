// The document object: construction, the three creation modes, the layer
// table, selection bounds, coordinates and the active-document source.
#include <cmath>
#include <cstring>

#include "document/doc_services.h"
#include "document/doc_fixture.h"
#include "document/vectorize.h"
#include "entities/elem_list.h"
#include "settings/units.h"

namespace tw::document::testing {
namespace {

using message::MB_ICONERROR;
using message::MB_ICONWARNING;

// The constructor reads the paper settings once, so each case writes them before its own CSdrDoc
// is made. The user sizes 500 and 300 come out as 500 by 300 in landscape and as 300 by 500 in
// portrait, so the orientation decides which of the two becomes the width.
TEST_F(DocTest, ConstructionTakesTheNewDocumentDefaultsAndPlacesTheSheet) {
    struct Case {
        int paper, landscape, userFirst, userSecond;
        int width, height;
    } const cases[] = {
        {1, 0, 0, 0, 210, 297},                     // A4 portrait
        {1, 1, 0, 0, 297, 210},                     // A4 landscape
        {settings::kUserPaper, 1, 500, 300, 500, 300},
        {settings::kUserPaper, 0, 500, 300, 300, 500},
        {11, 1, 0, 0, 1456, 1028},                  // B0
    };
    for (const Case& c : cases) {
        settings::PaperSettings& p = settings::CurrentSettings().paper;
        p.index = c.paper;
        p.orientation = c.landscape;
        p.width = c.userFirst;
        p.height = c.userSecond;
        CSdrDoc doc;
        EXPECT_EQ(doc.m_sizePaper.cx, c.width) << c.paper << " " << c.landscape;
        EXPECT_EQ(doc.m_sizePaper.cy, c.height) << c.paper << " " << c.landscape;
    }
    CSdrDoc doc;
    // Construction alone makes no layer; the layers checked in the other tests come from
    // OnNewDocument and AddLayer.
    EXPECT_EQ(doc.GetLayerCount(), 0);
    EXPECT_EQ(doc.m_dDpiX, 50.0);
    // 50 dots to the inch of 25.4 mm is about 1.97 dots a millimetre.
    EXPECT_DOUBLE_EQ(doc.m_dDotsPerMmY, 50.0 / 25.4);
    EXPECT_DOUBLE_EQ(doc.m_dScreenFactor, 1.0);  // 400 mm x 4 / 1600 pixels
    EXPECT_EQ(doc.m_nScaleNum, 1);
    EXPECT_EQ(doc.m_nGridX, 100);
    EXPECT_EQ(doc.m_nMainContourLayer, -1);
    EXPECT_EQ(doc.m_surveyXform.mirror, 0);
    EXPECT_EQ(doc.m_dEraserX, 16.0);
    EXPECT_EQ(doc.m_nEraserWidth, 8);
    EXPECT_EQ(doc.IsModified(), 0);
}

TEST_F(DocTest, TheFirstNewDocumentOfTheProgramOnlyNotesTheCall) {
    // The flag belongs to the program and not to a document, so it is put back here to make the
    // next OnNewDocument count as the first. That call returns 0 and opens no dialog; the call on
    // the second object then takes the ordinary path and opens one.
    document_testing::SetFirstNewDocumentDone(false);
    CSdrDoc first;
    EXPECT_EQ(first.OnNewDocument(), 0);
    EXPECT_EQ(host_.dialogs, 0);
    CSdrDoc second;
    EXPECT_EQ(second.OnNewDocument(), 1);
    EXPECT_EQ(host_.dialogs, 1);
}

TEST_F(DocTest, NewDocumentTakesTheDialogsSheetAndMakesOneLayer) {
    // A margin is set in the defaults before the dialog opens, so that the values the host was
    // shown can be told from the ones it answers with (2.0 against 10.0).
    settings::CurrentSettings().paper.margins[0] = 2.0;
    host_.newLayerColour = 6;
    host_.answer = std::make_unique<NewDocumentValues>();
    *host_.answer = {200.0, 1, 1, 0, 0, {10.0, 10.0, 10.0, 10.0}};  // A4 landscape, 200 dpi
    CSdrDoc doc;
    RecordingView view;
    doc.AddView(&view);
    doc.SetStandardCursor(0);
    ASSERT_EQ(doc.OnNewDocument(), 1);
    EXPECT_EQ(host_.shown.margins[0], 2.0);  // the dialog opened with the defaults
    EXPECT_EQ(host_.shown.paperIndex, settings::kUserPaper);

    ASSERT_EQ(doc.GetLayerCount(), 1);
    double w = 0, h = 0;
    doc.GetLayer(0)->GetPixelSize(&w, &h);
    // The raster covers the sheet less the margins on both sides, cut down to whole pixels: 277 mm
    // at 200 dpi is 2181.1, so 2181 wide, and 190 mm is 1496.06, so 1496 high.
    EXPECT_EQ(w, std::floor((297 - 20) * 200 / 25.4));
    EXPECT_EQ(h, std::floor((210 - 20) * 200 / 25.4));
    EXPECT_STREQ(doc.GetLayer(0)->m_szName, "LAYER1");
    EXPECT_EQ(doc.GetLayer(0)->m_nColor, 6);
    EXPECT_EQ(doc.GetCurLayer(), 0);
    EXPECT_EQ(doc.m_hToolCursor, (ToolCursor{ToolCursor::kStandard, kArrowCursor}));
    // The survey system starts at the sheet's lower left corner, y upwards.
    EXPECT_EQ(doc.m_surveyXform.y, 210.0);
    // The mirror makes survey y run upwards while sheet y runs downwards, which is why the origin
    // lies at y = 210, the height of the landscape sheet.
    EXPECT_EQ(doc.m_surveyXform.mirror, 1);
    EXPECT_EQ(view.placed, 1);
    EXPECT_EQ(view.commands, std::vector<int>{kCmdFitSheet});
    EXPECT_EQ(host_.lastTools->command, 33451);  // object selection
    // The defaults keep the dialog's answer for the next document.
    EXPECT_EQ(settings::CurrentSettings().paper.index, 1);
    EXPECT_EQ(settings::CurrentSettings().dpi, 200.0);
    // The view is declared after the document and so is destroyed before it; it is taken out of
    // the document while both still exist.
    doc.RemoveView(&view);
}

TEST_F(DocTest, NewDocumentFailsOnCancelAndOnARasterThatCannotBeMade) {
    host_.accept = false;
    CSdrDoc cancelled;
    EXPECT_EQ(cancelled.OnNewDocument(), 0);
    // The dialog is accepted again, so the second failure can come from the raster alone. It is
    // reported by the return value and leaves the document without a layer.
    host_.accept = true;
    g_engine.failCreate = true;
    CSdrDoc failed;
    EXPECT_EQ(failed.OnNewDocument(), 0);
    EXPECT_EQ(failed.GetLayerCount(), 0);
}

TEST_F(DocTest, ConversionCopiesTheActiveDocumentsLayout) {
    CSdrDoc& from = Open();
    ASSERT_EQ(from.AddLayer("B", 8, 0), 1);
    from.m_nScaleNum = 1;
    from.m_nScaleDen = 50;
    from.m_surveyXform = {1, 2, 3, 0};
    // Open mode 1 makes OnNewDocument copy the active document instead of asking for a sheet. The
    // scale and the survey system of the source are changed first, so that the checks below can
    // tell a copied value from a default one.
    g_nOpenMode = 1;
    CSdrDoc copy;
    RecordingView view;
    copy.AddView(&view);
    // The result is kept and the mode put back before it is asserted: a failed ASSERT leaves the
    // test at once, and the global mode would stay set for whatever runs next.
    const int made = copy.OnNewDocument();
    g_nOpenMode = 0;
    ASSERT_EQ(made, 1);
    EXPECT_EQ(host_.dialogs, 1);  // only the first document asked
    EXPECT_EQ(copy.GetLayerCount(), 2);
    EXPECT_STREQ(copy.GetLayer(1)->m_szName, "B");
    EXPECT_EQ(copy.GetLayer(1)->m_nColor, 8);
    EXPECT_EQ(copy.m_sizePaper.cx, 20);  // the active layer's size in whole mm
    EXPECT_EQ(copy.m_sizePaper.cy, 10);
    EXPECT_EQ(copy.m_nScaleDen, 50);
    EXPECT_EQ(copy.m_surveyXform.x, 0.0);  // the survey system is not copied
    EXPECT_EQ(view.commands, std::vector<int>{kCmdFitSheet});
    copy.RemoveView(&view);

    SetActiveSdrDoc(nullptr);  // two open documents and none made active
    g_nOpenMode = 1;
    CSdrDoc orphan;
    // With no active document there is no layout to copy, so the conversion fails.
    EXPECT_EQ(orphan.OnNewDocument(), 0);
    g_nOpenMode = 0;
}

TEST_F(DocTest, BackupRestoreMakesOneLayerWhateverTheRasterGave) {
    g_bBackupRunning = 1;
    // The same raster failure makes an ordinary new document return 0. While a backup is being
    // restored it does not count: the call succeeds, the one layer exists and no dialog is shown.
    g_engine.failCreate = true;
    CSdrDoc doc;
    EXPECT_EQ(doc.OnNewDocument(), 1);
    g_bBackupRunning = 0;
    EXPECT_EQ(doc.GetLayerCount(), 1);
    EXPECT_EQ(host_.dialogs, 0);
}

TEST_F(DocTest, AddLayerNamesByCountAndStopsAtSixtyFour) {
    CSdrDoc& doc = Open();
    ASSERT_EQ(doc.AddLayer("A", 2, 1), 1);
    ASSERT_EQ(doc.AddLayer("", 4, 0), 1);
    // An empty name is replaced by LAYER and the number of layers including the new one. Two
    // layers exist here, so the third becomes LAYER3 although no layer is called LAYER2; a null
    // name is treated in the same way, as LAYER64 shows below.
    EXPECT_STREQ(doc.GetLayer(2)->m_szName, "LAYER3");
    EXPECT_EQ(doc.GetLayer(2)->m_nColor, 4);
    EXPECT_EQ(doc.GetCurLayer(), 0);  // the new layer does not become active
    EXPECT_EQ(doc.IsModified(), 1);
    double w0, h0, w2, h2;
    doc.GetLayer(0)->GetPixelSize(&w0, &h0);
    doc.GetLayer(2)->GetPixelSize(&w2, &h2);
    // A new layer gets the pixel size of the layer already there.
    EXPECT_EQ(w2, w0);
    EXPECT_EQ(h2, h0);

    while (doc.GetLayerCount() < 63) ASSERT_EQ(doc.AddLayer(nullptr, 0, 0), 1);
    // The limit is inclusive: going from 63 to 64 layers still succeeds, and the next call is the
    // first to be refused.
    ASSERT_EQ(doc.AddLayer(nullptr, 0, 0), 1);
    EXPECT_STREQ(doc.GetLayer(63)->m_szName, "LAYER64");
    // Earlier messages are dropped so that the refusal can be checked to give exactly one.
    messages_.Clear();
    EXPECT_EQ(doc.AddLayer("X", 0, 0), 0);
    EXPECT_EQ(doc.GetLayerCount(), 64);
    ASSERT_EQ(messages_.Messages().size(), 1u);
    EXPECT_EQ(messages_.Messages()[0].id, 50032u);
    EXPECT_EQ(messages_.Messages()[0].text, "レイヤの最大数は64です、これ以上レイヤを追加できません。");
    EXPECT_EQ(messages_.Messages()[0].type & message::MB_ICONMASK, MB_ICONERROR);
}

TEST_F(DocTest, AddLayerThatCannotMakeItsRasterChangesNothing) {
    CSdrDoc& doc = Open();
    const int live = g_nRasterLayerCount;
    g_engine.failCreate = true;
    EXPECT_EQ(doc.AddLayer("A", 2, 1), 0);
    EXPECT_EQ(doc.GetLayerCount(), 1);
    // The modified flag is left alone when the layer is not made, whereas a successful AddLayer
    // sets it to 1.
    EXPECT_EQ(doc.IsModified(), 0);
    EXPECT_EQ(g_nRasterLayerCount, live);  // the record that was tried is released
}

TEST_F(DocTest, LayerNamesAreCutToFortyBytesOnACharacterBoundary) {
    CSdrDoc& doc = Open();
    // 39 single bytes, then a double-byte character that would need bytes 40 and 41.
    const std::string name = std::string(39, 'a') + "\x82\xa0";
    ASSERT_EQ(doc.AddLayer(name.c_str(), 0, 0), 1);
    // The name is 41 bytes long. A plain cut at 40 would keep the lead byte \x82 without its
    // second byte, so the whole character goes and 39 bytes remain.
    EXPECT_EQ(std::string(doc.GetLayer(1)->m_szName), std::string(39, 'a'));
}

TEST_F(DocTest, DeleteLayerMovesHigherEntitiesDownAndPicksTheActiveLayer) {
    CSdrDoc& doc = Open();
    ASSERT_EQ(doc.AddLayer("B", 2, 0), 1);
    ASSERT_EQ(doc.AddLayer("C", 4, 0), 1);
    // One line goes on each of the three layers, each in its layer's colour, so that after the
    // deletion the list shows which line went and which was renumbered.
    Add(MakeLine(0, 0, 1, 1, 0, 0));
    Add(MakeLine(1, 1, 2, 2, 1, 2));
    Add(MakeLine(2, 2, 3, 3, 2, 4));
    // The guideline carries layer 2, the index that the deletion of layer 1 moves down. It shows
    // that guidelines are left out of the renumbering, even when their number then lies past the
    // end of the table.
    auto guide = MakeGuide(0, 0, 5, 5);
    guide->m_layer = 2;
    guide->m_color = 9;
    Add(std::move(guide));
    doc.SetActiveLayer(2, 0);
    ASSERT_EQ(doc.GetCurLayer(), 2);

    doc.DeleteLayer(1, 1);
    ASSERT_EQ(doc.GetLayerCount(), 2);
    EXPECT_STREQ(doc.GetLayer(1)->m_szName, "C");
    // Four entities less the line on the deleted layer: the entities of a layer go with it.
    ASSERT_EQ(List().GetCount(), 3);
    EXPECT_EQ(List().GetAt(1)->m_layer, 1);  // the entity of layer 2
    EXPECT_EQ(List().GetAt(1)->m_color, 4);  // the colour of the record now at index 1
    EXPECT_EQ(List().GetAt(2)->m_layer, 2);  // the guideline is left alone
    EXPECT_EQ(List().GetAt(2)->m_color, 9);
    // The active index moves from 2 to 1, so layer C stays the active one.
    EXPECT_EQ(doc.GetCurLayer(), 1);
    EXPECT_EQ(doc.IsModified(), 1);

    // The active last layer: the new last one becomes active.
    doc.DeleteLayer(1, 0);
    EXPECT_EQ(doc.GetCurLayer(), 0);
    // The only layer and indices out of range: nothing happens.
    doc.DeleteLayer(0, 0);
    doc.DeleteLayer(5, 0);
    EXPECT_EQ(doc.GetLayerCount(), 1);
}

TEST_F(DocTest, SetActiveLayerRefusalsAndThePickOfTheOldLayer) {
    CSdrDoc& doc = Open();
    ASSERT_EQ(doc.AddLayer("B", 0, 0), 1);
    RecordingView view;
    doc.AddView(&view);
    // The first message says that the active layer cannot be changed to one without raster data
    // while the grid correction command runs; the second that it cannot be changed at all while
    // the multi-point correction command runs. Layer 1 is still empty, so one target serves both
    // cases.
    struct Case {
        int command;
        const char* text;
    } const refusals[] = {
        {33765, "方眼補正コマンド実行中はラスターデータの無いレイヤへアクティブレイヤを変更できません。"},
        {33763, "多点補正コマンド実行中はアクティブレイヤを変更できません。"},
    };
    for (const Case& c : refusals) {
        tools_->command = c.command;
        messages_.Clear();
        // A refused change still refills the layer picker once, although the active layer stays as
        // it was and the views get no update. The count is read before each call because it runs
        // on from case to case.
        const int refills = host_.pickerRefills;
        doc.SetActiveLayer(1, 1);  // layer 1 holds no raster data yet
        EXPECT_EQ(doc.GetCurLayer(), 0) << c.command;
        ASSERT_EQ(messages_.Messages().size(), 1u);
        EXPECT_EQ(messages_.Messages()[0].text, c.text);
        EXPECT_EQ(messages_.Messages()[0].type & message::MB_ICONMASK, MB_ICONWARNING);
        EXPECT_EQ(host_.pickerRefills, refills + 1);
        EXPECT_TRUE(view.updates.empty());
    }
    // This command does not block a change of layer, so the next call is turned down for its index
    // alone: the document has two layers and 7 is out of range.
    tools_->command = 33453;
    doc.SetActiveLayer(7, 1);
    EXPECT_EQ(doc.GetCurLayer(), 0);

    // A raster pick on the layer left behind is removed and the views redrawn.
    doc.m_bVectorMode = 0;
    CRasterLayer* first = doc.GetLayer(0);
    // The rectangle gives the pick something to catch. After PickWindow the selection flag is
    // brought up to date by a call of its own, before HasSelection is asked.
    ASSERT_EQ(FillRectangleTPicture(first->m_hCurrent, 2, 2, 10, 10, 1), 1);
    ASSERT_EQ(first->PickWindow({0, 0}, {12, 12}, 0), 1);
    first->UpdateSelectionFlag();
    ASSERT_EQ(first->HasSelection(), 1);
    doc.SetActiveLayer(1, 0);
    EXPECT_EQ(doc.GetCurLayer(), 1);
    EXPECT_EQ(first->HasSelection(), 0);
    // The refused attempts above sent no update, so this single one belongs to the change that
    // went through.
    EXPECT_EQ(view.updates.size(), 1u);
    doc.RemoveView(&view);
}

TEST_F(DocTest, SelectionBoundsGrowToTheScreenFactorAboutTheirCentre) {
    CSdrDoc& doc = Open();
    // Each side of the bounds is at least twice the screen factor, and a shorter side is widened
    // equally both ways. With a factor of 1 the flat line keeps x from 5 to 9 and gets y from 3 to
    // 5, while the short line becomes 2 by 2 about (3.1, 6.05).
    const double f = doc.m_dScreenFactor;
    Add(MakeLine(5, 4, 9, 4));      // long and flat
    Add(MakeLine(3, 6, 3.2, 6.1));  // short both ways
    CDRect r;
    // With nothing selected the call returns 0, so the rectangle must not be read before the
    // result has been checked.
    EXPECT_EQ(doc.GetSelectionBounds(r, 0), 0);
    Select(0);
    ASSERT_EQ(doc.GetSelectionBounds(r, 0), 1);
    EXPECT_EQ(r.x1, 5.0);
    EXPECT_EQ(r.x2, 9.0);
    EXPECT_DOUBLE_EQ(r.y2 - r.y1, 2 * f);
    EXPECT_DOUBLE_EQ((r.y1 + r.y2) / 2, 4.0);
    CDPoint centre;
    // Widening about the middle leaves the centre where the entity's own box has it.
    ASSERT_EQ(doc.GetSelectionCenter(centre), 1);
    EXPECT_NEAR(centre.x, 7.0, 1e-12);
    EXPECT_NEAR(centre.y, 4.0, 1e-12);

    DeselectAll();
    Select(1);
    ASSERT_EQ(doc.GetSelectionBounds(r, 0), 1);
    EXPECT_DOUBLE_EQ(r.x2 - r.x1, 2 * f);
    EXPECT_DOUBLE_EQ(r.y2 - r.y1, 2 * f);
    EXPECT_DOUBLE_EQ((r.x1 + r.x2) / 2, 3.1);
    EXPECT_DOUBLE_EQ((r.y1 + r.y2) / 2, 6.05);
    EXPECT_EQ(doc.HasSelection(0, 1), 1);

    // Raster mode: the pick image's bounds in mm.
    doc.m_bVectorMode = 0;
    CRasterLayer* layer = doc.GetLayer(0);
    ASSERT_EQ(FillRectangleTPicture(layer->m_hCurrent, 4, 2, 12, 6, 1), 1);
    ASSERT_EQ(layer->PickWindow({0, 0}, {20, 10}, 0), 1);
    double x1, y1, x2, y2;
    ASSERT_EQ(layer->GetPickImageBounds(&x1, &y1, &x2, &y2), 1);
    ASSERT_EQ(doc.GetSelectionBounds(r, 0), 1);
    // The pick image is measured in pixels, and each axis is divided by its own dots per
    // millimetre.
    EXPECT_DOUBLE_EQ(r.x1, x1 / doc.m_dDotsPerMmX);
    EXPECT_DOUBLE_EQ(r.y2, y2 / doc.m_dDotsPerMmY);
    EXPECT_EQ(doc.GetSelectionBounds(r, 5), 0);
}

TEST_F(DocTest, ClearSelectionInBothModes) {
    CSdrDoc& doc = Open();
    RecordingView view;
    doc.AddView(&view);
    Add(MakeLine(1, 1, 2, 2));
    Add(MakeGuide(0, 0, 3, 3));
    // Clearing when nothing is selected returns 0 and does not redraw the views.
    EXPECT_EQ(doc.ClearSelection(1), 0);
    EXPECT_TRUE(view.updates.empty());
    SelectAll();
    EXPECT_EQ(doc.HasSelection(0, 0), 1);
    EXPECT_EQ(doc.ClearSelection(1), 1);
    // Both records of the selection have to agree: the total is zero and each entity has lost its
    // flag, the guideline as well as the line.
    EXPECT_EQ(Sel().m_total, 0);
    EXPECT_EQ(List().GetAt(0)->IsSelected(), 0);
    EXPECT_EQ(List().GetAt(1)->IsSelected(), 0);
    EXPECT_EQ(view.updates.size(), 1u);

    doc.m_bVectorMode = 0;
    ASSERT_EQ(doc.GetLayer(0)->PickWindow({2, 2}, {10, 10}, 0), 1);
    EXPECT_EQ(doc.ClearSelection(0), 1);
    doc.GetLayer(0)->UpdateSelectionFlag();
    EXPECT_EQ(doc.HasSelection(0, 0), 0);
    doc.RemoveView(&view);
}

TEST_F(DocTest, SurveyCoordinatesOfANewDocument) {
    CSdrDoc& doc = Open();
    // The sheet height is the survey system's zero line, so sheet points are written as h less
    // their height above the lower edge. At scale 1 a sheet millimetre is 0.001 of a survey unit:
    // 250 across and 3000 up give 0.25 and 3.0.
    const double h = doc.m_sizePaper.cy;
    struct Case {
        CDPoint sheet;
        CDPoint survey;
    } const cases[] = {
        {{0, h}, {0, 0}},
        {{1, h}, {0.001, 0}},
        {{0, h - 1}, {0, 0.001}},
        {{250, h - 3000}, {0.25, 3.0}},
    };
    for (const Case& c : cases) {
        CDPoint s;
        doc.DocToSurvey(c.sheet, s);
        EXPECT_NEAR(s.x, c.survey.x, 1e-12);
        EXPECT_NEAR(s.y, c.survey.y, 1e-12);
        CDPoint back;
        doc.SurveyToDoc(s, back);
        EXPECT_NEAR(back.x, c.sheet.x, 1e-9);
        EXPECT_NEAR(back.y, c.sheet.y, 1e-9);
    }
    // Origin values, the scale and the integer forms.
    doc.m_ptSurveyOrigin = {100, 200};
    // At 1 to 1000 a sheet millimetre is one whole survey unit, so 3 across and 4 up, added to the
    // origin of 100 and 200, give 103 and 204.
    doc.m_nScaleDen = 1000;
    CDPoint s;
    doc.DocToSurvey({3, h - 4}, s);
    EXPECT_NEAR(s.x, 103.0, 1e-9);
    EXPECT_NEAR(s.y, 204.0, 1e-9);
    int x = 0, y = 0;
    // The integer form drops the fraction and does not round: 103.9 becomes 103 and 204.9 becomes
    // 204.
    doc.DocToSurveyPoint({3.9, h - 4.9}, x, y);
    EXPECT_EQ(x, 103);
    EXPECT_EQ(y, 204);
    // Local coordinates are already in survey units, so the origin is added without scaling: 105.5
    // and 206.5, cut to 105 and 206.
    doc.LocalToSurveyPoint({5.5, 6.5}, x, y);
    EXPECT_EQ(x, 105);
    EXPECT_EQ(y, 206);
    // A rotated system: a quarter turn maps survey x onto sheet y.
    doc.m_ptSurveyOrigin = {0, 0};
    doc.m_nScaleDen = 1;
    // The mirror is off here, so a positive quarter turn leads down the sheet. 0.001 is 1 mm at
    // scale 1, which moves y from 20 to 21 and leaves x at 10.
    doc.m_surveyXform = {10, 20, kPi / 2, 0};
    CDPoint sheet;
    doc.SurveyToDoc({0.001, 0}, sheet);
    EXPECT_NEAR(sheet.x, 10, 1e-9);
    EXPECT_NEAR(sheet.y, 21, 1e-9);
    doc.DocToSurvey(sheet, s);
    EXPECT_NEAR(s.x, 0.001, 1e-9);
    EXPECT_NEAR(s.y, 0, 1e-9);
}

TEST_F(DocTest, InputLimitsAndSizes) {
    CSdrDoc& doc = Open();
    // The limits are one pixel and 1000000 pixels in the unit asked for. At 254 dpi a pixel is 0.1
    // mm, so the maximum is 100000 mm, doubled to 200000 by the scale of 1 to 2; the minimum stays
    // 0.1 whatever the scale. Limits in pixels depend on neither the resolution nor the scale.
    struct Case {
        double dpi;
        int den;
        int unit;
        double minimum, maximum;
    } const cases[] = {
        {254, 2, settings::kUnitPixel, 1, 1000000},
        {50, 7, settings::kUnitPixel, 1, 1000000},
        {254, 2, settings::kUnitMM, 0.1, 200000},
        {254, 1, settings::kUnitCM, 0.01, 10000},
        {254, 1, settings::kUnitInch, 1 / 254.0, 1000000 / 254.0},
    };
    for (const Case& c : cases) {
        // The resolution field is written directly and the limits follow it, without the stored
        // dots per millimetre being brought up to date.
        doc.m_dDpiX = c.dpi;
        doc.m_nScaleDen = c.den;
        double lo = 0, hi = 0;
        doc.GetInputLimits(c.unit, lo, hi);
        EXPECT_NEAR(lo, c.minimum, 1e-6) << c.unit;
        EXPECT_NEAR(hi, c.maximum, 0.01) << c.unit;  // 25.399999 mm to the inch
    }
    // The resolution and the scale go back to the document's own values, which the sizes and
    // conversions below rely on.
    doc.m_dDpiX = 50;
    doc.m_nScaleDen = 1;
    IntSize size;
    doc.GetDrawingSize(size);
    EXPECT_EQ(size.cx, 20);
    EXPECT_EQ(size.cy, 10);
    CDPoint extent;
    doc.GetRasterExtent(extent);
    // 39 dots at 50 to the inch are 19.81 mm. The extent keeps the fraction, whereas the drawing
    // size above is in whole millimetres, 20 by 10.
    EXPECT_NEAR(extent.x, 39 / (50 / 25.4), 1e-9);
    // One inch and two inches, so the results are 50 and 100 dots.
    const CDPoint dots = doc.MmToDots({25.4, 50.8});
    EXPECT_DOUBLE_EQ(dots.x, 50.0);
    EXPECT_DOUBLE_EQ(dots.y, 100.0);
    EXPECT_DOUBLE_EQ(doc.DotsToMm(dots).x, 25.4);
    EXPECT_DOUBLE_EQ(doc.ApplyUnitFactor(25.4), 50.0);
    doc.SetScale(0, 5);  // refused: it would divide by zero
    EXPECT_EQ(doc.m_nScaleNum, 1);
}

TEST_F(DocTest, ModifiedFlagKeepsTwoWhileEntitiesOnlyLiveInMemory) {
    CSdrDoc& doc = Open();
    doc.SetModifiedFlag(1);
    EXPECT_EQ(doc.IsModified(), 1);
    Add(MakeLine(0, 0, 1, 1));
    // While the list holds an entity, a later 1 does not lower the flag from 2. Once the list is
    // empty the same call brings it down to 1.
    doc.SetModifiedFlag(2);
    doc.SetModifiedFlag(1);
    EXPECT_EQ(doc.IsModified(), 2);
    List().RemoveAll();
    doc.SetModifiedFlag(1);
    EXPECT_EQ(doc.IsModified(), 1);
    doc.SetModifiedFlag(0);
    EXPECT_EQ(doc.IsModified(), 0);
}

TEST_F(DocTest, EveryReaderOfTheActiveDocumentFollowsTheSwap) {
    CSdrDoc& a = Open();
    a.m_nScaleDen = 20;
    a.m_bVectorMode = 1;
    auto b = std::make_unique<CSdrDoc>();
    ASSERT_EQ(b->OnNewDocument(), 1);
    ASSERT_EQ(b->AddLayer("B", 6, 0), 1);
    b->SetActiveLayer(1, 0);
    b->m_bVectorMode = 0;
    // Layer 0 is hidden in b but visible in a. The line added to a's list below lies on layer 0,
    // so the answers about it change with the active document while the list itself stays the
    // same.
    b->GetLayer(0)->m_nVisible = 0;
    b->m_nGridX = 7;

    auto line = MakeLine(0, 0, 1, 1, 0);
    CElemList& list = a.m_elemList;
    list.AddElement(std::move(line));

    int num = 0, den = 0, mode = -1, layer = -1;
    CElement* near = nullptr;
    CDPoint q;
    double d = 0;
    // The conversion state is global, so it is given a known scale for the FromDoubles call below
    // and is reset right after that call.
    CurrentConvertState().dotsPerMmX = CurrentConvertState().dotsPerMmY = 1024;
    CElemLine built;
    SetActiveSdrDoc(&a);
    EXPECT_EQ(list.NearestPoint({0.5, 0.6}, &near, &q, &d), 1);  // snapping sees a's layer 0
    settings::GetDocScale(num, den);
    EXPECT_EQ(den, 20);
    EXPECT_TRUE(settings::GetSelectMode(mode));
    EXPECT_EQ(mode, 1);
    EXPECT_TRUE(settings::IsLayerVisible(0));
    EXPECT_EQ(list.IsSelectable(list.GetAt(0)), 1);

    // From here on the same questions are put to the same list; what differs is the document that
    // the readers reach through the active-document source.
    SetActiveSdrDoc(b.get());
    settings::GetDocScale(num, den);
    EXPECT_EQ(den, 1);
    settings::GetSelectMode(mode);
    EXPECT_EQ(mode, 0);
    settings::GetActiveLayerIndex(layer);
    EXPECT_EQ(layer, 1);
    EXPECT_FALSE(settings::IsLayerVisible(0));
    EXPECT_EQ(list.IsSelectable(list.GetAt(0)), 0);  // the entity code reads b's layer 0
    EXPECT_EQ(list.NearestPoint({0.5, 0.6}, &near, &q, &d), 0);
    ASSERT_EQ(FromDoubles(built, nullptr, 0, 0, 1024, 1024, 1024), 1);  // vector records
    // The new line takes its layer and colour from b's active layer: index 1, added above with
    // colour 6.
    EXPECT_EQ(built.m_layer, 1);
    EXPECT_EQ(built.m_color, 6);
    ResetConvertState();
    int gx = 0, gy = 0;
    settings::GetGridInterval(gx, gy);
    EXPECT_EQ(gx, 7);

    b.reset();  // the active document closes: the only one left is active again
    settings::GetDocScale(num, den);
    EXPECT_EQ(den, 20);
    // This destroys the document that a and list refer to, so neither may be used below. With no
    // document left, the source gives null and the count is 0.
    doc_.reset();
    EXPECT_EQ(settings::GetActiveDoc(), nullptr);
    EXPECT_EQ(GetOpenDocumentCount(), 0);
}

TEST_F(DocTest, UndoStoreFollowsTheActiveLayerThroughTableChanges) {
    CSdrDoc& doc = Open();
    ASSERT_EQ(doc.AddLayer("B", 0, 0), 1);
    doc.SetActiveLayer(1, 0);
    EXPECT_EQ(Store().GetLayer(), doc.GetLayer(1));
    for (int i = 0; i < 20; ++i) ASSERT_EQ(doc.AddLayer(nullptr, 0, 0), 1);  // the table grows
    // The layer is looked up afresh on both sides, since a pointer noted before the table grew may
    // no longer be the layer's record.
    EXPECT_EQ(Store().GetLayer(), doc.GetLayer(1));
    doc.DeleteLayer(0, 0);
    EXPECT_EQ(Store().GetLayer(), doc.GetActiveLayer());
    // Deleting layer 0 moves B from index 1 to 0 and leaves it active, and the store has to go
    // with it.
    EXPECT_STREQ(Store().GetLayer()->m_szName, "B");  // the deleted index is active again
}

TEST_F(DocTest, ActivateRasterHandsTheActiveLayersImagesToTheEngine) {
    CSdrDoc& doc = Open();
    ASSERT_EQ(doc.AddLayer("B", 0, 0), 1);
    doc.SetActiveLayer(1, 0);
    doc.ActivateRaster();
    // Slot 0 takes the layer's current image and slot 1 its selection image.
    EXPECT_EQ(tw::raster::Engine().images[0], doc.GetLayer(1)->m_hCurrent);
    EXPECT_EQ(tw::raster::Engine().images[1], doc.GetLayer(1)->m_hSelection);
    doc.GetLayer(1)->SwapOut();
}

TEST_F(DocTest, CloseReleasesEveryLayerAndTheEngineClosesOnce) {
    CSdrDoc& doc = Open();
    ASSERT_EQ(doc.AddLayer("B", 0, 0), 1);
    ASSERT_EQ(doc.AddLayer("C", 0, 0), 1);
    doc.OnCloseDocument();
    EXPECT_EQ(g_nRasterLayerCount, 0);
    EXPECT_EQ(g_engine.closes, 1);
    // The document object is destroyed after it has been closed, and its destructor must not close
    // the engine a second time.
    doc_.reset();
    EXPECT_EQ(g_engine.closes, 1);
    EXPECT_GE(host_.prompts, 1);
}

}  // namespace
}  // namespace tw::document::testing
