/*
 * Lists the hardware monitoring chips found in sys/class/hwmon below a given root, with the inputs
 * each one offers. ScanHwmon resolves every class entry to its real directory, finds the chip's
 * name, and then has DevicePath say where the hardware sits and ListInputs gather the readings. An
 * input is recognised by its file name alone: names and labels are read here, the readings
 * themselves are not. Entries that cannot be resolved or have no name are left out, and no state
 * is kept between scans.
 */
#include "sensors/Hwmon.h"

#include "sensors/KernelFiles.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

namespace corvatine {

namespace fs = std::filesystem;

namespace {

/// Names and labels are short words; a driver's or a tree's longer text is cut.
constexpr std::size_t kNameFileLimit = 256;
constexpr std::size_t kLabelFileLimit = 4096;
constexpr std::size_t kNameLength = 32;
constexpr std::size_t kLabelLength = 32;
constexpr std::size_t kMaxIndexDigits = 4;

// No prefix of these kinds begins another, so the order does not matter and ParseInputName can
// settle a file on the first prefix that fits.
constexpr std::array kKinds{SensorKind::Temperature, SensorKind::Fan, SensorKind::Voltage,
                            SensorKind::Power, SensorKind::Current};

struct InputName {
    SensorKind kind;
    int index;
    bool average;
};

/// temp1_input, fan2_input, in0_input, power1_input, power1_average, curr1_input.
std::optional<InputName> ParseInputName(std::string_view file) {
    for (const SensorKind kind : kKinds) {
        const std::string_view prefix = AttributePrefix(kind);
        if (!file.starts_with(prefix)) {
            continue;
        }
        std::string_view rest = file.substr(prefix.size());
        int index = 0;
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
            index = index * 10 + (rest[digits] - '0');
            ++digits;
        }
        // A prefix alone is not enough: intrusion0_alarm starts with "in" but has no digit after
        // it, so it is no voltage input.
        if (digits == 0 || digits > kMaxIndexDigits) {
            return std::nullopt;
        }
        rest.remove_prefix(digits);
        if (rest == "_input") {
            return InputName{kind, index, false};
        }
        if (rest == "_average" && kind == SensorKind::Power) {
            return InputName{kind, index, true};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Compares plain ranges, so the locale has no say and a byte above 127, negative where char is
// signed, simply gives false.
bool IsAsciiAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A file that cannot be read counts as an empty one.
std::string ReadText(const fs::path& file, std::size_t fileLimit, std::size_t textLength) {
    return PrintableText(ReadKernelFile(file, fileLimit).value_or(std::string()), textLength);
}

std::vector<HwmonInput> ListInputs(const fs::path& directory) {
    // Power meters that have both give the instant reading rather than the average.
    std::map<std::pair<SensorKind, int>, HwmonInput> inputs;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::string file = it->path().filename().string();
        const auto name = ParseInputName(file);
        std::error_code typeError;
        if (!name || !it->is_regular_file(typeError)) {
            continue;
        }
        const auto key = std::make_pair(name->kind, name->index);
        // Directory order is unspecified, so both orders must end alike: power1_average seen after
        // power1_input is skipped here, and seen before it is replaced by insert_or_assign below.
        const auto existing = inputs.find(key);
        if (existing != inputs.end() && name->average) {
            continue;
        }
        const std::string stem = AttributePrefix(name->kind) + std::to_string(name->index);
        HwmonInput input;
        input.kind = name->kind;
        input.index = name->index;
        input.label = ReadText(directory / (stem + "_label"), kLabelFileLimit, kLabelLength);
        if (!std::ranges::any_of(input.label, IsAsciiAlphanumeric)) {
            input.label.clear(); // nothing in it to name the input by
        }
        input.file = file;
        std::error_code faultError;
        input.hasFault = fs::exists(directory / (stem + "_fault"), faultError);
        inputs.insert_or_assign(key, std::move(input));
    }
    std::vector<HwmonInput> listed;
    listed.reserve(inputs.size());
    // The map yields inputs by kind and then by number, so temp2 comes before temp10 whatever the
    // directory order.
    for (auto& [key, input] : inputs) {
        listed.push_back(std::move(input));
    }
    return listed;
}

/// The device's path below the root: where the `device` link leads, or else the directory
/// that holds the chip's own directory, unless that is the class directory itself.
std::string DevicePath(const fs::path& chip, const fs::path& realRoot, const fs::path& realClass) {
    std::error_code error;
    const fs::path device = fs::canonical(chip / "device", error);
    if (!error) {
        return device.lexically_relative(realRoot).generic_string();
    }
    // The chip path must already be canonical, as it is compared with realClass as text. Without a
    // device link, sys/devices/virtual/hwmon/hwmon0 gives sys/devices/virtual/hwmon.
    const fs::path parent = chip.parent_path();
    if (parent == realClass) {
        return {};
    }
    return parent.lexically_relative(realRoot).generic_string();
}

} // namespace

// Used both to recognise file names and to build those of labels and fault flags. A kind added to
// kKinds needs a case here, since the empty fallback would match the start of every file name.
const char* AttributePrefix(SensorKind kind) {
    switch (kind) {
    case SensorKind::Temperature:
        return "temp";
    case SensorKind::Fan:
        return "fan";
    case SensorKind::Voltage:
        return "in";
    case SensorKind::Power:
        return "power";
    case SensorKind::Current:
        return "curr";
    }
    return "";
}

std::vector<HwmonChip> ScanHwmon(const fs::path& root) {
    std::vector<HwmonChip> chips;
    const fs::path classDirectory = root / "sys" / "class" / "hwmon";
    std::error_code error;
    const fs::path realRoot = fs::canonical(root, error);
    const fs::path realClass = fs::canonical(classDirectory, error);
    if (error) {
        return chips;
    }
    for (fs::directory_iterator it(classDirectory, error), end; !error && it != end;
         it.increment(error)) {
        // Kept apart from the loop's own error, so that one dangling link skips its entry without
        // ending the walk.
        std::error_code entryError;
        const fs::path real = fs::canonical(it->path(), entryError);
        if (entryError || !fs::is_directory(real, entryError)) {
            continue;
        }
        HwmonChip chip;
        const std::string listed = "sys/class/hwmon/" + it->path().filename().string();
        chip.listedPath = listed;
        chip.directory = real;
        chip.name = ReadText(real / "name", kNameFileLimit, kNameLength);
        if (chip.name.empty()) {
            // Drivers from before the hwmon class kept their attributes in the device.
            chip.directory = real / "device";
            chip.listedPath = listed + "/device";
            chip.name = ReadText(chip.directory / "name", kNameFileLimit, kNameLength);
        }
        if (chip.name.empty()) {
            continue;
        }
        // Takes the resolved class entry rather than chip.directory, which may already end in
        // "device", because DevicePath appends that link itself.
        chip.device = DevicePath(real, realRoot, realClass);
        chip.inputs = ListInputs(chip.directory);
        chips.push_back(std::move(chip));
    }
    // Numbers such as hwmon2 can change between boots, so name and device decide first. The listed
    // path, unique to each entry, only breaks ties, and as text: hwmon10 sorts before hwmon2.
    std::ranges::sort(chips, [](const HwmonChip& a, const HwmonChip& b) {
        return std::tie(a.name, a.device, a.listedPath) < std::tie(b.name, b.device, b.listedPath);
    });
    return chips;
}

} // namespace corvatine
