#pragma once
// What the launcher remembers between runs (the one-line sidecar files "rom.cfg", "disc.cfg" and
// "bios.cfg"), the hand-back of the settings on close, the one background preparation job, and
// the small text and file helpers the model's groups share.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"

// The one preparation job of the process. The job thread and the launcher's main thread share it
// only under `g_prep_lock`: the thread stores its result, then `done`, inside the lock.
struct LauncherPrepJob {
    LauncherModel* model;  // whose callbacks the thread calls
    char input_path[kRecompLauncherJobPathSize];
    char result_path[kRecompLauncherJobPathSize];  // "ok" after a toolchain or BIOS job that succeeded
    char message[kRecompLauncherJobMessageSize];
    char progress_text[kRecompLauncherJobMessageSize];
    char toolchain_zip_path[kRecompLauncherJobPathSize];  // empty: none
    float progress;  // -1 until one is reported
    int32_t kind;  // LauncherPrepKind; above 5 counts as a disc preparation
    int32_t toolchain_mode;
    int32_t success;
    int32_t done;
    int32_t progress_updated;
};

enum LauncherPrepKind : int32_t {
    kPrepDisc = 0,
    kPrepRebuild = 1,
    kPrepToolchain = 2,
    kPrepPgo = 3,
    kPrepFmvTiming = 4,
    kPrepBios = 5,
};

extern LauncherPrepJob g_prep_job;
// Constant-initialised, so the poller and the progress callback can never race to create it.
extern std::mutex g_prep_lock;

// Starts `prep_thread_main(job)` on a thread of its own that nobody joins; false with a reason
// when the system refuses a thread.
bool prep_thread_start(LauncherPrepJob* job, std::string* error);

// The whole file; an empty file gives an empty buffer. False, with `data` emptied, when it does
// not open, its size cannot be read or the read comes up short.
bool lm_read_whole_file(const char* path, std::vector<uint8_t>* data);

// A file of the user's data written whole: to "<path>.tmp", flushed, then moved over `path`; on
// failure the previous file stays and `error` says why.
bool lm_write_user_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// Points "the executable's folder" of the sidecar writers elsewhere (tests); null restores it.
void lm_set_exe_dir(const char* folder);
// The executable's folder (or the folder set above).
std::string lm_exe_dir();

extern "C" {

void launcher_model_commit(LauncherModel* m, RecompLauncherCSettings* settings);
void lm_persist_cart_rom(LauncherModel* m);
void lm_persist_setup_sidecars(LauncherModel* m);
// 1 and the remembered path when the cache file (as named, else beside the executable) names a
// file that opens; else 0.
int lm_try_cached_rom_name(const char* cache_name, char* out, size_t size);

int prep_thread_main(LauncherPrepJob* job);
// The job callbacks' progress report: `job` is the LauncherPrepJob they were handed.
void prep_progress_cb(void* job, float fraction, const char* text);

int lm_cache_candidate_path(const char* folder, const char* name, char* out, size_t size);
void lm_write_sidecar_in_dir(const char* folder, const char* name, const char* value);
int lps_streq_ci(const char* a, const char* b);
int lm_same_cache_name(const char* a, const char* b);
// Copies at most size-1 bytes (cut at a UTF-8 boundary) and a terminating zero; gives the length.
size_t safe_copy(char* out, size_t size, const char* text);
// The file name without its last extension, A-Z lowered, at most 127 characters; gives the length.
size_t lm_path_stem(const char* path, char* out, size_t size);
// Copies in 8 KiB blocks; 1 when the whole source reached the target.
int lm_copy_file(const char* source, const char* target);
// The absolute form of `path` into `out`; gives its length, or 0 when there is none. A length of
// `size` or more means it did not fit and `out` holds nothing useful.
size_t lm_full_path(const char* path, char* out, size_t size);

}  // extern "C"
