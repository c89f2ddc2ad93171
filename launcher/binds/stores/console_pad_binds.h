#pragma once
// The PlayStation and N64 gamepad bindings: the gamepad bind store under each system's spec, in
// an input.ini of its own that the system's game reads. Every call forwards to the lks_pad_binds_
// operation of the same name (the N64 label is lks_n64_pad_binds_source).
#include "launcher/binds/stores/pad_binds.h"

extern const lks_pad_spec kPsxPadSpec;  // 24 inputs, dead zone 10, stick inputs probed
extern const lks_pad_spec kN64PadSpec;  // 18 inputs, dead zone 15

extern "C" {

void lks_psx_pad_binds_init(const char* path);
void lks_psx_pad_binds_label(const char* path, const char* pad_id, int input, char* out, int size);
int lks_psx_pad_binds_set(const char* path, const char* pad_id, int input, int kind, int code, int direction);
int lks_psx_pad_binds_reset(const char* path, const char* pad_id);
int lks_psx_pad_binds_remember(const char* path, const char* pad_id, const char* name, int deadzone);
int lks_psx_pad_binds_save_profile(const char* path, const char* pad_id, const char* name, int custom, int deadzone);
int lks_psx_pad_binds_rename(const char* path, const char* pad_id, const char* name);
int lks_psx_pad_binds_delete(const char* path, const char* pad_id);
int lks_psx_pad_binds_known_count(const char* path);
int lks_psx_pad_binds_known_at(const char* path, int index, char* id_out, int id_size, char* name_out, int name_size);
void lks_psx_pad_binds_name(const char* path, const char* pad_id, char* out, int size);
int lks_psx_pad_binds_name_is_custom(const char* path, const char* pad_id);
int lks_psx_pad_binds_deadzone(const char* path, const char* pad_id);

void lks_n64_pad_binds_init(const char* path);
void lks_n64_pad_binds_source(const char* path, const char* pad_id, int input, char* out, int size);
int lks_n64_pad_binds_set(const char* path, const char* pad_id, int input, int kind, int code, int direction);
int lks_n64_pad_binds_reset(const char* path, const char* pad_id);
int lks_n64_pad_binds_remember(const char* path, const char* pad_id, const char* name, int deadzone);
int lks_n64_pad_binds_save_profile(const char* path, const char* pad_id, const char* name, int custom, int deadzone);
int lks_n64_pad_binds_rename(const char* path, const char* pad_id, const char* name);
int lks_n64_pad_binds_delete(const char* path, const char* pad_id);
int lks_n64_pad_binds_known_count(const char* path);
int lks_n64_pad_binds_known_at(const char* path, int index, char* id_out, int id_size, char* name_out, int name_size);
void lks_n64_pad_binds_name(const char* path, const char* pad_id, char* out, int size);
int lks_n64_pad_binds_name_is_custom(const char* path, const char* pad_id);
int lks_n64_pad_binds_deadzone(const char* path, const char* pad_id);
// The input.ini in the folder of the N64 runners' input.cfg.
void lks_n64_pad_binds_path(const char* input_cfg_path, char* out, int size);
}
