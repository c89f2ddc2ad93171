// Guest instructions per second of the interpreter (fetch, decode, step) on FuzzARM, a
// CPU-bound ROM, over the flat test bus with the replacement BIOS.
#include <chrono>
#include <cstdio>
#include <string>

#include "support/machine/interp_harness.h"
#include "support/files/paths.h"

int main(int argc, char** argv) {
    const std::string rom = argc > 1 ? argv[1] : kvtest::testrom("fuzzarm/FuzzARM.gba");
    const std::vector<uint8_t> image = kvtest::read_bytes(rom);
    if (image.empty()) {
        std::fprintf(stderr, "bench_interpreter: cannot read %s\n", rom.c_str());
        return 1;
    }
    kvtest::FlatMachine machine(image);
    const auto start = std::chrono::steady_clock::now();
    const kvtest::RunResult result = machine.harness.run(100'000'000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("bench=interpreter rom=%s instructions=%llu cycles=%llu seconds=%.3f insns_per_second=%.0f "
                "stopped_at=0x%08x\n",
                rom.c_str(), static_cast<unsigned long long>(result.instructions),
                static_cast<unsigned long long>(result.cycles), seconds,
                static_cast<double>(result.instructions) / seconds, result.pc);
    return 0;
}
