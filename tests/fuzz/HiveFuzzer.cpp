// Reads a fuzzed hive file the way the display does and checks the line rule: every line of
// a used reading is at least the line width long. The parser's keys find each of their values
// by its own name.

#include "FuzzScratchFile.h"
#include "sensors/HiveFile.h"
#include "sensors/SensorFeed.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace corvatine;

void Fail(const std::string& line, const char* what) {
    std::fprintf(stderr, "line \"%s\": %s\n", line.c_str(), what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The parser on its own, as it sees every key of the file.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const HiveKey& key : ParseHiveFile(bytes)) {
        for (const HiveValue& value : key.values) {
            if (FindHiveValue(key, value.name) != &value) {
                std::abort();
            }
        }
    }

    const auto file = fuzzing::ScratchFile("HKEY_CURRENT_USER.reg");
    fuzzing::WriteScratchFile(file, data, size);
    RegistryReader reader(std::make_unique<HiveFileRegistry>(file));
    std::vector<std::string> names;
    OpenSensorSource(reader, names);
    for (const std::string& name : names) {
        if (!name.starts_with('V')) {
            continue;
        }
        for (const bool fullString : {true, false}) {
            std::string line;
            try {
                line = FormatSensorLine(reader, name, fullString, '[');
            } catch (const SensorError&) {
                continue; // not a string: refused, as it should be
            }
            if (CountCharacters(line) < kSensorLineWidth) {
                Fail(line, "shorter than the line width");
            }
        }
    }
    return 0;
}
