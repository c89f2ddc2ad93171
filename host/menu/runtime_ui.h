#ifndef KELVARUNE_HOST_MENU_RUNTIME_UI_H
#define KELVARUNE_HOST_MENU_RUNTIME_UI_H
/* The in-game settings menu: a flat C interface around one opaque record. The menu owns no
 * setting; it reads and writes values through the creator's callbacks, by item key. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    RECOMP_RUNTIME_UI_TOGGLE = 0,
    RECOMP_RUNTIME_UI_RANGE = 1,
    RECOMP_RUNTIME_UI_CHOICE = 2,
    RECOMP_RUNTIME_UI_ACTION = 3,
    RECOMP_RUNTIME_UI_TEXT = 4
};

enum {
    RECOMP_RUNTIME_UI_INPUT_MENU = 0,
    RECOMP_RUNTIME_UI_INPUT_BACK = 1,
    RECOMP_RUNTIME_UI_INPUT_UP = 2,
    RECOMP_RUNTIME_UI_INPUT_DOWN = 3,
    RECOMP_RUNTIME_UI_INPUT_LEFT = 4,
    RECOMP_RUNTIME_UI_INPUT_RIGHT = 5,
    RECOMP_RUNTIME_UI_INPUT_ACCEPT = 6
};

/* Bit 0 of layout_flags: the large touch layout. */
#define RECOMP_RUNTIME_UI_LAYOUT_TOUCH 1u

typedef struct RecompRuntimeUiItem {
    const char* key;         /* stable identifier the callbacks dispatch on */
    const char* section;     /* "Section" or "Section/Folder/..."; null or empty = "Settings" */
    const char* label;
    const char* description; /* may be null */
    int32_t kind;
    int32_t min;
    int32_t max;
    int32_t step;                /* below 1 counts as 1 */
    const char* const* choices;  /* labels of a choice; may be null */
    uint64_t choice_count;       /* 0 = max - min + 1 */
    const int32_t* choice_values; /* null = label i has value min + i */
} RecompRuntimeUiItem;

typedef struct RecompRuntimeUiParams {
    const char* title;
    const char* subtitle;
    const RecompRuntimeUiItem* items; /* borrowed; must outlive the menu */
    uint64_t item_count;
    void* user_data;
    int (*get)(void* user, const RecompRuntimeUiItem* item, int* value);
    int (*set)(void* user, const RecompRuntimeUiItem* item, int value);
    int (*action)(void* user, const RecompRuntimeUiItem* item);
    int (*enabled)(void* user, const RecompRuntimeUiItem* item);
    void (*changed)(void* user);
    void (*open_changed)(void* user, int open);
    int (*get_text)(void* user, const RecompRuntimeUiItem* item, char* buf, uint64_t len);
    int (*set_text)(void* user, const RecompRuntimeUiItem* item, const char* text);
    const char* theme_name;
    const char* accept_label;
    const char* back_label;
    uint32_t layout_flags;
} RecompRuntimeUiParams;

typedef struct RecompRuntimeUiStandardParams {
    const char* title;
    const char* subtitle;
    const RecompRuntimeUiItem* items; /* ignored */
    uint64_t item_count;              /* ignored */
    void* user_data;
    int (*get)(void* user, const RecompRuntimeUiItem* item, int* value);
    int (*set)(void* user, const RecompRuntimeUiItem* item, int value);
    int (*action)(void* user, const RecompRuntimeUiItem* item);
    int (*enabled)(void* user, const RecompRuntimeUiItem* item);
    void (*changed)(void* user);
    void (*open_changed)(void* user, int open);
    int (*get_text)(void* user, const RecompRuntimeUiItem* item, char* buf, uint64_t len);
    int (*set_text)(void* user, const RecompRuntimeUiItem* item, const char* text);
    const char* theme_name;
    const char* accept_label;
    const char* back_label;
    uint32_t layout_flags;
    uint64_t features;     /* one bit per catalogue item */
    uint32_t view_modes;   /* bit 1 fixed widescreen, bit 2 adaptive; native always */
    const char* native_label;
    const char* fixed_label;
    const char* adaptive_label;
    int32_t window_scale_max;     /* 0 or less = 8 */
    int32_t resolution_scale_max; /* 0 or less = 8 */
    const RecompRuntimeUiItem* extra_items; /* copied; their texts must outlive the menu */
    uint64_t extra_count;
    int32_t state_slot_max; /* 0 or less = 10 */
} RecompRuntimeUiStandardParams;

typedef struct RecompRuntimeUi RecompRuntimeUi;

RecompRuntimeUi* recomp_runtime_ui_create(const RecompRuntimeUiParams* params);
RecompRuntimeUi* recomp_runtime_ui_create_standard(const RecompRuntimeUiStandardParams* params);
void recomp_runtime_ui_destroy(RecompRuntimeUi* ui);

int recomp_runtime_ui_is_open(const RecompRuntimeUi* ui);
void recomp_runtime_ui_open(RecompRuntimeUi* ui);
void recomp_runtime_ui_close(RecompRuntimeUi* ui);

void recomp_runtime_ui_enter_section(RecompRuntimeUi* ui, uint64_t index);
void recomp_runtime_ui_leave_section(RecompRuntimeUi* ui);
uint64_t recomp_runtime_ui_page_entry_count(const RecompRuntimeUi* ui);
const RecompRuntimeUiItem* recomp_runtime_ui_page_entry(const RecompRuntimeUi* ui, uint64_t index, char* name_buf,
                                                        uint64_t name_len);
int recomp_runtime_ui_enter_folder(RecompRuntimeUi* ui, uint64_t index);
int recomp_runtime_ui_leave_folder(RecompRuntimeUi* ui);
void recomp_runtime_ui_page_title(const RecompRuntimeUi* ui, char* out, uint64_t len);
uint64_t recomp_runtime_ui_section_item_count(const RecompRuntimeUi* ui, uint64_t section);
const RecompRuntimeUiItem* recomp_runtime_ui_section_item(const RecompRuntimeUi* ui, uint64_t section, uint64_t n);

/* These three require a valid menu. */
int recomp_runtime_ui_item_enabled(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item);
int recomp_runtime_ui_current_value(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, int* value);
void recomp_runtime_ui_adjust_current(RecompRuntimeUi* ui, int direction, int activate, int repeat);

void recomp_runtime_ui_current_text(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, char* buf,
                                    uint64_t len);
int recomp_runtime_ui_commit_text(RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, const char* text);
int recomp_runtime_ui_wants_text_input(const RecompRuntimeUi* ui);

void recomp_runtime_ui_set_status(RecompRuntimeUi* ui, const char* text);
int recomp_runtime_ui_confirm(RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, const char* prompt);
void recomp_runtime_ui_set_backdrop(RecompRuntimeUi* ui, float dim, float opacity);
void recomp_runtime_ui_set_toast(RecompRuntimeUi* ui, const char* title, const char* body);
int recomp_runtime_ui_toast_visible(const RecompRuntimeUi* ui);

int recomp_runtime_ui_handle_input(RecompRuntimeUi* ui, int code, int pressed, int repeat);

/* Draws the menu and its toast into 0xAARRGGBB pixels; stride in bytes. */
void recomp_runtime_ui_render_argb8888(RecompRuntimeUi* ui, uint32_t* pixels, int width, int height, int stride);

#ifdef __cplusplus
}
#endif

#endif
