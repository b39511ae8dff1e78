// The document's command map (id to handler and update rule, Qt-free) and
// the program-wide state of the editing commands: the paste kind, the point
// mode and the dimming switch.
#pragma once

#include <cstdint>

#include "document/doc_services.h"

namespace tw::document {

class CSdrDoc;

// 0 nothing copied yet, 1 the last copy or cut was raster, 2 entities.
extern int g_nPasteKind;
// One of the bits 1 free point, 2 existing point, 4 intersection, 8 point
// on an entity; 2 at start.
extern std::uint16_t g_wPointMode;
// Back to the start values (tests).
void ResetCommandState();

// One entry of the map: ids first to last. A null handler marks an entry
// whose command lands with another part of the program: the entry then
// answers neither the command nor its update, unless updateOnly says the
// command is another target's and only its update is the document's.
struct DocCommand {
    int first;
    int last;
    void (*handler)(CSdrDoc& doc, int id);
    void (*update)(CSdrDoc& doc, CmdState& state);
    bool updateOnly = false;
};

// The entry of id, or null.
const DocCommand* FindDocCommand(int id);

}  // namespace tw::document
