/*
 * Static functions match the menu's callback signatures and find their MenuFake again through the
 * user pointer, which params() and wire() set to this. A test can seed values, texts and disabled,
 * drive the menu, then compare what take_log() returns. The get, get_text and enabled callbacks
 * add no log line, so the log holds writes, actions and notifications in the order they arrived.
 * The fake must stay alive at the same address while a menu holds that pointer.
 */
#pragma once
// A settings store behind the runtime menu's callbacks that records every call.
#include <map>
#include <string>
#include <vector>

#include "host/menu/runtime_ui.h"

namespace kvtest {

struct MenuFake {
    std::map<std::string, int> values;
    std::map<std::string, std::string> texts;
    std::vector<std::string> disabled;
    std::vector<std::string> log;
    bool accept_sets = true;

    static MenuFake& of(void* user) { return *static_cast<MenuFake*>(user); }
    static std::string key(const RecompRuntimeUiItem* item) { return item->key ? item->key : ""; }

    // A key that is not in values returns 0 and leaves *value untouched, so an unseeded item does
    // not read as zero.
    static int get(void* user, const RecompRuntimeUiItem* item, int* value) {
        auto& f = of(user);
        const auto it = f.values.find(key(item));
        if (it == f.values.end()) return 0;
        *value = it->second;
        return 1;
    }
    static int set(void* user, const RecompRuntimeUiItem* item, int value) {
        auto& f = of(user);
        f.log.push_back("set " + key(item) + "=" + std::to_string(value));
        // The attempt is logged before this test, so a refused set still shows in the log while
        // values keeps its old entry.
        if (!f.accept_sets) return 0;
        f.values[key(item)] = value;
        return 1;
    }
    static int action(void* user, const RecompRuntimeUiItem* item) {
        of(user).log.push_back("action " + key(item));
        return 1;
    }
    static int enabled(void* user, const RecompRuntimeUiItem* item) {
        for (const std::string& k : of(user).disabled)
            if (k == key(item)) return 0;
        return 1;
    }
    static void changed(void* user) { of(user).log.push_back("changed"); }
    static void open_changed(void* user, int open) { of(user).log.push_back("open " + std::to_string(open)); }
    static int get_text(void* user, const RecompRuntimeUiItem* item, char* buf, uint64_t len) {
        const auto it = of(user).texts.find(key(item));
        if (it == of(user).texts.end()) return 0;
        snprintf(buf, len, "%s", it->second.c_str());
        return 1;
    }
    static int set_text(void* user, const RecompRuntimeUiItem* item, const char* text) {
        of(user).log.push_back("set_text " + key(item) + "=" + text);
        of(user).texts[key(item)] = text;
        return 1;
    }

    RecompRuntimeUiParams params(const RecompRuntimeUiItem* items, uint64_t count) {
        RecompRuntimeUiParams p{};
        p.title = "Test menu";
        p.items = items;
        p.item_count = count;
        p.user_data = this;
        p.get = get;
        p.set = set;
        p.action = action;
        p.enabled = enabled;
        p.changed = changed;
        p.open_changed = open_changed;
        p.get_text = get_text;
        p.set_text = set_text;
        return p;
    }

    // Works on any struct with these callback members; unlike params() it leaves title and items
    // to the caller.
    template <typename Standard>
    void wire(Standard& p) {
        p.user_data = this;
        p.get = get;
        p.set = set;
        p.action = action;
        p.enabled = enabled;
        p.changed = changed;
        p.open_changed = open_changed;
        p.get_text = get_text;
        p.set_text = set_text;
    }

    std::string take_log() {
        std::string text;
        // The entries "set a=1" and "changed" come back as "set a=1; changed", and clearing the
        // log makes the next call start afresh.
        for (const std::string& line : log) text += (text.empty() ? "" : "; ") + line;
        log.clear();
        return text;
    }
};

}  // namespace kvtest
