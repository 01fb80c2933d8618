// Hide and restore through the notification area, the error box's rules and the frames
// handed to an output device.

#include "RecordingView.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

using namespace corvatine;
using namespace corvatine::testing;

namespace {

// Fires the form's timer, icon, menu and notification area handlers by hand and checks which calls
// each one makes on the recording view. TrayRig starts a form with or without an area, and its
// helpers return only the calls made by one step, so those of start-up do not get in the way. The
// error box and output cases use a plain FormRig, since they need other readings, or an output set
// before start(). Closing a box or asking for a close takes effect only when the test delivers it.
const std::vector<FakeValue> kReadings{{"Value.TCPU", RegistryType::String, Sz("41 C")}};

// The icon is removed before it is added, even if there is none, so hiding twice cannot leave two:
// the view's count goes to 0 and then to 1.
const std::vector<std::string> kHide{"removeIcon", "addIcon", "hideWindow"};

struct TrayRig : FormRig {
    explicit TrayRig(bool areaAvailable) {
        registry->values = kReadings;
        view.areaAvailable = areaAvailable;
        start();
    }
    /// The Hide timer fires; the calls it made.
    std::vector<std::string> autoHide() {
        const std::size_t mark = view.calls.size();
        // The view drops a tick of a timer that is off, so a second autoHide() returns an empty
        // list without reaching the form.
        view.tick(FormTimer::Hide);
        return view.callsSince(mark);
    }
    std::vector<std::string> areaChange(bool available) {
        // Changed before the handler runs, so the form gets the new answer if it asks the view
        // about the area.
        view.areaAvailable = available;
        if (!available) {
            view.icons = 0; // the icon goes with the area
        }
        const std::size_t mark = view.calls.size();
        form->run([&] { form->NotificationAreaChange(available); });
        return view.callsSince(mark);
    }
};

} // namespace

TEST_CASE("the auto-hide hides the window into the notification area, once") {
    TrayRig rig(true);
    CHECK(rig.autoHide() ==
          std::vector<std::string>{"timer Hide off", "removeIcon", "addIcon", "hideWindow"});
    CHECK(rig.view.hidden);
    CHECK(rig.view.icons == 1);
    CHECK_FALSE(rig.view.timerOn(FormTimer::Hide));
    CHECK(rig.autoHide().empty());
}

TEST_CASE("without a notification area the hide waits for one") {
    TrayRig rig(false);
    // The timer goes off although nothing was hidden: from here the hide waits for
    // NotificationAreaChange, not for another tick.
    CHECK(rig.autoHide() == std::vector<std::string>{"timer Hide off"});
    CHECK_FALSE(rig.view.hidden);

    CHECK(rig.areaChange(true) == kHide);
    CHECK(rig.view.hidden);
    CHECK(rig.view.icons == 1);
    // The hide has happened: another area appearing changes nothing.
    rig.view.restoreWindow();
    // The window was restored directly on the view, so the form was not told; it still must not
    // hide again, because the waiting hide was used up by the first area.
    CHECK(rig.areaChange(true).empty());
}

TEST_CASE("an area that appears with no hide waiting changes nothing") {
    TrayRig rig(false);
    // The Hide timer has not ticked yet, so there is no hide to carry out.
    CHECK(rig.areaChange(true).empty());
    CHECK_FALSE(rig.view.hidden);
}

TEST_CASE("the area going away while the window is in it brings the window back") {
    TrayRig rig(true);
    rig.autoHide();
    // The form still asks for the removal, although the icon already went with the area.
    CHECK(rig.areaChange(false) == std::vector<std::string>{"removeIcon", "restoreWindow"});
    CHECK_FALSE(rig.view.hidden);
    // It goes into the next area that appears.
    CHECK(rig.areaChange(true) == kHide);
    // A restore forced by the loss of the area leaves a hide waiting, which the next area carries
    // out. In the case below the window was never hidden, so nothing waits.
    CHECK(rig.view.hidden);
    CHECK(rig.view.icons == 1);
}

TEST_CASE("the area going away while the window is shown changes nothing") {
    TrayRig rig(true);
    CHECK(rig.areaChange(false).empty());
    CHECK(rig.areaChange(true).empty());
    CHECK_FALSE(rig.view.hidden);
}

TEST_CASE("only a double-click or an activation on the icon brings the window back") {
    struct Case {
        const char* title;
        IconMouseEvent event;
        bool restores;
    };
    const Case cases[] = {{"double-click", IconMouseEvent::LeftDoubleClick, true},
                          {"activation", IconMouseEvent::Activate, true},
                          {"left click", IconMouseEvent::LeftClick, false},
                          {"right click", IconMouseEvent::RightClick, false},
                          {"middle click", IconMouseEvent::MiddleClick, false},
                          {"anything else", IconMouseEvent::Other, false}};
    for (const Case& c : cases) {
        CAPTURE(c.title);
        TrayRig rig(true);
        rig.autoHide();
        const std::size_t mark = rig.view.calls.size();
        rig.form->WMIcon(c.event);
        CHECK(rig.view.hidden == !c.restores);
        CHECK(rig.view.icons == (c.restores ? 0 : 1));
        CHECK(rig.view.callsSince(mark) ==
              (c.restores ? std::vector<std::string>{"removeIcon", "restoreWindow"}
                          : std::vector<std::string>{}));
    }
}

TEST_CASE("minimising hides into an area, and without one does nothing") {
    SUBCASE("an area") {
        TrayRig rig(true);
        const std::size_t mark = rig.view.calls.size();
        rig.form->ApplicationEvents1Minimize();
        CHECK(rig.view.callsSince(mark) == kHide);
        // The auto-hide later leaves one icon.
        rig.autoHide();
        CHECK(rig.view.icons == 1);
        CHECK(rig.view.hidden);
    }
    SUBCASE("none") {
        TrayRig rig(false);
        const std::size_t mark = rig.view.calls.size();
        rig.form->ApplicationEvents1Minimize();
        CHECK(rig.view.callsSince(mark).empty());
    }
}

TEST_CASE("an icon the area refuses keeps the window out of the way instead") {
    TrayRig rig(true);
    rig.view.iconAccepted = false;
    // The view records addIcon before it refuses, so the call is listed while no icon is counted.
    // keepWithout then takes the place of hideWindow, which is why hidden stays false.
    CHECK(rig.autoHide() ==
          std::vector<std::string>{"timer Hide off", "removeIcon", "addIcon", "keepWithout"});
    CHECK_FALSE(rig.view.hidden);
}

TEST_CASE("the icon's menu: Show brings the window back, Quit closes it") {
    TrayRig rig(true);
    rig.autoHide();
    rig.form->ShowMenuItemClick();
    CHECK_FALSE(rig.view.hidden);
    CHECK(rig.view.icons == 0);
    CHECK(rig.view.closeRequests == 0);
    rig.form->QuitMenuItemClick();
    CHECK(rig.view.closeRequests == 1);
    // Quit only asks for the close. The view counts the request, and FormCloseQuery runs here,
    // after the menu handler has returned.
    rig.view.deliverCloseRequests();
    CHECK(rig.view.gone);
    CHECK(rig.form->closed());
}

TEST_CASE("the error box shows a message once while it is open") {
    FormRig rig;
    rig.registry->values = {{"Value.BAD", RegistryType::Dword, std::string(4, '\0')}};
    rig.start();
    const std::string error = "Invalid data type for 'Value.BAD'";
    rig.view.tick(FormTimer::Graph);
    rig.view.tick(FormTimer::Graph);
    CHECK(rig.view.errorBoxes.size() == 1);

    // Another message has a box of its own.
    rig.form->showError("Something else");
    CHECK(rig.view.openErrors() == std::vector<std::string>{error, "Something else"});

    rig.view.closeErrorBox(error);
    rig.view.tick(FormTimer::Graph);
    // Three in all, as closed boxes stay in the list: the first report, "Something else", and the
    // first message again, since closing its box lets it be shown anew.
    CHECK(rig.view.errorBoxes.size() == 3);
    CHECK(rig.view.openErrors() == std::vector<std::string>{"Something else", error});
}

TEST_CASE("what waits on an open box runs once it is closed, once") {
    FormRig rig;
    rig.registry->values = kReadings;
    rig.start();
    std::vector<std::string> ran;
    rig.form->showError("Busy", [&] { ran.push_back("first"); });
    rig.form->showError("Busy", [&] { ran.push_back("second"); });
    // Without a callback it joins the open box and adds nothing to run.
    rig.form->showError("Busy");
    CHECK(rig.view.errorBoxes.size() == 1);
    CHECK(ran.empty());
    rig.view.closeErrorBox("Busy");
    CHECK(ran == std::vector<std::string>{"first", "second"});
    // A box closed twice by its toolkit runs nothing again.
    rig.view.errorBoxes[0].closed();
    // closeErrorBox would throw here, as no box is open, so the stored callback is called
    // directly.
    CHECK(ran.size() == 2);
}

TEST_CASE("a failing frame output is reported once and still offered frames") {
    FormRig rig;
    rig.registry->values = kReadings;
    rig.output = std::make_shared<RecordingOutput>();
    // The form and the test share this one object, so the flag can be switched while the form
    // runs.
    rig.output->failing = true;
    rig.start();
    const std::string error = "Unable to write frame to panel";
    CHECK(rig.view.openErrors() == std::vector<std::string>{error});
    rig.view.closeErrorBox(error);

    rig.view.tick(FormTimer::Graph);
    rig.view.tick(FormTimer::Graph);
    // Unlike a bad reading, which is shown again once its box is closed, the output's failure
    // stays reported while it lasts.
    CHECK(rig.view.errorBoxes.size() == 1);
    // One frame from the switch into graph mode and one from each tick; the output counts a frame
    // before it refuses it.
    CHECK(rig.output->offered == 3);

    rig.output->failing = false;
    rig.view.tick(FormTimer::Graph);
    // Grabs 1 to 3 were refused and are not sent again, so the first frame received carries the
    // number 4.
    CHECK(rig.output->frames == std::vector<std::uint8_t>{4});
    CHECK(rig.view.errorBoxes.size() == 1);
}
