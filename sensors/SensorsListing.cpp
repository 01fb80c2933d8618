#include "sensors/SensorsListing.h"

#include "sensors/ReadingRounds.h"
#include "sensors/SensorNaming.h"
#include "sensors/SensorText.h"
#include "unicode/Utf8.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <locale>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>

#include <iconv.h>

namespace corvatine {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kDegreeSign = 0xB0;

/// CPU use is a share of time between two samples; this long apart it is worth reading.
constexpr std::chrono::milliseconds kCpuSampleGap{250};

std::size_t Characters(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count_if(
        text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Padded(std::string_view text, std::size_t width) {
    std::string padded(text);
    padded.append(width - std::min(width, Characters(text)), ' ');
    return padded;
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const Utf8Sequence sequence = DecodeUtf8(text, i);
            if (sequence.length == 0) {
                AppendUtf8(out, kReplacementCharacter);
                ++i;
            } else {
                out.append(text.substr(i, sequence.length));
                i += sequence.length;
            }
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\u%04x", byte);
            out += escaped.data();
        } else {
            out += c;
        }
        ++i;
    }
    return out + '"';
}

std::string JsonFlag(ReadingFlag flag) {
    switch (flag) {
    case ReadingFlag::None:
        break;
    case ReadingFlag::Alarm:
        return "\"alarm\"";
    case ReadingFlag::Fault:
        return "\"fault\"";
    case ReadingFlag::NotRead:
        return "\"unread\"";
    case ReadingFlag::NoValue:
        return "\"novalue\"";
    }
    return "null";
}

std::string JsonNumber(const std::optional<double>& value) {
    if (!value || !std::isfinite(*value)) {
        return "null";
    }
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(12);
    out << *value;
    return out.str();
}

} // namespace

std::vector<ListedReading> ReadEveryReading(const std::shared_ptr<LiveSensors>& sensors,
                                            std::chrono::milliseconds timeout) {
    const std::vector<LiveSensorInfo>& listed = sensors->List();
    if (sensors->Find(kCpuUseId)) {
        std::this_thread::sleep_for(kCpuSampleGap);
    }
    // Shared with the reading threads, which a read that never comes back may keep.
    auto values = std::make_shared<std::vector<LiveReading>>(listed.size());
    auto valuesMutex = std::make_shared<std::mutex>();
    std::vector<ListedReading> readings;
    readings.reserve(listed.size());
    {
        ReadingRounds rounds(listed.size(),
                             [sensors, values, valuesMutex](std::size_t which) {
                                 LiveReading reading = sensors->Read(which);
                                 std::string text = reading.text;
                                 const std::lock_guard lock(*valuesMutex);
                                 (*values)[which] = std::move(reading);
                                 return text;
                             },
                             {.period = std::chrono::hours(1)});
        rounds.WaitForRound(timeout);
        for (std::size_t i = 0; i < listed.size(); ++i) {
            std::string text = rounds.Latest(i);
            readings.push_back({listed[i],
                                text.empty() ? std::string(kNotReadMark) : text,
                                {},
                                ReadingFlag::NotRead});
        }
    }
    const std::lock_guard lock(*valuesMutex);
    for (std::size_t i = 0; i < readings.size(); ++i) {
        // A reading past its deadline keeps what it showed: not read.
        if (readings[i].text == (*values)[i].text) {
            readings[i].value = (*values)[i].value;
            readings[i].flag = (*values)[i].flag;
        }
    }
    return readings;
}

std::vector<ListedReading> ReadEveryReading(const LiveSensors& sensors, ReadingProcess& process,
                                            std::chrono::milliseconds timeout) {
    std::vector<std::string> keys;
    for (const LiveSensorInfo& info : sensors.List()) {
        keys.push_back(info.key);
    }
    process.Read(keys);
    process.WaitForRound(timeout);
    std::vector<ListedReading> readings;
    readings.reserve(keys.size());
    for (const LiveSensorInfo& info : sensors.List()) {
        LiveReading reading = process.Latest(info.key);
        if (reading.text.empty()) {
            reading = {std::string(kNotReadMark), std::nullopt, ReadingFlag::NotRead};
        }
        readings.push_back({info, std::move(reading.text), reading.value, reading.flag});
    }
    return readings;
}

std::string ReadingsTable(const std::vector<ListedReading>& readings) {
    using Row = std::array<std::string_view, 6>;
    std::vector<Row> rows{{"NAME", "KEY", "LABEL", "TEXT", "CHIP", "SOURCE"}};
    // An alarm goes after the number, as lm-sensors prints it.
    std::vector<std::string> texts;
    texts.reserve(readings.size());
    for (const ListedReading& reading : readings) {
        const bool alarmApart = reading.flag == ReadingFlag::Alarm && reading.text != kAlarmMark;
        texts.push_back(alarmApart ? reading.text + " " + std::string(kAlarmMark) : reading.text);
        rows.push_back({reading.info.id, reading.info.key, reading.info.label, texts.back(),
                        reading.info.chip, reading.info.file});
    }
    std::array<std::size_t, 5> widths{};
    for (const Row& row : rows) {
        for (std::size_t column = 0; column < widths.size(); ++column) {
            widths[column] = std::max(widths[column], Characters(row[column]));
        }
    }
    std::string table;
    for (const Row& row : rows) {
        for (std::size_t column = 0; column < widths.size(); ++column) {
            table += Padded(row[column], widths[column] + 2);
        }
        table += std::string(row.back()) + '\n';
    }
    return table;
}

std::string ReadingsJson(const std::vector<ListedReading>& readings) {
    std::string json = "[";
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const ListedReading& reading = readings[i];
        json += (i == 0 ? "\n" : ",\n");
        json += "  {\"name\": " + JsonString(reading.info.id) +
                ", \"key\": " + JsonString(reading.info.key) +
                ", \"label\": " + JsonString(reading.info.sensorsLabel) +
                ", \"text\": " + JsonString(reading.text) +
                ", \"value\": " + JsonNumber(reading.value) +
                ", \"flag\": " + JsonFlag(reading.flag) +
                ", \"unit\": " + JsonString(reading.info.unit) +
                ", \"chip\": " + JsonString(reading.info.chip) +
                ", \"source\": " + JsonString(reading.info.file) + "}";
    }
    return json + "\n]\n";
}

std::string InCharset(std::string_view text, const char* charset) {
    const std::string_view name = charset != nullptr ? charset : "";
    if (name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8") {
        return std::string(text);
    }
    iconv_t converter = iconv_open(charset, "UTF-8");
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Sequence sequence = DecodeUtf8(text, i);
        const std::size_t length = sequence.length == 0 ? 1 : sequence.length;
        bool converted = false;
        if (sequence.length != 0 && converter != reinterpret_cast<iconv_t>(-1)) {
            std::string character(text.substr(i, length));
            std::array<char, 16> buffer{};
            char* in = character.data();
            std::size_t inLeft = character.size();
            char* outAt = buffer.data();
            std::size_t outLeft = buffer.size();
            converted =
                iconv(converter, &in, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1) &&
                inLeft == 0;
            // Back to the set's first state, for the next character alone.
            iconv(converter, nullptr, nullptr, &outAt, &outLeft);
            if (converted) {
                out.append(buffer.data(), static_cast<std::size_t>(outAt - buffer.data()));
            }
        } else if (sequence.length != 0 && sequence.codePoint < 0x80) {
            out += text[i];
            converted = true;
        }
        if (!converted) {
            out += sequence.codePoint == kDegreeSign && sequence.length != 0 ? ' ' : '?';
        }
        i += length;
    }
    if (converter != reinterpret_cast<iconv_t>(-1)) {
        iconv_close(converter);
    }
    return out;
}

} // namespace corvatine
