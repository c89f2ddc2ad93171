// Result words of the audio_tone guest program.
#pragma once

#define AUDIO_TONE_R_READY 0
#define AUDIO_TONE_READY 0x50D0u
