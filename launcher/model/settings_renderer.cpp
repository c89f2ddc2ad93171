// The renderer choice. A host may name its renderers by id (the id is what persists) with
// display labels, give labels only, or neither, in which case the profile's two names serve.
#include "launcher/launcher_model_settings.h"
#include "launcher/launcher_text.h"
#include "launcher/model/model_common.h"

#include <cstring>

using namespace launcher_model_detail;

namespace {

// Only the pointer is tested, so a host with an id list of zero entries still counts as naming by
// id. Code that reads an id has to check the count itself.
bool has_ids(const LauncherModel& m) { return m.renderer_ids != nullptr; }
bool has_labels(const LauncherModel& m) { return m.renderer_labels && m.renderer_count > 0; }
bool in_list(const LauncherModel& m, int i) { return i >= 0 && i < m.renderer_count; }
const char* nonempty(const char* t) { return t && *t ? t : nullptr; }

// Selects renderer i of the id list and stores its id (empty when the host left it out).
void select_id(LauncherModel* m, int i) {
    m->settings.renderer_index = i;
    launcher_text_set(m->settings.renderer_id, m->renderer_ids[i]);
}

int first_id_equal(const LauncherModel& m, const char* id) {
    // A null or empty id matches nothing, null entries are skipped, and the first of several equal
    // ids wins.
    for (int i = 0; id && *id && i < m.renderer_count; ++i) {
        if (m.renderer_ids[i] && std::strcmp(m.renderer_ids[i], id) == 0) return i;
    }
    return -1;
}

int first_opengl_label(const LauncherModel& m) {
    for (int i = 0; i < m.renderer_count; ++i) {
        if (m.renderer_labels[i] && std::strstr(m.renderer_labels[i], "OpenGL")) return i;
    }
    // When no label contains the exact text "OpenGL", the first renderer is the fallback.
    return 0;
}

const char* id_road_label(const LauncherModel& m, int i) {
    if (!in_list(m, i)) return "";
    // The host's label comes first, then the id itself, then empty text, so a partly filled label
    // list still shows something readable.
    if (m.renderer_labels && nonempty(m.renderer_labels[i])) return m.renderer_labels[i];
    const char* id = nonempty(m.renderer_ids[i]);
    return id ? id : "";
}

// The profile's pair of names, else the built-in pair, by whether the index is zero.
const char* named_pair_label(const LauncherModel& m, int i) {
    const char* const* names = m.profile ? m.profile->renderer_names : nullptr;
    if (names) return names[i != 0 ? 1 : 0];
    return i != 0 ? "OpenGL" : "Software";
}

}  // namespace

extern "C" {

// Brings the index and the stored id into agreement with what the host offers. With ids the stored
// id decides and the index is worked out again; with labels or the built-in pair the index is the
// only source.
void launcher_model_apply_renderer_settings(LauncherModel* m) {
    if (!(m = gated(m, &LauncherModel::renderer_offered))) return;
    int32_t& index = m->settings.renderer_index;
    if (has_ids(*m)) {
        if (m->renderer_count <= 0) {
            index = 0;
            m->settings.renderer_id[0] = '\0';
            return;
        }
        // An id that is not found gives -1, which max turns into 0, so the first renderer is
        // chosen and its id stored. With ids "a" and "b", a stored "b" gives index 1 whatever the
        // index was before.
        select_id(m, std::max(first_id_equal(*m, m->settings.renderer_id), 0));
    } else if (has_labels(*m)) {
        // An index inside the list is kept; only one outside it is replaced by the OpenGL search.
        if (!in_list(*m, index)) index = first_opengl_label(*m);
    } else {
        index = clamp(index, 0, 1);
    }
}

void launcher_model_toggle_renderer(LauncherModel* m) {
    if (!m) return;
    int32_t& index = m->settings.renderer_index;
    if (has_ids(*m)) {
        // The index is clamped before stepping, so a stale value counts as the nearest end: with 3
        // renderers, 7 is taken as 2 and steps to 0.
        if (m->renderer_count > 0) select_id(m, (clamp(index, 0, m->renderer_count - 1) + 1) % m->renderer_count);
    } else if (has_labels(*m)) {
        index = (clamp(index, 0, m->renderer_count - 1) + 1) % m->renderer_count;
    } else {
        index = index == 0 ? 1 : 0;
    }
}

int launcher_model_renderer_count(const LauncherModel* m) {
    if (!m) return 0;
    if (has_ids(*m)) return std::max(m->renderer_count, 0);
    // Without ids or labels the choice is between the two named renderers, hence 2.
    return has_labels(*m) ? m->renderer_count : 2;
}

bool launcher_model_renderer_offered(const LauncherModel* m) {
    return m && m->renderer_offered && (!has_ids(*m) || m->renderer_count > 0);
}

const char* launcher_model_renderer_id(const LauncherModel* m) { return read(m).settings.renderer_id; }

void launcher_model_set_renderer_id(LauncherModel* m, const char* id) {
    if (!(m = gated(m, &LauncherModel::renderer_offered)) || !has_ids(*m)) return;
    const int i = first_id_equal(*m, id);
    // An unknown id leaves the present choice alone, unlike applying settings, which falls back to
    // the first renderer.
    if (i >= 0) select_id(m, std::min(i, m->renderer_count - 1));
}

void launcher_model_set_renderer(LauncherModel* m, int i) {
    if (!(m = gated(m, &LauncherModel::renderer_offered))) return;
    // Going through select_id keeps the index and id together; a request past the end picks the
    // last renderer.
    if (has_ids(*m) && m->renderer_count > 0) return select_id(m, clamp(i, 0, m->renderer_count - 1));
    int32_t& index = m->settings.renderer_index;
    if (i < 0) {
        index = 0;
    } else {
        index = has_labels(*m) ? std::min(i, m->renderer_count - 1) : std::min(i, 1);
    }
    // On this path the index alone carries the choice, so an id left from before is cleared.
    m->settings.renderer_id[0] = '\0';
}

const char* launcher_model_renderer_label_at(const LauncherModel* m, int i) {
    const LauncherModel& r = read(m);
    if (has_ids(r)) return id_road_label(r, i);
    if (has_labels(r)) return in_list(r, i) && r.renderer_labels[i] ? r.renderer_labels[i] : "";
    return named_pair_label(r, i);
}

const char* launcher_model_renderer_label(const LauncherModel* m) {
    const LauncherModel& r = read(m);
    const int32_t index = r.settings.renderer_index;
    // In a list of labels an index outside the range shows the nearest end. The id list is not
    // clamped here and gives empty text instead.
    if (!has_ids(r) && has_labels(r)) return launcher_model_renderer_label_at(m, clamp(index, 0, r.renderer_count - 1));
    return launcher_model_renderer_label_at(m, index);
}

const char* launcher_model_renderer_note(const LauncherModel* m) { return m ? m->renderer_note : nullptr; }

}  // extern "C"
