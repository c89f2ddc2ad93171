#pragma once
// The players this user ignores or blocks, kept by the lobby's opaque account id in one
// process-wide table and in moderation.ini, which people may edit by hand. The name beside an id
// is a label only and is never matched.

extern "C" {

// Reads <folder>/moderation.ini ("." for a null or empty folder) into an empty table; a missing
// file leaves it empty. Always 0.
int recomp_moderation_load(const char* folder);
// Rewrites the whole file; -1 before a load or when it cannot be created.
int recomp_moderation_save();
// 0 none, 1 ignored, 2 blocked; of the first entry with that id.
int recomp_moderation_level(const char* id);
int recomp_moderation_is_ignored(const char* id);  // blocked players count as ignored too
int recomp_moderation_is_blocked(const char* id);
// Level 0 removes the entry (the last one takes its place); another level updates it, or adds a
// new one while fewer than 512 are held. A change is saved at once.
void recomp_moderation_set(const char* id, const char* label, int level);
int recomp_moderation_count();
int recomp_moderation_get(int index, char* id, int id_size, char* label, int label_size, int* level);
// The blocked ids joined by ';' as far as they fit whole; returns the length of the whole text.
int recomp_moderation_blocked_list(char* buffer, int size);

}
