#pragma once

// A window for the form that keeps what a real one would show and records what it was asked,
// and the world around the form: a registry with readings, a frame output, a settings file.

#include "../TemporaryDirectory.h"
#include "../sensors/FakeRegistry.h"
#include "app/FormView.h"
#include "app/TscrForm.h"
#include "output/FrameOutput.h"
#include "shared/Pixels.h"
#include "shared/Screen.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace corvatine::testing {

inline const char* ModeName(ModeButton button) {
    switch (button) {
    case ModeButton::Graph:
        return "Graph";
    case ModeButton::Text:
        return "Text";
    case ModeButton::Stop:
        return "Stop";
    }
    return "?";
}

inline const char* TimerName(FormTimer timer) {
    switch (timer) {
    case FormTimer::Text:
        return "Text";
    case FormTimer::Graph:
        return "Graph";
    case FormTimer::Hide:
        return "Hide";
    }
    return "?";
}

/// The screen's pixel at (x, y).
inline Pixel32 PixelAt(const Picture& picture, int x, int y) {
    return picture.pixels.at(static_cast<std::size_t>(y) * picture.width + x);
}

class RecordingView final : public FormView {
public:
    struct ErrorBox {
        std::string message;
        std::function<void()> closed;
        bool open = true;
    };

    /// Set once the form exists: the handlers the window's events run.
    TscrForm* form = nullptr;

    // The controls, as the window is built.
    std::optional<ModeButton> checkedMode;
    bool bold = true;
    bool fullString = true;
    std::u16string fontBox;
    int fontListings = 0;
    std::array<std::u16string, 2> spinText{u"10", u"6"};
    std::optional<std::uint32_t> swatch;
    std::array<bool, 3> timers{};

    // The screen.
    Picture bitmap;
    /// The picture last handed to showPicture, as the same object.
    SharedPicture shownPicture;
    int pictureShows = 0;
    std::optional<GraphText> drawnText;
    SharedPicture drawnBackground;
    int draws = 0;
    bool labelsShown = false;
    std::array<std::string, kTextLabelCount> labels{};
    int labelSets = 0;
    int grabs = 0;

    // Dialogs and boxes.
    std::optional<std::uint32_t> colourAnswer;
    std::vector<std::uint32_t> colourPresets;
    std::optional<std::string> pictureAnswer;
    /// What the user does in the readings dialog; whether they press OK.
    std::function<bool(ReadingsDialog&)> readingsAnswer;
    int readingsDialogs = 0;
    int pictureRequests = 0;
    std::vector<ErrorBox> errorBoxes;

    // The window and the notification area.
    bool hidden = false;
    bool areaAvailable = true;
    bool iconAccepted = true;
    int icons = 0;
    int closeRequests = 0;
    bool gone = false;

    /// What the form asked, in order.
    std::vector<std::string> calls;

    // FormView.
    void listFontFamilies() override {
        calls.push_back("listFontFamilies");
        ++fontListings;
    }
    void checkMode(ModeButton button) override {
        calls.push_back(std::string("check ") + ModeName(button));
        // A radio button: its handler runs only when it becomes checked.
        if (checkedMode == button) {
            return;
        }
        checkedMode = button;
        switch (button) {
        case ModeButton::Graph:
            form->run([this] { form->GraphRButtonClick(); });
            break;
        case ModeButton::Text:
            form->run([this] { form->TXTRButtonClick(); });
            break;
        case ModeButton::Stop:
            form->run([this] { form->STOPRButtonClick(); });
            break;
        }
    }
    bool isChecked(CheckBox box) const override {
        return box == CheckBox::Bold ? bold : fullString;
    }
    void setChecked(CheckBox box, bool checked) override {
        (box == CheckBox::Bold ? bold : fullString) = checked;
    }
    std::u16string fontBoxText() const override { return fontBox; }
    void setFontBoxText(const std::u16string& text) override { fontBox = text; }
    std::u16string spinBoxText(SpinBox box) const override { return spinText[index(box)]; }
    void setSpinBoxValue(SpinBox box, int value) override {
        const int shown = std::clamp(value, 0, box == SpinBox::X ? kScreenWidth : kScreenHeight);
        std::u16string text;
        for (const char digit : std::to_string(shown)) {
            text.push_back(static_cast<char16_t>(digit));
        }
        // A box reports a change of its text, from code as well as typed.
        if (text != spinText[index(box)]) {
            type(box, text);
        }
    }
    void setSwatchColour(std::uint32_t colour) override {
        calls.push_back("setSwatchColour");
        swatch = colour;
    }
    void setTimer(FormTimer timer, bool enabled) override {
        calls.push_back(std::string("timer ") + TimerName(timer) + (enabled ? " on" : " off"));
        timers[static_cast<std::size_t>(timer)] = enabled;
    }
    void showPicture(const SharedPicture& picture) override {
        calls.push_back("showPicture");
        ++pictureShows;
        shownPicture = picture;
        bitmap = picture ? *picture : Picture{};
    }
    void drawGraphText(const SharedPicture& background, const GraphText& text) override {
        calls.push_back("drawGraphText");
        ++draws;
        drawnBackground = background;
        drawnText = text;
        bitmap = background ? *background : Picture{};
    }
    void blackOut() override {
        calls.push_back("blackOut");
        for (int y = kBlackout.y; y < std::min(bitmap.height, kBlackout.y + kBlackout.height);
             ++y) {
            for (int x = kBlackout.x; x < std::min(bitmap.width, kBlackout.x + kBlackout.width);
                 ++x) {
                bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width + x] = Rgb32(0, 0, 0);
            }
        }
    }
    void paintGreyRamp() override {
        calls.push_back("paintGreyRamp");
        if (bitmap.pixels.empty()) {
            bitmap.width = kScreenWidth;
            bitmap.height = kScreenHeight;
            bitmap.pixels.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight,
                                 kWindowGreyRgb32);
        }
        PaintGreyRamp(bitmap.pixels.data(), bitmap.width, bitmap.height, bitmap.width);
    }
    SharedPicture screenPicture() const override {
        if (bitmap.pixels.empty()) {
            return nullptr;
        }
        return std::make_shared<const Picture>(bitmap);
    }
    void showTextLabels(bool shown) override {
        calls.push_back(shown ? "labels shown" : "labels hidden");
        labelsShown = shown;
    }
    void setTextLabel(std::size_t index, const std::string& line) override {
        calls.push_back("label " + std::to_string(index) + " " + line);
        ++labelSets;
        labels.at(index) = line;
    }
    void grabScreen(ScreenFrame& frame) override {
        calls.push_back("grabScreen");
        ++grabs;
        // Each grab leaves its number in the frame, so an output tells the frames apart.
        frame.fill(0);
        frame[0] = static_cast<std::uint8_t>(grabs);
    }
    std::optional<std::uint32_t> chooseColour(std::uint32_t initial) override {
        colourPresets.push_back(initial);
        return colourAnswer;
    }
    std::optional<std::string> choosePicture() override {
        ++pictureRequests;
        return pictureAnswer;
    }
    bool editReadings(ReadingsDialog& dialog) override {
        ++readingsDialogs;
        return readingsAnswer ? readingsAnswer(dialog) : false;
    }
    void showErrorBox(const std::string& message, std::function<void()> closed) override {
        calls.push_back("error " + message);
        errorBoxes.push_back({message, std::move(closed), true});
    }
    bool windowHidden() const override { return hidden; }
    bool notificationAreaAvailable() const override { return areaAvailable; }
    bool addNotificationIcon() override {
        calls.push_back("addIcon");
        if (!iconAccepted) {
            return false;
        }
        ++icons;
        return true;
    }
    void removeNotificationIcon() override {
        calls.push_back("removeIcon");
        icons = 0;
    }
    void hideWindow() override {
        calls.push_back("hideWindow");
        hidden = true;
    }
    void keepWithoutNotificationArea() override { calls.push_back("keepWithout"); }
    void restoreWindow() override {
        calls.push_back("restoreWindow");
        hidden = false;
    }
    void closeWindow() override {
        calls.push_back("closeWindow");
        ++closeRequests;
    }

    // The user and the toolkit.
    /// Types `text` into a box; the box reports it.
    void type(SpinBox box, const std::u16string& text) {
        spinText[index(box)] = text;
        form->run(
            [this, box] { box == SpinBox::X ? form->XSpinEditChange() : form->YSpinEditChange(); });
    }
    /// A timer's tick, when it runs.
    void tick(FormTimer timer) {
        if (!timers[static_cast<std::size_t>(timer)]) {
            return;
        }
        switch (timer) {
        case FormTimer::Text:
            form->run([this] { form->Timer1Timer(); });
            break;
        case FormTimer::Graph:
            form->run([this] { form->Timer2Timer(); });
            break;
        case FormTimer::Hide:
            form->run([this] { form->Timer3Timer(); });
            break;
        }
    }
    /// The user closes the window; it goes when the form lets it.
    bool userCloses() {
        if (form->FormCloseQuery()) {
            gone = true;
        }
        return gone;
    }
    /// The closes the form asked for, delivered once its handler has returned.
    void deliverCloseRequests() {
        while (closeRequests > 0 && !gone) {
            --closeRequests;
            userCloses();
        }
    }
    /// The user closes the first open box that shows `message`.
    void closeErrorBox(const std::string& message) {
        const auto box = std::find_if(errorBoxes.begin(), errorBoxes.end(), [&](const auto& each) {
            return each.open && each.message == message;
        });
        if (box == errorBoxes.end()) {
            throw std::logic_error("no open box says " + message);
        }
        box->open = false;
        const std::function<void()> closed = box->closed;
        if (closed) {
            closed();
        }
    }
    std::vector<std::string> openErrors() const {
        std::vector<std::string> open;
        for (const ErrorBox& box : errorBoxes) {
            if (box.open) {
                open.push_back(box.message);
            }
        }
        return open;
    }
    bool timerOn(FormTimer timer) const { return timers[static_cast<std::size_t>(timer)]; }
    /// The calls made since `mark` (a size of `calls` taken before).
    std::vector<std::string> callsSince(std::size_t mark) const {
        return {calls.begin() + static_cast<std::ptrdiff_t>(mark), calls.end()};
    }

private:
    static std::size_t index(SpinBox box) { return box == SpinBox::X ? 0 : 1; }
};

/// An output device that keeps the frames it was sent, and can refuse them.
class RecordingOutput final : public FrameOutput {
public:
    void send(const ScreenFrame& frame) override {
        ++offered;
        if (failing) {
            throw std::runtime_error("Unable to write frame to panel");
        }
        frames.push_back(frame[0]);
    }
    bool takesFrames() const override { return present; }

    bool failing = false;
    bool present = true;
    int offered = 0;
    /// The grab number of each frame received.
    std::vector<std::uint8_t> frames;
};

/// A registry whose listing may change while its key is open, as a sensor program that comes
/// and goes: the form lists it again every few ticks.
class ChangingRegistry final : public RegistryBackend {
public:
    explicit ChangingRegistry(std::shared_ptr<FakeRegistryState> state)
        : inner_(std::move(state)) {}
    bool OpenKey(const std::string& path, RegistryAccess access) override {
        return inner_.OpenKey(path, access);
    }
    std::vector<std::string> ValueNames() override { return inner_.ValueNames(); }
    ValueQuery QueryValueSize(const std::string& name) override {
        return inner_.QueryValueSize(name);
    }
    ValueQuery ReadValue(const std::string& name, std::span<std::uint8_t> buffer) override {
        return inner_.ReadValue(name, buffer);
    }
    bool ListingMayChange() const override { return true; }
    void CloseKey() override { inner_.CloseKey(); }

private:
    FakeRegistry inner_;
};

inline const std::filesystem::path kJpegFixtures =
    std::filesystem::path(CORVATINE_TEST_DATA) / "jpeg";

/// A path as the form keeps it: UTF-8.
inline std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

/// The form in a scratch directory: the readings, the settings file, the start pictures
/// (64 x 64 with readings, 64 x 32 without), and its window.
struct FormRig {
    TemporaryDirectory directory;
    std::filesystem::path settingsFile = directory.path() / "settings.ini";
    std::shared_ptr<FakeRegistryState> registry = std::make_shared<FakeRegistryState>();
    bool listingMayChange = false;
    std::shared_ptr<RecordingOutput> output;
    std::vector<std::string> devicesAsked;
    FormSources sources;
    RecordingView view;
    std::unique_ptr<TscrForm> form;

    FormRig() {
        sources.settingsFile = settingsFile;
        sources.defaultSettings.logo1 = PathText(kJpegFixtures / "colour.jpg");
        sources.defaultSettings.logo2 = PathText(kJpegFixtures / "grey.jpg");
    }

    /// The window is built and start-up runs.
    TscrForm& start() {
        sources.openRegistry = [this]() -> std::unique_ptr<RegistryBackend> {
            if (listingMayChange) {
                return std::make_unique<ChangingRegistry>(registry);
            }
            return std::make_unique<FakeRegistry>(registry);
        };
        if (output) {
            sources.openFrameOutput = [this](const std::string& device) {
                devicesAsked.push_back(device);
                return output;
            };
        }
        form = std::make_unique<TscrForm>(view, sources);
        view.form = form.get();
        form->Start();
        return *form;
    }
};

} // namespace corvatine::testing
