/*
 * Turns a screen's call into one request and has it answered by the desktop's picker, or by the
 * built-in browser when that is unavailable or fails. The helpers fill in a request, `run_with`
 * attaches the completion and `ui_pick` routes it. Desktop answers pass through the shared
 * `g_pick_buf`. Completions capture the raw model pointer, so the model must outlive an open
 * request.
 */
#include "launcher/ui/pickers/pick_requests.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "launcher/binds/bind_rows.h"
#include "launcher/launcher_model.h"
#include "launcher/platform/launcher_files.h"
#include "launcher/ui/pickers/file_browser.h"

namespace kelvarune::launcher::ui {

char g_pick_buf[kPickBufSize];
bool g_native_picker_failed = false;

namespace {

bool is_regular_file(const char* path) {
    // The error-code overload makes a path that cannot be examined count as no file instead of
    // throwing.
    std::error_code ec;
    return path && *path && std::filesystem::is_regular_file(path, ec);
}

const char* or_null(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// The file layer's answer: 1 chosen, 0 cancelled or refused, anything else a failure.
int native_pick(const PickRequest& r) {
    std::vector<const char*> patterns;
    // These pointers borrow the request's strings, so the request must stay unchanged until the
    // picker call returns.
    for (const std::string& p : r.patterns) patterns.push_back(p.c_str());
    const int count = static_cast<int>(patterns.size());
    switch (r.mode) {
    case PickMode::open_file:
        return launcher_try_pick_file(or_null(r.title), patterns.data(), count, or_null(r.filter_label), g_pick_buf,
                                      kPickBufSize);
    case PickMode::save_as:
        return launcher_try_pick_save_file(or_null(r.title), patterns.data(), count, or_null(r.filter_label),
                                           g_pick_buf, kPickBufSize);
    case PickMode::folder:
        return launcher_try_pick_folder(or_null(r.title), g_pick_buf, kPickBufSize);
    }
    // Reached only with a mode outside the enum; -1 counts as a failure, so `ui_pick` falls back
    // to the browser.
    return -1;
}

void run_with(LauncherModel* model, PickRequest request, PickDone done) {
    request.done = std::move(done);
    ui_pick(model, std::move(request));
}

}  // namespace

void ui_pick(LauncherModel* model, PickRequest request) {
    if (!launcher_native_file_picker_available()) return open_builtin_picker(model, std::move(request));
    // Passed by reference, not moved: the request must still be whole if the browser has to take
    // it over.
    const int result = native_pick(request);
    if (result == 1 || result == 0) {
        // The completion reads the shared buffer directly; a pick it starts itself may overwrite
        // that text, so it should use `path` first.
        if (request.done) request.done(result == 1 ? g_pick_buf : nullptr);
        return;
    }
    // The completion has not been called on this route; it travels with the request and the
    // browser answers it.
    g_native_picker_failed = true;
    open_builtin_picker(model, std::move(request));
}

void ui_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns, const char* label,
                  PickDone done) {
    PickRequest request;
    request.title = title ? title : "";
    request.patterns = std::move(patterns);
    request.filter_label = label ? label : "";
    run_with(model, std::move(request), std::move(done));
}

void ui_pick_folder(LauncherModel* model, const char* title, PickDone done) {
    PickRequest request;
    request.mode = PickMode::folder;
    request.title = title ? title : "";
    run_with(model, std::move(request), std::move(done));
}

PickRequest rom_pick_request(const LauncherModel* model, const char* title, const char* const* patterns,
                             int32_t count, const char* label, bool embedded) {
    PickRequest request;
    request.title = title && *title ? title : "Select game file";
    // A null array gives no patterns whatever `count` says, and null entries are skipped.
    for (int32_t i = 0; patterns && i < count; ++i) {
        if (patterns[i]) request.patterns.emplace_back(patterns[i]);
    }
    if (label) request.filter_label = label;
    const char* media = launcher_model_rom_path(model);
    const char* hint = std::getenv("RECOMP_DISC_HINT");
    // The model's media wins over the environment hint. If neither is a regular file, `start_path`
    // stays empty and the browser uses its own fallbacks.
    if (is_regular_file(media)) request.start_path = media;
    else if (is_regular_file(hint)) request.start_path = hint;
    request.embedded = embedded;
    return request;
}

void request_rom_picker(LauncherModel* model, const char* title, const char* const* patterns, int32_t count,
                        const char* label, bool embedded) {
    run_with(model, rom_pick_request(model, title, patterns, count, label, embedded), [model](const char* path) {
        // A cancelled pick arrives as null and leaves the current media alone.
        if (path) launcher_model_set_rom(model, path);
    });
}

void request_disc_slot_picker(LauncherModel* model, int32_t slot, const char* title, const char* const* patterns,
                              int32_t count, const char* label, bool embedded) {
    run_with(model, rom_pick_request(model, title, patterns, count, label, embedded),
             [model, slot](const char* path) {
                 if (path) launcher_model_set_disc_path(model, slot, path);
             });
}

const char* bios_picker_title(const LauncherModel* model) {
    const bool gba = binds::system_is(model, "gba");
    return gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file";
}

void request_bios_picker(LauncherModel* model, const char* title, bool embedded) {
    PickRequest request;
    request.title = title && *title ? title : "Select BIOS file";
    // The list ends at a null pointer; a null model gives no list at all.
    for (const char* const* p = model ? model->bios_file_patterns : nullptr; p && *p; ++p) {
        request.patterns.push_back(*p);
    }
    if (request.patterns.empty()) {
        request.patterns = {"*.bin", "*.rom"};
        request.filter_label = "BIOS image (.bin .rom)";
    } else {
        // `model` cannot be null here, since patterns only come from its list.
        request.filter_label = model->bios_filter_label && *model->bios_filter_label ? model->bios_filter_label
                                                                                        : "BIOS image";
    }
    // Unlike the game-media start, this path is not checked here; the browser moves on if it does
    // not exist.
    if (model) request.start_path = model->settings.bios_path;
    request.embedded = embedded;
    run_with(model, std::move(request), [model](const char* path) {
        if (path) launcher_model_request_bios_path(model, path);
    });
}

}  // namespace kelvarune::launcher::ui
