#pragma once
// The system's sound outputs as SDL lists them, for the AUDIO card's device choice.
namespace kelvarune::launcher {

struct AudioDeviceList {
    const char* const* names;  // static storage, valid until the next call
    int count;
};

// At most 16 output devices by name; none when SDL's audio cannot start or lists no device.
AudioDeviceList launcher_audio_output_devices();

}  // namespace kelvarune::launcher
