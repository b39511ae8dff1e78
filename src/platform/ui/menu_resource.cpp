#include "platform/ui/menu_resource.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <charconv>

#include "platform/ui/action_registry.h"

namespace tw::ui {

namespace {

std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 't') {
            out += '\t';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool ReadId(std::string_view& rest, int& id) {
    const std::size_t sp = rest.find(' ');
    const std::string_view digits = rest.substr(0, sp);
    const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (ec != std::errc() || p != digits.data() + digits.size() || digits.empty()) return false;
    rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
    return true;
}

}  // namespace

std::optional<std::vector<MenuResource>> ParseMenus(std::string_view text, std::string* error) {
    std::vector<MenuResource> menus;
    // The open pop-ups, one per depth below the resource.
    std::vector<std::vector<MenuNode>*> open;
    int number = 0;
    auto fail = [&](std::string_view line) {
        if (error) *error = "line " + std::to_string(number) + ": " + std::string(line);
        return std::nullopt;
    };
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        std::size_t depth = 0;
        while (depth < line.size() && line[depth] == '\t') ++depth;
        std::string_view rest = line.substr(depth);
        const std::size_t sp = rest.find(' ');
        const std::string_view word = rest.substr(0, sp);
        rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);

        if (word == "menu") {
            MenuResource m;
            if (depth != 0 || !ReadId(rest, m.id) || rest.empty()) return fail(line);
            m.name = std::string(rest);
            menus.push_back(std::move(m));
            open.assign(1, &menus.back().popups);
            continue;
        }
        if (open.empty() || depth == 0 || depth > open.size()) return fail(line);
        open.resize(depth);
        std::vector<MenuNode>& siblings = *open.back();
        MenuNode node;
        if (word == "separator" && rest.empty()) {
            node.kind = MenuNode::kSeparator;
        } else if (word == "item" && ReadId(rest, node.id) && !rest.empty()) {
            node.text = Unescape(rest);
        } else if (word == "popup" && !rest.empty()) {
            node.kind = MenuNode::kPopup;
            node.text = Unescape(rest);
        } else {
            return fail(line);
        }
        // A bar holds pop-ups only.
        if (depth == 1 && node.kind != MenuNode::kPopup) return fail(line);
        siblings.push_back(std::move(node));
        if (siblings.back().kind == MenuNode::kPopup) open.push_back(&siblings.back().children);
    }
    return menus;
}

const std::vector<MenuResource>& ProgramMenus() {
    static const std::vector<MenuResource> menus = [] {
        QFile file(QStringLiteral(":/tracewright/menus.txt"));
        if (!file.open(QIODevice::ReadOnly)) return std::vector<MenuResource>();
        const QByteArray bytes = file.readAll();
        return ParseMenus(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
            .value_or(std::vector<MenuResource>());
    }();
    return menus;
}

const MenuResource* FindMenu(int id) {
    for (const MenuResource& m : ProgramMenus())
        if (m.id == id) return &m;
    return nullptr;
}

QMenu* BuildPopup(const MenuNode& popup, ActionRegistry& actions, QWidget* parent) {
    auto* menu = new QMenu(QString::fromStdString(popup.text), parent);
    menu->setObjectName(QString::fromStdString(popup.text));
    menu->setToolTipsVisible(false);
    for (const MenuNode& child : popup.children) {
        switch (child.kind) {
        case MenuNode::kSeparator: menu->addSeparator(); break;
        case MenuNode::kPopup: menu->addMenu(BuildPopup(child, actions, menu)); break;
        case MenuNode::kItem: {
            const QString text = QString::fromStdString(child.text);
            actions.SetMenuText(child.id, text);
            QAction* a = actions.Action(child.id);
            menu->addAction(a->property("twMenuText").toString() == text ? a : actions.TextCopy(child.id, text, menu));
            break;
        }
        }
    }
    actions.WatchMenu(menu);
    return menu;
}

std::vector<QMenu*> BuildPopups(const MenuResource& resource, ActionRegistry& actions, QWidget* parent) {
    std::vector<QMenu*> menus;
    for (const MenuNode& popup : resource.popups) menus.push_back(BuildPopup(popup, actions, parent));
    return menus;
}

}  // namespace tw::ui
