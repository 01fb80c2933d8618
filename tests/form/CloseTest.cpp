// The close: the settings written, a save that fails, the session's end and its checkpoints.

#include "../settings/TestFiles.h"
#include "RecordingView.h"
#include "settings/Settings.h"

#include <doctest/doctest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace corvatine;
using namespace corvatine::testing;
namespace fs = std::filesystem;

namespace {

const std::vector<FakeValue> kReadings{{"Value.TCPU", RegistryType::String, Sz("41 C")}};

/// While alive, what the process writes to standard error goes to a file.
class StandardErrorCapture {
public:
    explicit StandardErrorCapture(fs::path file) : file_(std::move(file)) {
        std::fflush(stderr);
        saved_ = dup(fileno(stderr));
        capture_ = std::fopen(file_.string().c_str(), "wb");
        dup2(fileno(capture_), fileno(stderr));
    }
    ~StandardErrorCapture() { restore(); }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    /// What was written, standard error given back.
    std::string text() {
        restore();
        return ReadBytes(file_);
    }

private:
    void restore() {
        if (capture_ == nullptr) {
            return;
        }
        std::fflush(stderr);
        dup2(saved_, fileno(stderr));
        close(saved_);
        std::fclose(capture_);
        capture_ = nullptr;
    }

    fs::path file_;
    int saved_ = -1;
    std::FILE* capture_ = nullptr;
};

/// A form whose settings file cannot be written while `blocked`: a directory stands at its
/// place, which reads as no file at start.
struct BlockedRig : FormRig {
    explicit BlockedRig(int closesTried) {
        registry->values = kReadings;
        sources.closesTried = closesTried;
        fs::create_directory(settingsFile);
        start();
    }
    void unblock() { fs::remove(settingsFile); }
    std::string refusal() const { return "Unable to write to " + settingsFile.string(); }
};

} // namespace

TEST_CASE("the close writes the nine settings as the user left them") {
    FormRig rig;
    rig.registry->values = kReadings;
    TscrForm& form = rig.start();
    const std::string picture = PathText(kJpegFixtures / "large.jpg");
    rig.view.checkMode(ModeButton::Text);
    rig.view.type(SpinBox::X, u"30");
    rig.view.type(SpinBox::Y, u"40");
    rig.view.fontBox = u"Liberation Mono";
    form.ComboBox1Click();
    rig.view.bold = false;
    rig.view.fullString = false;
    rig.view.colourAnswer = 0x00112233;
    form.Shape1MouseUp();
    rig.view.pictureAnswer = picture;
    form.OpenBackButtonClick();
    // STOP leaves the mode last entered.
    rig.view.checkMode(ModeButton::Stop);

    CHECK(rig.view.userCloses());
    Settings expected;
    expected.logo1 = picture;
    expected.logo2 = rig.sources.defaultSettings.logo2;
    expected.graphMode = 0;
    expected.textX = 30;
    expected.textY = 40;
    expected.fontName = "Liberation Mono";
    expected.bold = false;
    expected.textColor = 0x00112233;
    expected.fullString = false;
    CHECK(LoadSettings(rig.settingsFile) == expected);
    CHECK(form.closed());
    CHECK(form.exitStatus() == 0);
    CHECK_FALSE(rig.view.timerOn(FormTimer::Text));
    CHECK_FALSE(rig.view.timerOn(FormTimer::Graph));
    CHECK_FALSE(form.Background);
    CHECK_FALSE(form.SensorKey);
    CHECK(rig.registry->closeCount == 1);
    CHECK(rig.view.errorBoxes.empty());
}

TEST_CASE("a save that fails where the window closes after telling the user") {
    BlockedRig rig(1);
    CHECK_FALSE(rig.view.userCloses());
    CHECK(rig.view.openErrors() == std::vector<std::string>{rig.refusal()});
    CHECK_FALSE(rig.view.timerOn(FormTimer::Graph));
    CHECK(rig.form->exitStatus() == 1);
    // The box first: the window goes once the user has read it.
    CHECK(rig.view.closeRequests == 0);
    rig.view.closeErrorBox(rig.refusal());
    CHECK(rig.view.closeRequests == 1);
    rig.view.deliverCloseRequests();
    CHECK(rig.view.gone);
    CHECK(rig.view.errorBoxes.size() == 1);
    CHECK(rig.form->exitStatus() == 1);
}

TEST_CASE("a save that fails where the window stays open for a second close") {
    BlockedRig rig(2);
    CHECK_FALSE(rig.view.userCloses());
    CHECK(rig.view.openErrors() == std::vector<std::string>{rig.refusal()});
    rig.view.closeErrorBox(rig.refusal());
    CHECK(rig.view.closeRequests == 0);
    CHECK_FALSE(rig.view.gone);
    CHECK_FALSE(rig.view.timerOn(FormTimer::Graph));

    SUBCASE("failing again, the window goes after the box") {
        CHECK_FALSE(rig.view.userCloses());
        CHECK(rig.view.openErrors() == std::vector<std::string>{rig.refusal()});
        rig.view.closeErrorBox(rig.refusal());
        rig.view.deliverCloseRequests();
        CHECK(rig.view.gone);
        CHECK(rig.form->exitStatus() == 1);
    }
    SUBCASE("the cause gone, the second close saves and the window goes") {
        rig.unblock();
        CHECK(rig.view.userCloses());
        CHECK(LoadSettings(rig.settingsFile).logo1 == rig.sources.defaultSettings.logo1);
        CHECK(rig.form->exitStatus() == 0);
    }
    // What the first close released is not released again.
    CHECK(rig.registry->closeCount == 1);
}

TEST_CASE("after a close whose save failed the window still works, as one without readings") {
    BlockedRig rig(2);
    rig.output = nullptr;
    CHECK_FALSE(rig.view.userCloses());
    rig.view.closeErrorBox(rig.refusal());

    rig.view.checkMode(ModeButton::Text);
    rig.view.tick(FormTimer::Text);
    CHECK(rig.view.labelSets == 0);
    rig.view.checkMode(ModeButton::Graph);
    rig.view.tick(FormTimer::Graph);
    // The picture was let go with the rest: the ramp gives the clock something to draw on.
    rig.form->CLRButtonClick();
    rig.view.tick(FormTimer::Graph);
    REQUIRE(rig.view.drawnText);
    CHECK(rig.view.drawnText->clock);
    CHECK(rig.view.errorBoxes.size() == 1);

    rig.unblock();
    CHECK(rig.view.userCloses());
    CHECK(LoadSettings(rig.settingsFile).graphMode == 1);
}

TEST_CASE("the controls do nothing once the close has run, though the window stays open") {
    BlockedRig rig(2);
    TscrForm& form = *rig.form;
    const std::size_t before = rig.view.calls.size();
    CHECK(form.runControl([&] { form.CLRButtonClick(); }));
    REQUIRE_FALSE(rig.view.callsSince(before).empty());
    CHECK(rig.view.callsSince(before).front() == "paintGreyRamp");
    CHECK_FALSE(rig.view.userCloses());
    rig.view.closeErrorBox(rig.refusal());
    const std::size_t mark = rig.view.calls.size();

    CHECK_FALSE(form.runControl([&] { form.CLRButtonClick(); }));
    CHECK(rig.view.callsSince(mark).empty());
    // What is no control's event still runs.
    CHECK(form.run([&] { form.CLRButtonClick(); }));
    REQUIRE_FALSE(rig.view.callsSince(mark).empty());
    CHECK(rig.view.callsSince(mark).front() == "paintGreyRamp");
}

TEST_CASE("a tick kept undrawn while hidden is not drawn over the picture a failed close let go") {
    BlockedRig rig(2);
    rig.view.hidden = true;
    rig.view.tick(FormTimer::Graph);
    REQUIRE(rig.view.draws == 0);
    CHECK_FALSE(rig.view.userCloses());
    rig.view.closeErrorBox(rig.refusal());
    rig.view.hidden = false;
    rig.form->FormShow();
    CHECK(rig.view.draws == 0);
    rig.view.checkMode(ModeButton::Text);
    CHECK(rig.view.draws == 0);
}

TEST_CASE("the session's end runs the close once, without a box") {
    FormRig rig;
    rig.registry->values = kReadings;
    TscrForm& form = rig.start();
    CHECK(form.FormSessionEnd());
    CHECK(fs::is_regular_file(rig.settingsFile));
    CHECK(form.closed());
    fs::remove(rig.settingsFile);
    CHECK(form.FormSessionEnd());
    CHECK(rig.view.userCloses());
    CHECK_FALSE(fs::exists(rig.settingsFile));
    CHECK(form.exitStatus() == 0);
}

TEST_CASE("the session's end tries a failed close again, its failure on standard error") {
    BlockedRig rig(2);
    CHECK_FALSE(rig.view.userCloses());
    const std::size_t boxes = rig.view.errorBoxes.size();

    SUBCASE("failing again") {
        StandardErrorCapture capture(rig.directory.path() / "stderr.txt");
        const bool closed = rig.form->FormSessionEnd();
        const std::string reported = capture.text();
        CHECK_FALSE(closed);
        CHECK(reported == "corvatine: " + rig.refusal() + ".\n");
        CHECK(rig.view.errorBoxes.size() == boxes);
        CHECK(rig.form->exitStatus() == 1);
        // The window may go, the user leaving.
        CHECK(rig.view.userCloses());
    }
    SUBCASE("the cause gone") {
        rig.unblock();
        CHECK(rig.form->FormSessionEnd());
        CHECK(fs::is_regular_file(rig.settingsFile));
        // Succeeded now: a later end does not write again.
        fs::remove(rig.settingsFile);
        CHECK(rig.form->FormSessionEnd());
        CHECK_FALSE(fs::exists(rig.settingsFile));
    }
}

TEST_CASE("a checkpoint writes the settings and the program runs on") {
    FormRig rig;
    rig.registry->values = kReadings;
    TscrForm& form = rig.start();
    rig.view.type(SpinBox::X, u"12");
    form.FormCommitData();
    CHECK(LoadSettings(rig.settingsFile).textX == 12);
    CHECK_FALSE(form.closed());
    CHECK(rig.view.timerOn(FormTimer::Graph));
    CHECK(rig.registry->keyOpen);

    rig.view.type(SpinBox::X, u"13");
    form.FormCommitData();
    CHECK(LoadSettings(rig.settingsFile).textX == 13);

    CHECK(rig.view.userCloses());
    fs::remove(rig.settingsFile);
    form.FormCommitData();
    CHECK_FALSE(fs::exists(rig.settingsFile));
}

TEST_CASE("a checkpoint that fails goes to standard error") {
    BlockedRig rig(1);
    StandardErrorCapture capture(rig.directory.path() / "stderr.txt");
    rig.form->FormCommitData();
    const std::string reported = capture.text();
    CHECK(reported == "corvatine: " + rig.refusal() + ".\n");
    CHECK(rig.view.errorBoxes.empty());
    CHECK_FALSE(rig.form->closed());
    CHECK(rig.view.timerOn(FormTimer::Graph));
}
