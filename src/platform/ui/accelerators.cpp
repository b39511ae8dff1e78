/*
 * Holds the fixed bindings from command ids to key sequences. The action registry goes through
 * them twice over: to give an action its shortcuts, and to decide which actions a window gets so
 * that their keys work.
 */
#include "platform/ui/accelerators.h"

namespace tw::ui {

const std::vector<Accelerator>& ProgramAccelerators() {
    using K = QKeySequence;
    // Built on the first call and shared by reference after that. Keep one entry per id: the
    // registry calls setShortcuts for a match, which replaces earlier keys, so a second key
    // belongs in the same list, as with 33851.
    static const std::vector<Accelerator> table = {
        {57603, {K(Qt::CTRL | Qt::Key_S)}},
        {57643, {K(Qt::CTRL | Qt::Key_Z)}},
        {57644, {K(Qt::CTRL | Qt::Key_Y)}},
        {57635, {K(Qt::CTRL | Qt::Key_X)}},
        {57634, {K(Qt::CTRL | Qt::Key_C)}},
        {57637, {K(Qt::CTRL | Qt::Key_V)}},
        {33481, {K(Qt::CTRL | Qt::Key_A)}},
        {33847, {K(Qt::CTRL | Qt::Key_R)}},
        {33851, {K(Qt::CTRL | Qt::Key_W), K(Qt::Key_Home)}},
        {57607, {K(Qt::CTRL | Qt::Key_P)}},
        {33351, {K(Qt::Key_Delete)}},
        {33795, {K(Qt::Key_Insert)}},
        {33482, {K(Qt::Key_Escape)}},
        {33852, {K(Qt::Key_PageUp)}},
        {33853, {K(Qt::Key_PageDown)}},
        {33010, {K(Qt::Key_Up)}},
        {33011, {K(Qt::Key_Down)}},
        {33012, {K(Qt::Key_Left)}},
        {33013, {K(Qt::Key_Right)}},
        {33020, {K(Qt::CTRL | Qt::Key_Left)}},
        {33021, {K(Qt::CTRL | Qt::Key_Right)}},
        {33022, {K(Qt::CTRL | Qt::Key_Up)}},
        {33023, {K(Qt::CTRL | Qt::Key_Down)}},
        {33024, {K(Qt::Key_Return), K(Qt::Key_Enter)}},
        {34003, {K(Qt::ALT | Qt::Key_Space)}},
    };
    return table;
}

}  // namespace tw::ui
