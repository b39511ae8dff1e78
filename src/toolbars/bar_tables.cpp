/*
 * Describes the toolbars as constant data: button arrays come first, the two bar tables point at
 * them through spans, and accessors at the end hand out views without copying. A group button in a
 * main bar carries a pop-up bar's id in its flags, which links the two bar tables. Command ids tie
 * buttons, images and control widths together. The image list and its sorted copy are built on
 * first request and then kept.
 */
#include "toolbars/bar_tables.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tw::toolbars {

namespace {

// Packs the pop-up id beside the group flag, so Group(170) gives 0xAA000040. The cast comes first
// because an id of 128 or more would shift into the sign bit of an int.
constexpr std::uint32_t Group(int popup) { return kGroupButton | (static_cast<std::uint32_t>(popup) << 24); }
// Comes to 0x00160101, with height 22 in the upper half. Those bits hold a height for hosted
// controls, so the same flags cannot carry a pop-up id as well.
constexpr std::uint32_t kWidthPicker = kKindCombo | kComboList | (22u << 16);
constexpr std::uint32_t kListPicker = kKindCombo | kComboList | 0x200 | (22u << 16);
// Command 0 marks a gap between groups of buttons and has no entry in kImageCommands.
constexpr ToolbarButtonDef kSep{0, 0};

// The spans in the bar tables take their length from the arrays, so adding a button changes no
// count here. Each nonzero command in these arrays also has an entry in kImageCommands.
constexpr ToolbarButtonDef kBar140[] = {
    {57600, 0}, {57601, 0}, {57603, 0}, kSep,       {33302, 0}, {33303, 0}, kSep,       {57607, 0},
    {57609, 0}, kSep,       {57635, 0}, {33351, 0}, {33388, 0}, {57637, 0}, {33389, 0}, kSep,
    {57643, 0}, {57644, 0}, kSep,       {33384, 0}, {33385, 0}, kSep,       {33613, 0}, {33390, 0}};
constexpr ToolbarButtonDef kBar141[] = {{33851, 0}, {33852, 0}, {33853, 0}, {33854, 0},
                                        {33847, 0}, {33838, 0}, {33800, 0}, {33805, 0}};
constexpr ToolbarButtonDef kBar142[] = {{33740, 0}, {33387, 0}, {33764, 0}, {33763, 0},
                                        {33765, 0}, {33762, 0}, {33737, 0}, {33738, 0}};
constexpr ToolbarButtonDef kBar143[] = {{33801, kWidthPicker}, {33803, kListPicker}, {33808, 0}};
constexpr ToolbarButtonDef kBar144[] = {{33804, kListPicker}, {33785, 0}, {33782, 0},
                                        {33780, 0},           {33783, 0}, {33784, 0}};
constexpr ToolbarButtonDef kBar145[] = {{33490, 0}, {33487, 0}, {33486, 0}, {33488, 0}, kSep,       {33454, 0},
                                        {33455, 0}, {33456, 0}, {33462, 0}, {33463, 0}, {33481, 0}, {33483, 0},
                                        {33457, 0}, {33453, 0}, {33458, 0}, {33460, 0}, kSep,       {33491, 0}};
constexpr ToolbarButtonDef kBar146[] = {{33700, 0}, {33701, 0}};
constexpr ToolbarButtonDef kBar147[] = {{33732, 0}, {33386, 0}, {33753, 0}, {33756, 0}};
constexpr ToolbarButtonDef kBar148[] = {{33744, Group(170)}, {33750, 0}, {33755, 0}, kSep,       {33761, 0},
                                        {33751, 0},          kSep,       {33758, 0}, {33759, 0}, {33760, 0}};
constexpr ToolbarButtonDef kBar149[] = {{33376, Group(167)}, {57634, Group(168)}, {33369, Group(169)}};
constexpr ToolbarButtonDef kBar150[] = {{33522, Group(161)}, {33541, Group(163)}, {33561, Group(162)},
                                        {33580, Group(164)}, {33610, 0},          {33590, Group(165)},
                                        {33664, Group(166)}};

// Each pop-up starts with the command its group button carries in the main bar: kBar150 pairs
// 33522 with Group(161), and 33522 is first here. Keep the two in step when reordering.
constexpr ToolbarButtonDef kPopup161[] = {{33522, 0}, {33521, 0}, {33523, 0}, {33524, 0},
                                          {33526, 0}, {33525, 0}, {33527, 0}, {33529, 0}};
constexpr ToolbarButtonDef kPopup162[] = {{33561, 0}, {33562, 0}, {33560, 0}, {33563, 0}, {33564, 0}, {33565, 0},
                                          {33571, 0}, {33566, 0}, {33567, 0}, {33569, 0}, {33570, 0}, {33568, 0}};
constexpr ToolbarButtonDef kPopup163[] = {{33541, 0}, {33542, 0}, {33540, 0}, {33543, 0}, {33544, 0}, {33545, 0},
                                          {33546, 0}, {33547, 0}, {33548, 0}, {33549, 0}, {33550, 0}};
constexpr ToolbarButtonDef kPopup164[] = {{33580, 0}, {33581, 0}, {33528, 0}, {33611, 0}, {33612, 0}};
constexpr ToolbarButtonDef kPopup165[] = {{33590, 0}, {33591, 0}, {33592, 0}, {33593, 0}, {33594, 0}, {33595, 0},
                                          {33596, 0}, {33601, 0}, {33597, 0}, {33598, 0}, {33600, 0}};
constexpr ToolbarButtonDef kPopup166[] = {{33664, 0}, {33662, 0}, {33663, 0}, {33668, 0}, {33666, 0},
                                          {33667, 0}, {33665, 0}, {33669, 0}, {33670, 0}};
constexpr ToolbarButtonDef kPopup167[] = {{33376, 0}, {33377, 0}, {33378, 0}, {33379, 0},
                                          {33380, 0}, {33381, 0}, {33382, 0}, {33383, 0}};
constexpr ToolbarButtonDef kPopup168[] = {{57634, 0}, {33359, 0}, {33358, 0}, {33354, 0}, {33355, 0},
                                          {33356, 0}, {33357, 0}, {33352, 0}, {33353, 0}};
constexpr ToolbarButtonDef kPopup169[] = {{33369, 0}, {33368, 0}, {33365, 0}, {33366, 0},
                                          {33367, 0}, {33363, 0}, {33364, 0}};
constexpr ToolbarButtonDef kPopup170[] = {{33744, 0}, {33745, 0}, {33746, 0}, {33747, 0}, {33748, 0}, {33749, 0}};

// From 141 on, a nonzero dockAfter names the entry just above, so a bar's neighbour is listed
// before it. 143, 144 and 145 thus share a row, 146 and 147 another, and 148 to 150 a column on
// the left. The bars limited to top and bottom, 143 and 144, are the ones that host combo boxes.
const BarTable kMainBars[] = {
    {140, "編集ツールバー", kBar140, DockSide::kTop, false, 140},
    {141, "表示ツールバー", kBar141, DockSide::kTop, false, 140},
    {142, "イメージ編集ツールバー", kBar142, DockSide::kTop, false, 141},
    {143, "線種ツールバー", kBar143, DockSide::kTop, true, 0},
    {144, "レイヤツールバー", kBar144, DockSide::kTop, true, 143},
    {145, "選択ツールバー", kBar145, DockSide::kTop, false, 144},
    {146, "計測ツールバー", kBar146, DockSide::kTop, false, 0},
    {147, "変換ツールバー", kBar147, DockSide::kTop, false, 146},
    {148, "変形ツールバー", kBar148, DockSide::kLeft, false, 0},
    {149, "回転コピーツールバー", kBar149, DockSide::kLeft, false, 148},
    {150, "描画ツールバー", kBar150, DockSide::kLeft, false, 149},
};

// The ids must match the Group() arguments above, and the docking members keep their defaults. The
// order follows the group buttons of kBar150, which puts 163 before 162, then those of kBar149 and
// kBar148.
const BarTable kPopupBars[] = {
    {161, "直線", kPopup161},  {163, "円", kPopup163},     {162, "円弧", kPopup162},
    {164, "楕円", kPopup164},  {165, "寸法", kPopup165},   {166, "ガイドライン", kPopup166},
    {167, "回転", kPopup167},  {168, "コピー", kPopup168}, {169, "移動", kPopup169},
    {170, "端点移動", kPopup170},
};

// Position is the image number: 33522 opens the row marked 50 and has image 50. Inserting an entry
// shifts the images of those after it. Too few entries would compile and leave zeros at the end.
// The size 161 recurs in ImageOrder and has to change with it.
constexpr std::uint32_t kImageCommands[161] = {
    57600, 57601, 57603, 33302, 33303, 57607, 57609, 57635, 33351, 33388,  // 0
    57637, 33389, 33754, 57643, 57644, 33384, 33385, 33613, 33390, 33851,  // 10
    33852, 33853, 33854, 33847, 33838, 33801, 33803, 33808, 33804, 33785,  // 20
    33782, 33780, 33783, 33784, 33700, 33701, 33732, 33386, 33753, 33756,  // 30
    33740, 33387, 33764, 33763, 33765, 33762, 33737, 33738, 33800, 33805,  // 40
    33522, 33521, 33523, 33524, 33526, 33525, 33527, 33529, 33560, 33561,  // 50
    33562, 33563, 33564, 33565, 33571, 33566, 33567, 33569, 33570, 33568,  // 60
    33540, 33541, 33542, 33543, 33544, 33545, 33546, 33547, 33548, 33549,  // 70
    33550, 33590, 33591, 33592, 33593, 33594, 33595, 33596, 33601, 33597,  // 80
    33598, 33600, 33664, 33662, 33663, 33668, 33666, 33667, 33665, 33669,  // 90
    33670, 33580, 33581, 33528, 33611, 33612, 33610, 33490, 33487, 33486,  // 100
    33488, 33454, 33455, 33456, 33462, 33463, 33481, 33483, 33457, 33453,  // 110
    33458, 33460, 33491, 33376, 33377, 33378, 33379, 33380, 33382, 33381,  // 120
    33383, 57634, 33359, 33358, 33355, 33354, 33356, 33357, 33353, 33352,  // 130
    33369, 33368, 33366, 33365, 33367, 33363, 33364, 33743, 33744, 33745,  // 140
    33746, 33748, 33749, 33747, 33755, 33761, 33751, 33750, 33758, 33759,  // 150
    33760,                                                                 // 160
};

// Filled on the first call and kept, so spans into the array stay valid for callers.
const std::array<CommandImageEntry, 161>& ImageOrder() {
    static const std::array<CommandImageEntry, 161> list = [] {
        std::array<CommandImageEntry, 161> l{};
        for (std::uint32_t i = 0; i < 161; ++i) l[i] = {kImageCommands[i], i};
        return l;
    }();
    return list;
}

// The three commands are exactly the combo boxes of kBar143 and kBar144.
constexpr ControlWidthEntry kControlWidths[] = {{33801, 100}, {33803, 140}, {33804, 100}};

// Rows follow the bar ids, but the commands do not ascend with them, so a bar has to be looked up,
// not computed from its command.
constexpr BarToggle kToggles[] = {{59392, 140}, {33833, 141}, {33830, 142}, {33835, 143},
                                  {33843, 144}, {33831, 145}, {33839, 146}, {33840, 147},
                                  {33832, 148}, {33836, 149}, {33834, 150}};

}  // namespace

std::span<const BarTable> MainToolbars() { return kMainBars; }
std::span<const BarTable> PopupToolbars() { return kPopupBars; }
std::span<const CommandImageEntry> CommandImageList() { return ImageOrder(); }

std::span<const CommandImageEntry> SortedCommandImageList() {
    static const std::vector<CommandImageEntry> sorted = [] {
        std::vector<CommandImageEntry> s(ImageOrder().begin(), ImageOrder().end());
        // Works on a copy, because ImageOrder must keep entry i at image i. Ascending ids allow a
        // binary search, and each entry takes its image number along: 33302 comes first here and
        // still has image 3.
        std::stable_sort(s.begin(), s.end(), [](auto a, auto b) { return a.command < b.command; });
        return s;
    }();
    return sorted;
}

std::span<const ControlWidthEntry> ControlWidthTable() { return kControlWidths; }
std::span<const BarToggle> ToolbarToggles() { return kToggles; }

}  // namespace tw::toolbars
