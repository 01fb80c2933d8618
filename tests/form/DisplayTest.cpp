// The display's handlers: the mode switches, the two ticks and the controls of graph mode and
// of the background.

#include "RecordingView.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace corvatine;
using namespace corvatine::testing;

namespace {

// Three registry values make two readings. Label.TCPU belongs to TCPU and gives no line of its
// own, so the graph ticks below expect two lines, TCPU and then FCPU. Tests that change a value do
// so in the rig's registry, which has its own copy, so this list serves them all unchanged.
const std::vector<FakeValue> kReadings{{"Value.TCPU", RegistryType::String, Sz("41 C")},
                                       {"Label.TCPU", RegistryType::String, Sz("CPU")},
                                       {"Value.FCPU", RegistryType::String, Sz("1875 RPM")}};

/// Value.A1 ... Value.A<count>, reading "1" ... "<count>".
std::vector<FakeValue> NumberedReadings(int count) {
    std::vector<FakeValue> values;
    // Counting from 1 means that label i, counted from 0, is compared with NumberedLine(i + 1).
    for (int i = 1; i <= count; ++i) {
        values.push_back(
            {"Value.A" + std::to_string(i), RegistryType::String, Sz(std::to_string(i))});
    }
    return values;
}

/// The full line of Value.A<i>: its identifier, blanks, its reading, 12 characters.
std::string NumberedLine(int i) {
    const std::string identifier = "A" + std::to_string(i);
    const std::string reading = std::to_string(i);
    // For i = 3 the identifier takes 2 characters and the reading 1, which leaves 9 blanks. The
    // two must not exceed 12 together: the subtraction is unsigned and would wrap to a huge count.
    return identifier + std::string(12 - identifier.size() - reading.size(), ' ') + reading;
}

// The type alone makes this reading fail, since the other readings here are strings. The error
// names the value in full, with its "Value." prefix.
const FakeValue kBadReading{"Value.BAD", RegistryType::Dword, std::string(4, '\0')};
const std::string kBadReadingError = "Invalid data type for 'Value.BAD'";

/// A form started with `readings` in graph mode, a device taking its frames.
struct GraphRig : FormRig {
    // Everything the form takes up at its start must be set before start(). Starting already sends
    // one frame to the output, and the frame totals below include it.
    explicit GraphRig(std::vector<FakeValue> readings, bool mayChange = false) {
        registry->values = std::move(readings);
        listingMayChange = mayChange;
        output = std::make_shared<RecordingOutput>();
        start();
    }
    TscrForm& f() { return *form; }
};

} // namespace

TEST_CASE("graph to text mode: the blackout, the labels and the text timer") {
    GraphRig rig(kReadings);
    TscrForm& form = rig.f();
    // This copy keeps the loaded picture readable after the form has put another in its place, so
    // that the pixels of both can be compared.
    const SharedPicture loaded = form.Background;
    // Starting the form has already recorded calls. The mark leaves them out, so the list below
    // holds just what the switch did.
    const std::size_t mark = rig.view.calls.size();
    rig.view.checkMode(ModeButton::Text);

    // The order matters. The graph timer stops before the screen is blacked out, the text timer
    // starts once the labels are up, and the grab comes last, so that the frame shows the finished
    // screen.
    CHECK(rig.view.callsSince(mark) == std::vector<std::string>{"check Text", "timer Graph off",
                                                                "blackOut", "labels shown",
                                                                "timer Text on", "grabScreen"});
    CHECK(form.GraphMode == 0);
    // The background becomes the blacked-out screen, top row and left column kept.
    REQUIRE(form.Background);
    CHECK(form.Background != loaded);
    // One pixel inside the blackened area, then one on each kept edge. The edges are compared with
    // the loaded picture and not with fixed colours, so the test does not depend on what the logo
    // shows there.
    CHECK(PixelAt(*form.Background, 5, 5) == Rgb32(0, 0, 0));
    CHECK(PixelAt(*form.Background, 0, 5) == PixelAt(*loaded, 0, 5));
    CHECK(PixelAt(*form.Background, 5, 0) == PixelAt(*loaded, 5, 0));
    // One frame from the start and one from the switch.
    CHECK(rig.output->frames.size() == 2);
}

TEST_CASE("text to graph mode reloads the picture; STOP in between changes nothing") {
    // doctest runs the test case from the top for each SUBCASE, so each gets a rig of its own,
    // newly started in graph mode.
    GraphRig rig(kReadings);
    TscrForm& form = rig.f();

    SUBCASE("from text mode: the picture is loaded again") {
        rig.view.checkMode(ModeButton::Text);
        const SharedPicture blackedOut = form.Background;
        const std::size_t mark = rig.view.calls.size();
        rig.view.checkMode(ModeButton::Graph);
        // The way back mirrors the way out: text timer and labels go first, and the graph timer
        // starts only after the picture is shown.
        CHECK(rig.view.callsSince(mark) ==
              std::vector<std::string>{"check Graph", "timer Text off", "labels hidden",
                                       "showPicture", "timer Graph on", "grabScreen"});
        CHECK(form.GraphMode == 1);
        REQUIRE(form.Background);
        CHECK(form.Background != blackedOut);
        // It is enough that this pixel is not black: the blackout had made it so, and only a newly
        // loaded picture brings a colour back.
        CHECK(PixelAt(*form.Background, 5, 5) != Rgb32(0, 0, 0));
    }
    SUBCASE("graph, STOP, graph: no reload") {
        const SharedPicture loaded = form.Background;
        rig.view.checkMode(ModeButton::Stop);
        CHECK_FALSE(rig.view.timerOn(FormTimer::Graph));
        CHECK_FALSE(rig.view.timerOn(FormTimer::Text));
        // STOP turns the timers off but leaves GraphMode at 1. The field tells which mode the
        // screen was last set up for, not whether a timer runs.
        CHECK(form.GraphMode == 1);
        const int shows = rig.view.pictureShows;
        rig.view.checkMode(ModeButton::Graph);
        // Compared with the count before the click, because starting may have shown the picture
        // already. An unchanged count and the same Background together rule out a reload.
        CHECK(rig.view.pictureShows == shows);
        CHECK(form.Background == loaded);
        CHECK(rig.view.timerOn(FormTimer::Graph));
    }
    SUBCASE("text, STOP, text: no second blackout, the labels stay") {
        rig.view.checkMode(ModeButton::Text);
        const SharedPicture blackedOut = form.Background;
        // Taken after the first switch to text mode, so that its own blackout lies before the
        // mark. The loop below can then find only a second one.
        const std::size_t mark = rig.view.calls.size();
        rig.view.checkMode(ModeButton::Stop);
        // STOP turns off both timers, although only the text timer was running.
        CHECK(rig.view.callsSince(mark) ==
              std::vector<std::string>{"check Stop", "timer Text off", "timer Graph off"});
        CHECK(rig.view.labelsShown);
        CHECK(form.GraphMode == 0);
        rig.view.checkMode(ModeButton::Text);
        // Coming back from STOP still sends a frame, even though the screen was not set up again.
        CHECK(rig.view.callsSince(mark).back() == "grabScreen");
        for (const std::string& call : rig.view.callsSince(mark)) {
            CHECK(call != "blackOut");
        }
        CHECK(form.Background == blackedOut);
        CHECK(rig.view.timerOn(FormTimer::Text));
    }
}

TEST_CASE("the picture graph mode reloads is the first logo with readings, the second without") {
    struct Case {
        const char* title;
        std::vector<FakeValue> readings;
        int height;
    };
    // The two logos have the same width, so the height tells which of them was loaded.
    const Case cases[] = {{"readings: logo1, 64 x 64", kReadings, 64},
                          {"no readings: logo2, 64 x 32", {}, 32}};
    for (const Case& c : cases) {
        // The checks are the same lines for both cases; the title in the failure message tells
        // which case failed.
        CAPTURE(c.title);
        GraphRig rig(c.readings);
        // The detour through text mode is needed. The rig starts in graph mode, and a click on
        // Graph from there would keep the picture it has.
        rig.view.checkMode(ModeButton::Text);
        rig.view.checkMode(ModeButton::Graph);
        REQUIRE(rig.f().Background);
        CHECK(rig.f().Background->height == c.height);
    }
}

TEST_CASE("graph mode whose picture cannot be loaded stays idle") {
    GraphRig rig(kReadings);
    TscrForm& form = rig.f();
    const std::string missing = PathText(rig.directory.path() / "gone.jpg");
    // Set after the start, so the first picture loaded normally and only the reload meets the
    // missing file.
    form.Logo1Path = missing;
    rig.view.checkMode(ModeButton::Text);
    const SharedPicture blackedOut = form.Background;
    rig.view.checkMode(ModeButton::Graph);

    CHECK(rig.view.openErrors() == std::vector<std::string>{"Cannot open file " + missing});
    // The mode has changed to graph although the load failed. The text timer was stopped before
    // the load and the graph timer is not started after it, so neither runs, and the blacked-out
    // screen stays as the background.
    CHECK(form.GraphMode == 1);
    CHECK_FALSE(rig.view.timerOn(FormTimer::Graph));
    CHECK_FALSE(rig.view.timerOn(FormTimer::Text));
    CHECK(form.Background == blackedOut);
}

TEST_CASE("a text tick puts the first six lines in the labels") {
    // One reading more than there are labels, to show that the seventh line is kept in SensorLines
    // but put in no label.
    GraphRig rig(NumberedReadings(7));
    rig.view.checkMode(ModeButton::Text);
    rig.view.tick(FormTimer::Text);

    for (int i = 0; i < kTextLabelCount; ++i) {
        CAPTURE(i);
        CHECK(rig.view.labels[static_cast<std::size_t>(i)] == NumberedLine(i + 1));
    }
    // Counted from the start of the rig, so neither the start nor the mode switch set a label, and
    // the seventh reading did not cause another set.
    CHECK(rig.view.labelSets == kTextLabelCount);
    REQUIRE(rig.f().SensorLines);
    CHECK(rig.f().SensorLines->size() == 7);
    CHECK(rig.view.calls.back() == "grabScreen");
    // One frame each from the start, the switch and this tick.
    CHECK(rig.output->frames.size() == 3);

    SUBCASE("every label is given its line again, the window leaving alone those it shows") {
        rig.registry->Find("Value.A3")->data = Sz("9");
        const std::size_t mark = rig.view.calls.size();
        rig.view.tick(FormTimer::Text);
        std::vector<std::string> expected;
        for (int i = 0; i < kTextLabelCount; ++i) {
            // The changed line is written out, since NumberedLine(3) would still end in "3". "A3",
            // 9 blanks and "9" make 12 characters again.
            expected.push_back("label " + std::to_string(i) + " " +
                               (i == 2 ? "A3" + std::string(9, ' ') + "9" : NumberedLine(i + 1)));
        }
        expected.push_back("grabScreen");
        CHECK(rig.view.callsSince(mark) == expected);
    }
    SUBCASE("a reading that cannot be read leaves every label as it was") {
        rig.registry->Find("Value.A2")->type = RegistryType::Dword;
        // A1 comes before the failing A2 and has a new value too. Label 0 must still show the old
        // "1", which proves that the labels are set only after all the readings were read, never
        // half of them.
        rig.registry->Find("Value.A1")->data = Sz("5");
        const int sets = rig.view.labelSets;
        rig.view.tick(FormTimer::Text);
        CHECK(rig.view.labelSets == sets);
        CHECK(rig.view.labels[0] == NumberedLine(1));
        CHECK(rig.view.openErrors() ==
              std::vector<std::string>{"Invalid data type for 'Value.A2'"});
        // The error does not stop the timer, so the following ticks go on trying.
        CHECK(rig.view.timerOn(FormTimer::Text));
    }
}

TEST_CASE("a label without a line is emptied once the readings are listed again") {
    // A source that may change is listed again every second tick.
    GraphRig rig(NumberedReadings(3), true);
    rig.view.checkMode(ModeButton::Text);
    rig.view.tick(FormTimer::Text);
    CHECK(rig.view.labels[2] == NumberedLine(3));
    // Only Value.A1 is left. The tick above was the first, so the next one is the second and lists
    // the source again.
    rig.registry->values.resize(1);
    const std::size_t mark = rig.view.calls.size();
    rig.view.tick(FormTimer::Text);

    // All six labels are set, those without a line to empty text. That is why "label 1 " and the
    // others end in a blank.
    CHECK(rig.view.callsSince(mark) ==
          std::vector<std::string>{"label 0 " + NumberedLine(1), "label 1 ", "label 2 ", "label 3 ",
                                   "label 4 ", "label 5 ", "grabScreen"});
    CHECK(rig.view.labels[0] == NumberedLine(1));
    CHECK(rig.view.labels[1].empty());
}

TEST_CASE("a text tick without readings keeps the labels and still sends a frame") {
    GraphRig rig({});
    rig.view.checkMode(ModeButton::Text);
    // Written straight into the recording window, so it does not count in labelSets. A tick that
    // emptied the labels would show in both checks below.
    rig.view.labels[0] = "kept";
    const std::size_t frames = rig.output->frames.size();
    rig.view.tick(FormTimer::Text);

    CHECK(rig.view.labelSets == 0);
    CHECK(rig.view.labels[0] == "kept");
    CHECK(rig.output->frames.size() == frames + 1);
    CHECK(rig.view.errorBoxes.empty());
}

TEST_CASE("a graph tick without readings draws the clock on the background") {
    GraphRig rig({});
    rig.view.tick(FormTimer::Graph);

    REQUIRE(rig.view.drawnText);
    const GraphText& text = *rig.view.drawnText;
    // Without readings the text asks for the clock and carries no lines.
    CHECK(text.clock);
    CHECK(text.family == u"MS Sans Serif");
    CHECK(text.bold);
    // The clock has a look of its own: this grey is not the green that TextColor starts with, and
    // the font is not the form's FontName.
    CHECK(text.colour == 0x00C0C0C0u);
    CHECK(text.lines.empty());
    CHECK(rig.view.drawnBackground == rig.f().Background);
    CHECK(rig.view.calls.back() == "grabScreen");
}

TEST_CASE("a graph tick draws each reading 20 pixels below the last, as the controls say") {
    GraphRig rig(kReadings);
    // The boxes give the place of the first line. The second is at the same x and 20 lower: 6 + 20
    // = 26.
    rig.view.type(SpinBox::X, u"10");
    rig.view.type(SpinBox::Y, u"6");
    // Typed into the font box, never picked: the tick draws with it all the same.
    rig.view.fontBox = u"Typed Face";
    rig.view.bold = false;
    // This is the colour the dialog will answer with. Shape1MouseUp opens the dialog, so the
    // answer must be set before it.
    rig.view.colourAnswer = 0x00123456;
    rig.form->Shape1MouseUp();
    rig.view.tick(FormTimer::Graph);

    REQUIRE(rig.view.drawnText);
    const GraphText& text = *rig.view.drawnText;
    CHECK_FALSE(text.clock);
    CHECK(text.family == u"Typed Face");
    CHECK_FALSE(text.bold);
    CHECK(text.colour == 0x00123456u);
    REQUIRE(text.lines.size() == 2);
    CHECK(text.lines[0].x == 10);
    CHECK(text.lines[0].y == 6);
    // Both lines are 12 characters wide. "TCPU" and "41 C" leave 4 blanks between them; "FCPU" and
    // "1875 RPM" fill the width and leave none.
    CHECK(text.lines[0].text == "TCPU    41 C");
    CHECK(text.lines[1].x == 10);
    CHECK(text.lines[1].y == 26);
    CHECK(text.lines[1].text == "FCPU1875 RPM");
    // The tick took the typed font from the box without storing it. FontName changes when a font
    // is picked, as the ComboBox1Click test shows.
    CHECK(rig.f().FontName == "Courier");
    CHECK(rig.view.drawnBackground == rig.f().Background);
}

/// A form started in graph mode with `readings` and the [SENSORS] lines `sensors`.
struct ChoosingRig : FormRig {
    ChoosingRig(std::vector<FakeValue> readings, const std::string& sensors) {
        registry->values = std::move(readings);
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement, before start() needs it. Binary mode keeps the line ends exactly as given.
        std::ofstream(settingsFile, std::ios::binary) << "[SENSORS]\r\n" << sensors;
        start();
    }
    /// Each line of the next graph tick, with its colour.
    std::vector<std::pair<std::string, std::uint32_t>> graphTick() {
        view.tick(FormTimer::Graph);
        std::vector<std::pair<std::string, std::uint32_t>> lines;
        // Nothing has been drawn yet while drawnText is empty; the result is then an empty list.
        if (view.drawnText) {
            for (const GraphText::Line& line : view.drawnText->lines) {
                lines.emplace_back(line.text, line.colour);
            }
        }
        return lines;
    }
    void setReading(const std::string& name, const std::string& text) {
        // The name must be that of a value the rig holds, prefix included, because the result of
        // Find is used unchecked.
        registry->Find(name)->data = Sz(text);
    }
};

const std::vector<FakeValue> kHotReadings{{"Value.TCPU", RegistryType::String, Sz("85 \u00B0C")},
                                          {"Value.TGPU", RegistryType::String, Sz("95 \u00B0C")},
                                          {"Value.FCPU", RegistryType::String, Sz("1875 RPM")},
                                          {"Value.VCPU", RegistryType::String, Sz("1,264 V")}};
// With these thresholds TCPU at 85 lies between warning and critical, TGPU at 95 is past critical,
// and FCPU at 1875 stays below its single threshold of 2000. VCPU has no threshold at all.
const std::string kHotThresholds = "warning.TCPU=80\r\ncritical.TCPU=90\r\n"
                                   "warning.TGPU=80\r\ncritical.TGPU=90\r\n"
                                   "warning.FCPU=2000\r\n";

TEST_CASE("a graph tick draws each line in the colour of the threshold it is past") {
    constexpr std::uint32_t kGreen = 0x0000FF00;
    SUBCASE("amber and red by default; the text colour below") {
        ChoosingRig rig(kHotReadings, kHotThresholds);
        CHECK(rig.graphTick() == std::vector<std::pair<std::string, std::uint32_t>>{
                                     {"TCPU   85 \u00B0C", kDefaultWarningColour},
                                     {"TGPU   95 \u00B0C", kDefaultCriticalColour},
                                     {"FCPU1875 RPM", kGreen},
                                     {"VCPU 1,264 V", kGreen}});
        // The colour of the text as a whole stays the user's text colour; a threshold changes only
        // the colour of its line.
        CHECK(rig.view.drawnText->colour == kGreen);
    }
    SUBCASE("the user's colours") {
        // The colours are decimal numbers in the file: 16711680 is 0x00FF0000. They follow the
        // thresholds and so fall in the same [SENSORS] section.
        ChoosingRig rig(kHotReadings, kHotThresholds + "warning-colour=255\r\n"
                                                       "critical-colour=16711680\r\n");
        const auto lines = rig.graphTick();
        REQUIRE(lines.size() == 4);
        CHECK(lines[0].second == 255u);
        CHECK(lines[1].second == 16711680u);
        CHECK(lines[2].second == kGreen);
    }
    SUBCASE("a value wavering on the line keeps its colour until it is well back") {
        // One rig serves all the steps, because the colour of a tick depends on the one before it.
        ChoosingRig rig(kHotReadings, kHotThresholds);
        // A threshold takes effect at its own value and is given up 2 below it. With the warning
        // at 80, a reading of 79 is green on the way up but stays amber after an 80, and 78 makes
        // it green again. The critical threshold at 90 does the same: 89 stays red after 91, and
        // 88 falls back to amber, being still past 80.
        const std::vector<std::pair<std::string, std::uint32_t>> steps{
            {"79 \u00B0C", kGreen},
            {"80 \u00B0C", kDefaultWarningColour},
            {"79 \u00B0C", kDefaultWarningColour},
            {"80 \u00B0C", kDefaultWarningColour},
            {"78 \u00B0C", kGreen},
            {"79 \u00B0C", kGreen},
            {"91 \u00B0C", kDefaultCriticalColour},
            {"89 \u00B0C", kDefaultCriticalColour},
            {"88 \u00B0C", kDefaultWarningColour}};
        for (const auto& step : steps) {
            CAPTURE(step.first);
            rig.setReading("Value.TCPU", step.first);
            CHECK(rig.graphTick().at(0).second == step.second);
        }
    }
}

TEST_CASE("a reading with its hardware's alarm is critical, its number shown") {
    // No thresholds are set, so a colour other than the text colour can come only from the alarm.
    ChoosingRig rig(kHotReadings, "");
    rig.registry->alarmed = {"Value.FCPU"};
    const auto lines = rig.graphTick();
    REQUIRE(lines.size() == 4);
    CHECK(lines[2] ==
          std::pair<std::string, std::uint32_t>{"FCPU1875 RPM", kDefaultCriticalColour});
    CHECK(lines[0].second == 0x0000FF00u);

    rig.view.checkMode(ModeButton::Text);
    rig.view.tick(FormTimer::Text);
    // The mark for critical is "!". This line already fills its 12 characters, so the mark makes
    // it 13 and no part of the reading is cut off.
    CHECK(rig.view.labels[2] == "!FCPU1875 RPM");
}

TEST_CASE("text mode marks a reading past a threshold; graph and text show the user's names") {
    ChoosingRig rig(kHotReadings, kHotThresholds + "name.TCPU=CPU\r\nname.VCPU=VCORE\r\n");
    // The shorter name gets one more blank, 4 instead of 3, which keeps the reading at the right
    // edge. Graph mode shows no mark, as the colour tells the state.
    CHECK(rig.graphTick().at(0).first == "CPU    85 \u00B0C");
    rig.view.checkMode(ModeButton::Text);
    rig.view.tick(FormTimer::Text);
    // "*" stands for warning and "!" for critical. Where the line has blanks the mark takes the
    // place of one, so the width stays 12: 1 + 3 + 3 + 5.
    CHECK(rig.view.labels[0] == "*CPU   85 \u00B0C");
    CHECK(rig.view.labels[1] == "!TGPU  95 \u00B0C");
    CHECK(rig.view.labels[2] == "FCPU1875 RPM"); // below its one threshold
    CHECK(rig.view.labels[3] == "VCORE1,264 V");
    // Without the full string the names give way to blanks, while the mark and the place of the
    // reading stay as they were.
    rig.view.fullString = false;
    rig.view.tick(FormTimer::Text);
    CHECK(rig.view.labels[0] == "*      85 \u00B0C");
    CHECK(rig.view.labels[3] == "     1,264 V");
}

TEST_CASE("units=fahrenheit: temperatures in degrees Fahrenheit, thresholds in Celsius") {
    ChoosingRig rig(kHotReadings, kHotThresholds + "units=fahrenheit\r\n");
    const auto lines = rig.graphTick();
    REQUIRE(lines.size() == 4);
    // 85 degrees Celsius are 85 * 9 / 5 + 32 = 185 Fahrenheit. The amber colour proves that the
    // Celsius value is compared: 185 would be past the critical threshold of 90 as well.
    CHECK(lines[0] ==
          std::pair<std::string, std::uint32_t>{"TCPU  185 \u00B0F", kDefaultWarningColour});
    CHECK(lines[1] ==
          std::pair<std::string, std::uint32_t>{"TGPU  203 \u00B0F", kDefaultCriticalColour});
    CHECK(lines[2].first == "FCPU1875 RPM");
    rig.view.checkMode(ModeButton::Text);
    rig.view.tick(FormTimer::Text);
    CHECK(rig.view.labels[0] == "*TCPU 185 \u00B0F");
}

TEST_CASE("a graph tick with no picture draws nothing") {
    FormRig rig;
    rig.registry->values = kReadings;
    // No such file exists, so the form starts with an error box and without a background.
    rig.sources.defaultSettings.logo1 = PathText(rig.directory.path() / "missing.jpg");
    rig.start();
    // Closes the box from the start. at(0) throws if that error did not appear, which would end
    // the test here.
    rig.view.closeErrorBox(rig.view.openErrors().at(0));
    rig.view.checkMode(ModeButton::Graph);
    // Required, because a tick with the timer off would not show that it is the missing picture
    // that prevents the drawing.
    REQUIRE(rig.view.timerOn(FormTimer::Graph));
    rig.view.tick(FormTimer::Graph);

    CHECK(rig.view.draws == 0);
    CHECK(rig.view.bitmap.pixels.empty());
    // Closed boxes still count here, so the 1 is the box from the start; neither the click nor the
    // tick added another.
    CHECK(rig.view.errorBoxes.size() == 1);
}

TEST_CASE("hidden, with nothing taking frames, a graph tick is drawn only once shown again") {
    struct Case {
        const char* title;
        bool withOutput;
        bool outputPresent;
        bool drawnWhileHidden;
    };
    // A hidden window is drawn only for an output that takes frames now. One that is still waiting
    // for its device counts as none.
    const Case cases[] = {{"no output", false, false, false},
                          {"an output waiting for its device", true, false, false},
                          {"an output taking frames", true, true, true}};
    for (const Case& c : cases) {
        CAPTURE(c.title);
        FormRig rig;
        rig.registry->values = kReadings;
        if (c.withOutput) {
            rig.output = std::make_shared<RecordingOutput>();
            rig.output->present = c.outputPresent;
        }
        rig.start();
        rig.view.hidden = true;
        rig.view.tick(FormTimer::Graph);
        // Compares two truths, so it also fails when a case draws although it should not.
        CHECK((rig.view.draws == 1) == c.drawnWhileHidden);

        rig.view.hidden = false;
        rig.form->FormShow();
        // The count is 1 in all three cases: the first two draw the waiting tick now, while the
        // third drew it when hidden and must not draw it again.
        CHECK(rig.view.draws == 1);
        REQUIRE(rig.view.drawnText);
        CHECK(rig.view.drawnText->lines.size() == 2);
        // Shown again with nothing new: nothing is drawn twice.
        rig.form->FormShow();
        CHECK(rig.view.draws == 1);
    }
}

TEST_CASE("a tick kept undrawn while hidden is drawn before the switch to text mode blacks out") {
    // No output is set, so the tick stays undrawn while hidden, and the calls expected at the end
    // contain no grabScreen.
    FormRig rig;
    rig.registry->values = kReadings;
    rig.start();
    rig.view.hidden = true;
    rig.view.tick(FormTimer::Graph);
    REQUIRE(rig.view.draws == 0);
    const std::size_t mark = rig.view.calls.size();
    rig.view.checkMode(ModeButton::Text);
    // The top row and the left column the blackout keeps are those of the last tick.
    CHECK(rig.view.callsSince(mark) == std::vector<std::string>{"check Text", "timer Graph off",
                                                                "drawGraphText", "blackOut",
                                                                "labels shown", "timer Text on"});
}

TEST_CASE("a graph tick that fails draws the lines read before it and shows the error") {
    std::vector<FakeValue> readings = kReadings;
    // Put right after Value.TCPU, so that one reading comes before the failure and FCPU after it.
    // A single drawn line then shows that reading stopped there.
    readings.insert(readings.begin() + 1, kBadReading);
    GraphRig rig(readings);
    rig.view.tick(FormTimer::Graph);

    REQUIRE(rig.view.drawnText);
    REQUIRE(rig.view.drawnText->lines.size() == 1);
    CHECK(rig.view.drawnText->lines[0].text == "TCPU    41 C");
    CHECK(rig.view.openErrors() == std::vector<std::string>{kBadReadingError});
    // The error is the last call, so the box opens only after the lines are drawn and the frame is
    // sent.
    CHECK(rig.view.calls.back() == "error " + kBadReadingError);
    CHECK(rig.output->frames.size() == 2);
    // A failed tick leaves the graph timer running.
    CHECK(rig.view.timerOn(FormTimer::Graph));
}

TEST_CASE("the colour swatch: a chosen colour is kept, a cancelled dialog changes nothing") {
    GraphRig rig(kReadings);
    TscrForm& form = rig.f();
    SUBCASE("chosen") {
        rig.view.colourAnswer = 0x00ABCDEF;
        form.Shape1MouseUp();
        CHECK(form.TextColor == 0x00ABCDEFu);
        CHECK(rig.view.swatch == 0x00ABCDEFu);
    }
    SUBCASE("cancelled") {
        const std::size_t mark = rig.view.calls.size();
        // No colourAnswer is set in this subcase, which the dialog reports as cancelled.
        form.Shape1MouseUp();
        CHECK(form.TextColor == 0x0000FF00u);
        CHECK(rig.view.callsSince(mark).empty());
    }
    // Runs after either subcase: the dialog opened once, and with the current colour preset,
    // whatever the answer.
    CHECK(rig.view.colourPresets == std::vector<std::uint32_t>{0x0000FF00u});
}

TEST_CASE("a font picked from the list is the font kept") {
    GraphRig rig(kReadings);
    rig.view.fontBox = u"Schrift \u00FC";
    rig.form->ComboBox1Click();
    // The box holds UTF-16 and FontName UTF-8, in which U+00FC becomes the two bytes C3 BC.
    CHECK(rig.f().FontName == "Schrift \xC3\xBC");
}

TEST_CASE("the X and Y boxes keep the low byte of what is typed, or 0 for no number") {
    struct Case {
        std::u16string typed;
        int value;
    };
    // 300 leaves 300 - 256 = 44 and -1 leaves 255. Blanks around a number do not matter.
    const Case cases[] = {{u"12", 12},  {u" 7 ", 7}, {u"300", 44},
                          {u"-1", 255}, {u"abc", 0}, {u"", 0}};
    GraphRig rig(kReadings);
    for (const Case& c : cases) {
        // Copies the text unit by unit into a narrow string for the failure message, which is
        // enough because the cases are plain ASCII.
        CAPTURE(std::string(c.typed.begin(), c.typed.end()));
        rig.view.type(SpinBox::X, c.typed);
        rig.view.type(SpinBox::Y, c.typed);
        CHECK(rig.f().TextX == c.value);
        CHECK(rig.f().TextY == c.value);
    }
}

TEST_CASE("LOGO shows the chosen picture and keeps its path, even when it is unreadable") {
    GraphRig rig(kReadings);
    TscrForm& form = rig.f();
    const SharedPicture before = form.Background;
    const std::size_t frames = rig.output->frames.size();

    SUBCASE("a picture larger than the screen: its corner") {
        const std::string large = PathText(kJpegFixtures / "large.jpg");
        rig.view.pictureAnswer = large;
        form.OpenBackButtonClick();
        CHECK(form.Logo1Path == large);
        REQUIRE(form.Background);
        // The background is cut to the size of the screen, however large the file's picture is.
        CHECK(form.Background->width == kScreenWidth);
        CHECK(form.Background->height == kScreenHeight);
        CHECK(rig.view.shownPicture == form.Background);
        CHECK(rig.output->frames.size() == frames + 1);
    }
    SUBCASE("a file that is no picture: the error, the old picture, the new path") {
        const std::string missing = PathText(rig.directory.path() / "typed.jpg");
        rig.view.pictureAnswer = missing;
        // Called through run, so that the failure ends in an error box and does not leave the test
        // case as an exception.
        form.run([&] { form.OpenBackButtonClick(); });
        // The path is kept although the load failed, while the background and the shown picture
        // stay the old ones.
        CHECK(form.Logo1Path == missing);
        CHECK(form.Background == before);
        CHECK(rig.view.shownPicture == before);
        CHECK(rig.view.openErrors() == std::vector<std::string>{"Cannot open file " + missing});
    }
    SUBCASE("cancelled") {
        const std::string logo = form.Logo1Path;
        form.OpenBackButtonClick();
        CHECK(form.Logo1Path == logo);
        CHECK(form.Background == before);
        CHECK(rig.output->frames.size() == frames);
    }
    // Holds for all three subcases: one click asks for a picture once, and a failed load does not
    // ask again.
    CHECK(rig.view.pictureRequests == 1);
}

TEST_CASE("Clear makes the grey ramp the background, and the next tick draws on it") {
    GraphRig rig(kReadings);
    TscrForm& form = rig.f();
    const std::size_t frames = rig.output->frames.size();
    form.CLRButtonClick();

    REQUIRE(form.Background);
    // The ramp gets darker from the first corner to the opposite one, from 132 down to 69.
    CHECK(PixelAt(*form.Background, 0, 0) == Rgb32(132, 132, 132));
    CHECK(PixelAt(*form.Background, 63, 63) == Rgb32(69, 69, 69));
    CHECK(rig.output->frames.size() == frames + 1);
    rig.view.tick(FormTimer::Graph);
    CHECK(rig.view.drawnBackground == form.Background);
}
