// Which sensor program's readings the Windows program shows, and the system's own figures.

#include "sensors/SensorSource.h"
#include "sensors/SystemFigures.h"

#include <doctest/doctest.h>

using namespace corvatine;

TEST_CASE("the [SENSORS] source and port values") {
    CHECK(ParseSensorSource("auto") == SensorSource::Auto);
    CHECK(ParseSensorSource(" AIDA64 ") == SensorSource::Aida64);
    CHECK(ParseSensorSource("HWiNFO") == SensorSource::Hwinfo);
    CHECK(ParseSensorSource("lhm") == SensorSource::Lhm);
    CHECK(ParseSensorSource("Everest") == SensorSource::Everest);
    CHECK(ParseSensorSource("system") == SensorSource::System);
    CHECK_FALSE(ParseSensorSource("wmi"));
    CHECK_FALSE(ParseSensorSource(""));
    CHECK(ParseSensorPort("8086") == 8086);
    CHECK_FALSE(ParseSensorPort("0"));
    CHECK_FALSE(ParseSensorPort("65536"));
    CHECK_FALSE(ParseSensorPort("80x"));
}

TEST_CASE("auto takes the first source present, in its order") {
    struct Case {
        SourcesPresent present;
        std::optional<SensorSource> current;
        SensorSource expected;
    };
    const Case cases[]{
        {{true, true, true, true}, std::nullopt, SensorSource::Everest},
        {{false, true, true, true}, std::nullopt, SensorSource::Aida64},
        {{false, false, true, true}, std::nullopt, SensorSource::Hwinfo},
        {{false, false, false, true}, std::nullopt, SensorSource::Lhm},
        {{false, false, false, false}, std::nullopt, SensorSource::System},
        // A source that appears later is taken up.
        {{false, true, false, false}, SensorSource::System, SensorSource::Aida64},
        // One that goes with nothing in its place stays, its lines without readings.
        {{false, false, false, false}, SensorSource::Lhm, SensorSource::Lhm},
        {{false, false, false, false}, SensorSource::Hwinfo, SensorSource::Hwinfo},
        // One that goes with another present gives way to it.
        {{false, false, true, false}, SensorSource::Aida64, SensorSource::Hwinfo},
        {{false, false, false, false}, SensorSource::Everest, SensorSource::System},
    };
    for (const Case& c : cases) {
        CHECK(PickSensorSource(SensorSource::Auto, c.present, c.current) == c.expected);
    }
    CHECK(PickSensorSource(SensorSource::Lhm, {true, true, true, false}, std::nullopt) ==
          SensorSource::Lhm);
    CHECK(PickSensorSource(SensorSource::System, {true, true, true, true}, std::nullopt) ==
          SensorSource::System);
    CHECK_FALSE(AddsSystemFigures(SensorSource::Everest));
    CHECK(AddsSystemFigures(SensorSource::Aida64));
}

TEST_CASE("CPU and memory use from Windows' counters") {
    // Kernel time includes the idle time: 100 - 100 * idle / (kernel + user).
    const CpuTimes earlier = CpuTimesOfSystem(1000, 1500, 500);
    const CpuTimes later = CpuTimesOfSystem(1000 + 750, 1500 + 800, 500 + 200);
    CHECK(CpuUsePercent(earlier, later) == 25);
    CHECK(CpuUsePercent(later, later) == std::nullopt);
    CHECK(CpuUsePercent(earlier, CpuTimesOfSystem(1000 + 1000, 1500 + 1000, 500)) == 0);
    CHECK(MemoryUsePercent(16, 4) == 75);
    CHECK(MemoryUsePercent(3, 2) == 33);
    CHECK(MemoryUsePercent(8, 9) == 0);
    CHECK(MemoryUsePercent(0, 0) == std::nullopt);
}
