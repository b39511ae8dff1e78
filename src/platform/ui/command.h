// Commands by id: the state an update handler gives a command (CmdUI), a
// target that runs and updates commands (CommandTarget) and the command map
// that most targets are (CommandMap).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tw::ui {

class CmdUI {
public:
    explicit CmdUI(int id) : id_(id) {}
    int Id() const { return id_; }

    void Enable(bool on = true) { enabled_ = on; }
    // 0 no mark, 1 checked, 2 indeterminate.
    void SetCheck(int check = 1) { check_ = check; }
    // A menu text in place of the resource's (UTF-8, "&" marks the mnemonic).
    void SetText(std::string text) { text_ = std::move(text); }

    bool Enabled() const { return enabled_; }
    const std::optional<int>& Check() const { return check_; }
    const std::optional<std::string>& Text() const { return text_; }

private:
    int id_;
    bool enabled_ = true;
    std::optional<int> check_;
    std::optional<std::string> text_;
};

class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    // Runs the command when this target has a handler for it; false passes it on.
    virtual bool OnCommand(int id) = 0;
    // Fills ui when this target has an update handler for ui.Id(); false passes it on.
    virtual bool OnUpdateCommand(CmdUI& ui) = 0;
    // Whether OnCommand would run the command. A command that no target's
    // update handler covers is enabled exactly when some target has it.
    virtual bool HasCommand(int id) const = 0;
};

// Handlers and update handlers by id or by a range of ids (first to last,
// both included). An id's own entry wins over a range.
class CommandMap : public CommandTarget {
public:
    using Handler = std::function<void(int id)>;
    using UpdateHandler = std::function<void(CmdUI& ui)>;

    void On(int id, std::function<void()> handler);
    void OnRange(int first, int last, Handler handler);
    void OnUpdate(int id, UpdateHandler update);
    void OnUpdateRange(int first, int last, UpdateHandler update);

    bool OnCommand(int id) override;
    bool OnUpdateCommand(CmdUI& ui) override;
    bool HasCommand(int id) const override;

private:
    template <typename F>
    struct Range {
        int first, last;
        F f;
    };
    const Handler* FindHandler(int id) const;
    const UpdateHandler* FindUpdate(int id) const;

    std::map<int, Handler> handlers_;
    std::vector<Range<Handler>> handlerRanges_;
    std::map<int, UpdateHandler> updates_;
    std::vector<Range<UpdateHandler>> updateRanges_;
};

}  // namespace tw::ui
