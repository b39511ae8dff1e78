/*
 * Stores handlers and update handlers alike: a map for exact ids and a list for ranges.
 * FindHandler and FindUpdate do the lookups, and HasCommand shares FindHandler with OnCommand, so
 * the two agree on which ids are covered.
 */
#include "platform/ui/command.h"

namespace tw::ui {

void CommandMap::On(int id, std::function<void()> handler) {
    // Wrapped to take the id, so that single ids and ranges share one Handler type. A second call
    // for the same id replaces the first.
    handlers_[id] = [h = std::move(handler)](int) { h(); };
}

void CommandMap::OnRange(int first, int last, Handler handler) {
    handlerRanges_.push_back({first, last, std::move(handler)});
}

void CommandMap::OnUpdate(int id, UpdateHandler update) { updates_[id] = std::move(update); }

void CommandMap::OnUpdateRange(int first, int last, UpdateHandler update) {
    updateRanges_.push_back({first, last, std::move(update)});
}

const CommandMap::Handler* CommandMap::FindHandler(int id) const {
    if (const auto it = handlers_.find(id); it != handlers_.end()) return &it->second;
    // Where ranges overlap, the one added first wins: after 10-20 and then 15-30, id 17 goes to
    // the first.
    for (const auto& r : handlerRanges_)
        if (id >= r.first && id <= r.last) return &r.f;
    return nullptr;
}

const CommandMap::UpdateHandler* CommandMap::FindUpdate(int id) const {
    if (const auto it = updates_.find(id); it != updates_.end()) return &it->second;
    for (const auto& r : updateRanges_)
        if (id >= r.first && id <= r.last) return &r.f;
    return nullptr;
}

bool CommandMap::OnCommand(int id) {
    const Handler* h = FindHandler(id);
    if (!h) return false;
    // A copy: the handler may change this map (a tool that ends itself).
    Handler run = *h;
    run(id);
    return true;
}

bool CommandMap::OnUpdateCommand(CmdUI& ui) {
    const UpdateHandler* u = FindUpdate(ui.Id());
    if (!u) return false;
    (*u)(ui);
    return true;
}

bool CommandMap::HasCommand(int id) const { return FindHandler(id) != nullptr; }

}  // namespace tw::ui
