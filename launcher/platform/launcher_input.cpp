/*
 * Keeps a table of opened SDL controllers in step with the devices SDL lists. A poll writes one
 * record per device, opens those not yet in the table, reads their gyro on request, and then
 * closes slots whose device it did not report. The rest and button queries look controllers up in
 * the same table by instance id, so they see only what an earlier poll opened. Nothing here pumps
 * SDL events; button and axis values are as fresh as the caller's last pump or update.
 */
#include "launcher/platform/launcher_input.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kSlots = 8;
constexpr int kButtons = 21;
constexpr int kAxes = 6;
// Axis values from -7999 to 7999 count as rest, about a quarter of SDL's 16-bit range, so slight
// stick drift is ignored while 8000 is movement.
constexpr int kAxisRest = 7999;

struct PadSlot {
    int32_t instance_id = 0;
    SDL_GameController* controller = nullptr;  // null: the slot is free
    bool gyro_on = false;
};

PadSlot s_slots[kSlots];

PadSlot* open_slot(int32_t instance_id) {
    for (PadSlot& slot : s_slots) {
        if (slot.controller && slot.instance_id == instance_id) return &slot;
    }
    return nullptr;
}

void close_slot(PadSlot& slot) {
    if (slot.controller) {
        // SDL counts the opens of a controller, so closing ours may not really close it; the
        // sensor is switched off first, or it could keep running for another holder.
        if (slot.gyro_on) SDL_GameControllerSetSensorEnabled(slot.controller, SDL_SENSOR_GYRO, SDL_FALSE);
        SDL_GameControllerClose(slot.controller);
    }
    slot = PadSlot{};
}

void open_into_free_slot(int index, int32_t instance_id, const LauncherPadState& state) {
    for (PadSlot& slot : s_slots) {
        if (slot.controller) continue;
        // If the open fails the id stays behind, but the slot still counts as free because lookups
        // test the controller pointer first.
        slot.instance_id = instance_id;
        slot.controller = SDL_GameControllerOpen(index);
        if (!slot.controller) return;  // tried again on the next poll
        const char* mapping = SDL_GameControllerMapping(slot.controller);
        std::fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n",
                     static_cast<unsigned>(instance_id), state.name, state.guid[0] ? state.guid : "unknown",
                     mapping ? mapping : "");
        // SDL allocates the mapping string for the caller; SDL_free accepts null.
        SDL_free(const_cast<char*>(mapping));
        return;
    }
}

void read_gyro(PadSlot& slot, bool want_gyro, LauncherPadState& state) {
    if (!want_gyro) {
        if (slot.gyro_on) SDL_GameControllerSetSensorEnabled(slot.controller, SDL_SENSOR_GYRO, SDL_FALSE);
        slot.gyro_on = false;
        return;
    }
    // gyro_on is set only when SDL accepts the switch, so a refused one is tried again on the next
    // poll and gyro_valid stays 0 meanwhile.
    if (!slot.gyro_on && SDL_GameControllerHasSensor(slot.controller, SDL_SENSOR_GYRO))
        slot.gyro_on = SDL_GameControllerSetSensorEnabled(slot.controller, SDL_SENSOR_GYRO, SDL_TRUE) == 0;
    float rate[3] = {};
    if (slot.gyro_on && SDL_GameControllerGetSensorData(slot.controller, SDL_SENSOR_GYRO, rate, 3) == 0) {
        state.gyro_valid = 1;
        state.gyro_z = rate[2];
    }
}

void fill_state(int index, int32_t instance_id, LauncherPadState& state) {
    state.instance_id = instance_id;
    const char* name = SDL_GameControllerNameForIndex(index);
    std::snprintf(state.name, sizeof state.name, "%s", name && *name ? name : "Gamepad");
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), state.guid, sizeof state.guid);
}

bool reported(const LauncherPadState* states, int count, int32_t instance_id) {
    for (int i = 0; i < count; ++i) {
        if (states[i].instance_id == instance_id) return true;
    }
    return false;
}

}  // namespace

extern "C" int launcher_input_poll(LauncherPadState* states, int capacity, int want_gyro) {
    if (!states || capacity < 1) return 0;
    // Only the records that can be filled are cleared: with a capacity of 12, records 8 to 11 keep
    // their old contents.
    if (capacity > kSlots) capacity = kSlots;
    std::memset(states, 0, sizeof(LauncherPadState) * capacity);
    int count = 0;
    for (int index = 0; index < SDL_NumJoysticks() && count < capacity; ++index) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        if (!SDL_IsGameController(index) || id < 0) continue;
        LauncherPadState& state = states[count++];
        fill_state(index, id, state);
        if (!open_slot(id)) open_into_free_slot(index, id, state);
        if (PadSlot* slot = open_slot(id)) read_gyro(*slot, want_gyro != 0, state);
    }
    // Closing comes after opening, so a new pad that finds all 8 slots taken is reported at once
    // but opened on the next poll. A pad left out because capacity was too small is closed here as
    // well.
    for (PadSlot& slot : s_slots) {
        if (slot.controller && !reported(states, count, slot.instance_id)) close_slot(slot);
    }
    return count;
}

extern "C" int launcher_input_gamepad_at_rest(int instance_id) {
    const PadSlot* slot = open_slot(instance_id);
    if (!slot) return 1;
    for (int b = 0; b < kButtons; ++b) {
        if (SDL_GameControllerGetButton(slot->controller, static_cast<SDL_GameControllerButton>(b))) return 0;
    }
    for (int a = 0; a < kAxes; ++a) {
        const int v = SDL_GameControllerGetAxis(slot->controller, static_cast<SDL_GameControllerAxis>(a));
        if (v < -kAxisRest || v > kAxisRest) return 0;
    }
    return 1;
}

extern "C" uint32_t launcher_input_gamepad_button_mask(int instance_id) {
    const PadSlot* slot = open_slot(instance_id);
    if (!slot) return 0;
    uint32_t mask = 0;
    for (int b = 0; b < kButtons; ++b) {
        if (SDL_GameControllerGetButton(slot->controller, static_cast<SDL_GameControllerButton>(b))) mask |= 1u << b;
    }
    return mask;
}

extern "C" void launcher_input_shutdown(void) {
    // Has to run while SDL is still up, before launcher_platform_close may quit it, because the
    // slots hold SDL pointers.
    for (PadSlot& slot : s_slots) close_slot(slot);
}
