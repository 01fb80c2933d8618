// Start-up: the settings shown in the controls, the start picture and the start mode.

#include "../settings/TestFiles.h"
#include "RecordingView.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace corvatine;
using namespace corvatine::testing;

namespace {

// Runs the form's start-up against a recording window and checks what reached the controls, the
// timers and the picture. Each case prepares a FormRig first, through the registry values, the
// settings file or the default logos, and calls start() last, because start() builds the form and
// runs its Start() in one go. The checks then read the view's fields for the state start-up ended
// in, and its list of calls where the order matters. These two readings make the registry
// non-empty, which also selects the first logo.
const std::vector<FakeValue> kReadings{{"Value.TCPU", RegistryType::String, Sz("41 C")},
                                       {"Value.FCPU", RegistryType::String, Sz("1875 RPM")}};

// Matches the whole recorded text, arguments included, so "timer Graph on" is not found in a
// recorded "timer Graph off".
bool Called(const RecordingView& view, const std::string& call) {
    return std::find(view.calls.begin(), view.calls.end(), call) != view.calls.end();
}

} // namespace

TEST_CASE("without a settings file the window starts in graph mode with the defaults") {
    FormRig rig;
    rig.registry->values = kReadings;
    TscrForm& form = rig.start();

    CHECK(rig.view.fontListings == 1);
    CHECK(rig.view.bold);
    CHECK(rig.view.fullString);
    CHECK(rig.view.fontBox == u"Courier");
    // The view's boxes begin as 10 and 6, so a 0 here was written by the form.
    CHECK(rig.view.spinText[0] == u"0");
    CHECK(rig.view.spinText[1] == u"0");
    CHECK(form.TextX == 0);
    CHECK(form.TextY == 0);
    CHECK(rig.view.swatch == 0x0000FF00u);
    CHECK(rig.view.checkedMode == ModeButton::Graph);
    CHECK(rig.view.timerOn(FormTimer::Graph));
    CHECK_FALSE(rig.view.timerOn(FormTimer::Text));
    CHECK(rig.view.timerOn(FormTimer::Hide));
    CHECK_FALSE(rig.view.labelsShown);
    CHECK(form.GraphMode == 1);
    CHECK(rig.view.errorBoxes.empty());
    // The start picture is on the screen; nothing takes frames, so none is made.
    REQUIRE(form.Background);
    // Compares the shared object itself, not equal pixels: the form must keep the very picture it
    // handed to showPicture.
    CHECK(rig.view.shownPicture == form.Background);
    CHECK(rig.view.grabs == 0);
    // The hide is timed from the window's start; the font box is filled before anything else.
    CHECK(std::vector<std::string>(rig.view.calls.begin(), rig.view.calls.begin() + 2) ==
          std::vector<std::string>{"timer Hide on", "listFontFamilies"});
}

TEST_CASE("the settings file's values reach the form and its controls") {
    FormRig rig;
    rig.registry->values = kReadings;
    // Has to be set before start(), which gives the form a way to open an output only when the rig
    // already holds one.
    rig.output = std::make_shared<RecordingOutput>();
    WriteBytes(rig.settingsFile, "[GRAPH]\nXPosition=300\nYPosition=200\n"
                                 "[FONT]\nfont=DejaVu Sans Mono\nstyle=\ncolor=255\nFullStr=0\n"
                                 "[OUTPUT]\ndevice=frame.bin\n");
    TscrForm& form = rig.start();

    CHECK_FALSE(rig.view.bold);
    CHECK_FALSE(rig.view.fullString);
    CHECK(rig.view.fontBox == u"DejaVu Sans Mono");
    CHECK(form.FontName == "DejaVu Sans Mono");
    CHECK(rig.view.swatch == 0x000000FFu);
    CHECK(form.TextColor == 0x000000FFu);
    // 300 keeps its low byte, 44; 200 is shown as the box's largest, 132, which the box's
    // change stores back.
    CHECK(rig.view.spinText[0] == u"44");
    CHECK(form.TextX == 44);
    CHECK(rig.view.spinText[1] == u"132");
    // The view clamps 200 to 132 and, as that differs from the box's old text, runs
    // YSpinEditChange, which is how TextY ends at 132. For X, 300 - 256 = 44 is within the
    // screen's width and stays as it is.
    CHECK(form.TextY == 132);
    CHECK(rig.devicesAsked == std::vector<std::string>{"frame.bin"});
    // The switch into graph mode hands the device its first frame.
    CHECK(rig.output->frames.size() == 1);
}

TEST_CASE("a saved text mode starts in text mode on a blacked-out picture") {
    FormRig rig;
    rig.registry->values = kReadings;
    WriteBytes(rig.settingsFile, "[GRAPH]\nmode=0\n");
    TscrForm& form = rig.start();

    CHECK(rig.view.checkedMode == ModeButton::Text);
    CHECK(form.GraphMode == 0);
    CHECK(rig.view.timerOn(FormTimer::Text));
    CHECK_FALSE(rig.view.timerOn(FormTimer::Graph));
    CHECK(rig.view.labelsShown);
    // Graph mode never ran: its timer was never switched on.
    CHECK_FALSE(Called(rig.view, "timer Graph on"));
    const auto picture = std::find(rig.view.calls.begin(), rig.view.calls.end(), "showPicture");
    const auto blackout = std::find(rig.view.calls.begin(), rig.view.calls.end(), "blackOut");
    // Only this search needs the guard: if showPicture were never called, its iterator would be
    // end() and the comparison below would fail by itself.
    REQUIRE(blackout != rig.view.calls.end());
    CHECK(picture < blackout);
    REQUIRE(form.Background);
    // The view blacks out only its own bitmap, so the form's Background must have taken on the
    // darkened picture as well. Pixel (1, 1) lies inside the blacked-out area and (0, 0) outside
    // it, where the logo still shows.
    CHECK(PixelAt(*form.Background, 1, 1) == Rgb32(0, 0, 0));
    CHECK(PixelAt(*form.Background, 0, 0) != Rgb32(0, 0, 0));
}

TEST_CASE("the start picture is the first logo with readings and the second without") {
    struct Case {
        const char* title;
        std::vector<FakeValue> readings;
        int height;
    };
    // Both logos are 64 wide, so the height alone tells which one was loaded.
    const Case cases[] = {{"readings: logo1, 64 x 64", kReadings, 64},
                          {"no readings: logo2, 64 x 32", {}, 32}};
    for (const Case& c : cases) {
        CAPTURE(c.title);
        FormRig rig;
        rig.registry->values = c.readings;
        TscrForm& form = rig.start();
        REQUIRE(form.Background);
        CHECK(form.Background->width == 64);
        CHECK(form.Background->height == c.height);
    }
}

TEST_CASE("a start picture that cannot be loaded leaves the window with no mode") {
    FormRig rig;
    rig.registry->values = kReadings;
    const std::string missing = PathText(rig.directory.path() / "missing.jpg");
    // The readings select logo1, so only that one is broken. logo2 can still be loaded, and the
    // empty Background below shows that the form does not fall back to it.
    rig.sources.defaultSettings.logo1 = missing;
    TscrForm& form = rig.start();

    CHECK(rig.view.openErrors() == std::vector<std::string>{"Cannot open file " + missing});
    CHECK_FALSE(rig.view.checkedMode);
    CHECK_FALSE(rig.view.timerOn(FormTimer::Graph));
    CHECK_FALSE(rig.view.timerOn(FormTimer::Text));
    // The hide timer is switched on before the picture is loaded, so the failure does not stop it.
    CHECK(rig.view.timerOn(FormTimer::Hide));
    CHECK_FALSE(form.Background);
}

TEST_CASE("an unreadable settings file is reported once and left alone at the close") {
    FormRig rig;
    rig.registry->values = kReadings;
    // Past the 16 MiB a settings file may hold; sparse, so it costs no disk.
    WriteBytes(rig.settingsFile, "[FONT]\ncolor=255\n");
    // One byte over the limit: 16 * 1024 * 1024 = 16777216, plus 1.
    const std::uintmax_t size = 16 * 1024 * 1024 + 1;
    // Growing the file keeps the text at its front, so color=255 is still there and would show in
    // TextColor if the file were read.
    std::filesystem::resize_file(rig.settingsFile, size);
    TscrForm& form = rig.start();

    CHECK(rig.view.openErrors() ==
          std::vector<std::string>{"Unable to read " + rig.settingsFile.string() +
                                   ": it is larger than 16 MiB; the settings of this run will "
                                   "not be saved"});
    // The defaults stand in for the values it holds.
    CHECK(form.TextColor == 0x0000FF00u);
    CHECK(rig.view.checkedMode == ModeButton::Graph);

    CHECK(rig.view.userCloses());
    CHECK(form.exitStatus() == 0);
    // A save at the close would have replaced the file with a short one, so the unchanged size
    // shows that none took place.
    CHECK(std::filesystem::file_size(rig.settingsFile) == size);
    // Closed boxes stay in this list too, so the count also rules out a second report during the
    // close.
    CHECK(rig.view.errorBoxes.size() == 1);
}
