// libFuzzer target: arbitrary bytes as a datagram received from the network,
// checked as the lights-monitor checks it. A datagram the check accepts is
// exactly the one its reading describes, rebuilt here byte by byte from the
// layout; one it refuses gets one line and leaves the reading alone.
#include "lights/lights_datagram_check.h"
#include "lights/lights_layout.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using namespace lights_layout;

// The datagram the reading describes: header, then each entry with its id
// and its group's colour.
void rebuild(const LightsReading& reading, uint8_t (&datagram)[datagram_size])
{
    std::memcpy(datagram, header.data(), header.size());
    for (size_t group = 0; group < group_count; ++group) {
        for (size_t entry = group_first_entry[group]; entry < group_first_entry[group + 1]; ++entry) {
            uint8_t* bytes = datagram + entry_offset(entry);
            const LightColour& colour = reading.groups[group];
            const uint8_t values[entry_size] = {entry_start, light_ids[entry], 0x00,
                                                colour.red,  colour.green,     colour.blue};
            std::memcpy(bytes, values, entry_size);
        }
    }
}

// A reading no check would fill in: every group (1, 2, 3).
LightsReading untouched()
{
    LightsReading reading;
    for (LightColour& colour : reading.groups) {
        colour = {1, 2, 3};
    }
    return reading;
}

bool same_reading(const LightsReading& a, const LightsReading& b)
{
    return a.groups == b.groups;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LightsReading reading = untouched();
    const std::string problem = check_lights_datagram(data, size, &reading);
    if (!problem.empty()) {
        require(problem.find('\n') == std::string::npos, "a refusal is one line");
        require(same_reading(reading, untouched()), "a refused datagram leaves the reading alone");
        return 0;
    }
    require(size == datagram_size, "an accepted datagram is exactly 152 bytes");
    uint8_t rebuilt[datagram_size];
    rebuild(reading, rebuilt);
    require(std::memcmp(rebuilt, data, datagram_size) == 0, "an accepted datagram is the one its reading describes");

    LightsReading again = untouched();
    require(check_lights_datagram(rebuilt, sizeof rebuilt, &again).empty() && same_reading(again, reading),
            "the rebuilt datagram reads the same");
    return 0;
}
