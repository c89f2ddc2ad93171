// The sound block's AUD0 section: the chip writes and checks its own payload.
#include "debug/savestate/savestate_sections.h"

#include "gba/audio/gba_audio.h"

namespace kelvarune::debug {

void write_audio_section(SnapshotWriter& w, const gba::GbaAudio& audio) { audio.serialize(w); }

bool read_audio_section(SnapshotReader& r, gba::GbaAudio& audio) { return audio.deserialize(r); }

}  // namespace kelvarune::debug
