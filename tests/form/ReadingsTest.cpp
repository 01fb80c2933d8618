// The readings dialog on the form: what it lists, what OK saves and shows, what Cancel keeps.

#include "RecordingView.h"

#include <doctest/doctest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace corvatine;
using namespace corvatine::testing;

namespace {

// Five values make three readings, in the order TCPU, FCPU, VCPU. Without a saved choice these are
// rows 0, 1 and 2 of the dialog, and the tests use those numbers. FCPU has no label, so its label
// cell is empty.
const std::vector<FakeValue> kReadings{
    {"Value.TCPU", RegistryType::String, Sz("41 C")},
    {"Label.TCPU", RegistryType::String, Sz("CPU")},
    {"Value.FCPU", RegistryType::String, Sz("1875")},
    {"Value.VCPU", RegistryType::String, Sz("1.21")},
    {"Label.VCPU", RegistryType::String, Sz("CPU Core")},
};

std::string FileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Binary mode returns the line ends as they are in the file. A file that cannot be opened
    // gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> DrawnLines(const RecordingView& view) {
    std::vector<std::string> lines;
    // A tick must have drawn before this is called, as drawnText is used unchecked.
    for (const GraphText::Line& line : view.drawnText->lines) {
        lines.push_back(line.text);
    }
    return lines;
}

/// The rows as the dialog lists them: each row's cells, "x" for a ticked one.
std::vector<std::string> Rows(const ReadingsDialog& dialog) {
    std::vector<std::string> rows;
    for (std::size_t row = 0; row < dialog.size(); ++row) {
        std::string cells = dialog.isShown(row) ? "x" : "-";
        for (const ReadingsColumn column :
             {ReadingsColumn::Name, ReadingsColumn::Label, ReadingsColumn::Now,
              ReadingsColumn::Warning, ReadingsColumn::Critical}) {
            // An empty cell still adds its bar, so a row without thresholds ends in "||".
            cells += "|" + dialog.cellText(row, column);
        }
        rows.push_back(cells);
    }
    return rows;
}

struct ReadingsRig : FormRig {
    explicit ReadingsRig(const std::string& settings = "", bool mayChange = false) {
        registry->values = kReadings;
        listingMayChange = mayChange;
        // Without settings no file is written, and the form starts with none.
        if (!settings.empty()) {
            std::ofstream(settingsFile, std::ios::binary) << settings;
        }
        start();
    }
};

} // namespace

TEST_CASE("the readings dialog lists every reading, those shown first in their order") {
    // "tcpu" finds TCPU, so case does not matter in the list, and the order of the list is the
    // order on the screen.
    ReadingsRig rig("[SENSORS]\nshow=VCPU,tcpu\nname.VCPU=CORE\nwarning.TCPU=70\n");
    CHECK(*rig.form->SensorNames == std::vector<std::string>{"Value.VCPU", "Value.TCPU"});
    std::vector<std::string> listed;
    // This function plays the user while the dialog is open: true stands for OK, false for Cancel.
    rig.view.readingsAnswer = [&](ReadingsDialog& dialog) {
        listed = Rows(dialog);
        return false;
    };
    rig.form->ReadingsMenuItemClick();
    CHECK(rig.view.readingsDialogs == 1);
    // The name cell holds the user's name, CORE, or else the identifier. FCPU is not in the saved
    // list and therefore comes last, unticked.
    CHECK(listed == std::vector<std::string>{"x|CORE|CPU Core|1.21||", "x|TCPU|CPU|41 C|70|",
                                             "-|FCPU||1875||"});
}

TEST_CASE("OK saves the choice to the settings file at once and the screen shows it") {
    ReadingsRig rig("[GRAPH]\nmode=1\n[SENSORS]\nsource=auto\n");
    TscrForm& form = *rig.form;
    form.Timer2Timer();
    // Without a show line all the readings are shown, in the order of the registry.
    CHECK(DrawnLines(rig.view) ==
          std::vector<std::string>{"TCPU    41 C", "FCPU    1875", "VCPU    1.21"});

    rig.view.readingsAnswer = [](ReadingsDialog& dialog) {
        // Untick the fan, move the voltage to the top, rename it, a threshold on the CPU.
        dialog.setShown(1, false);
        // moveUp returns the new row, so the inner call takes VCPU from 2 to 1 and the outer one
        // from 1 to 0. TCPU is now row 1, which is why the edits below use rows 0 and 1.
        CHECK(dialog.moveUp(dialog.moveUp(2)) == 0);
        // The blanks around the name are dropped and the rest is cut to 6 characters: "CPUVOLTS"
        // becomes "CPUVOL".
        CHECK(dialog.setCellText(0, ReadingsColumn::Name, " CPUVOLTS "));
        CHECK(dialog.cellText(0, ReadingsColumn::Name) == "CPUVOL");
        CHECK(dialog.setCellText(1, ReadingsColumn::Warning, "60"));
        // A threshold that is no number is refused and the cell keeps its old content, here empty.
        // OK can still be chosen afterwards.
        CHECK_FALSE(dialog.setCellText(1, ReadingsColumn::Critical, "hot"));
        CHECK(dialog.cellText(1, ReadingsColumn::Critical).empty());
        return true;
    };
    form.ReadingsMenuItemClick();
    CHECK(rig.view.errorBoxes.empty());
    // The existing lines stay in place and the choice is added to its section. Each shown reading
    // gets its three keys, with an empty value where nothing is set; the unticked FCPU gets none.
    CHECK(FileText(rig.settingsFile) == "[GRAPH]\nmode=1\n[SENSORS]\nsource=auto\n"
                                        "show=VCPU,TCPU\n"
                                        "name.VCPU=CPUVOL\nwarning.VCPU=\ncritical.VCPU=\n"
                                        "name.TCPU=\nwarning.TCPU=60\ncritical.TCPU=\n");
    CHECK(*form.SensorNames == std::vector<std::string>{"Value.VCPU", "Value.TCPU"});
    REQUIRE(form.ShownReadings.size() == 2);
    CHECK(form.ShownReadings[0].screenName == "CPUVOL");
    CHECK(form.ShownReadings[1].warning == 60.0);
    CHECK_FALSE(form.ShownReadings[1].critical);

    SUBCASE("the next start shows the same choice") {
        // A second rig starts from the text just saved, which checks that what OK writes can be
        // read back.
        ReadingsRig again(FileText(rig.settingsFile));
        CHECK(*again.form->SensorNames == std::vector<std::string>{"Value.VCPU", "Value.TCPU"});
        CHECK(again.form->ShownReadings[0].screenName == "CPUVOL");
        CHECK(again.form->ShownReadings[1].warning == 60.0);
    }
    SUBCASE("choosing nothing shows the clock on the second picture, and is saved so") {
        rig.view.readingsAnswer = [](ReadingsDialog& dialog) {
            for (std::size_t row = 0; row < dialog.size(); ++row) {
                dialog.setShown(row, false);
            }
            return true;
        };
        form.ReadingsMenuItemClick();
        CHECK(form.SensorNames->empty());
        // The second picture is there as soon as the dialog is answered, before the next tick
        // draws the clock on it.
        CHECK(form.Background->width == 64);
        CHECK(form.Background->height == 32);
        form.Timer2Timer();
        REQUIRE(rig.view.drawnText);
        CHECK(rig.view.drawnText->clock);
        // An empty show line must be written, not left out: a file without the line shows all the
        // readings.
        CHECK(FileText(rig.settingsFile).find("show=\n") != std::string::npos);
    }
}

TEST_CASE("Cancel changes nothing, in the file or on the screen") {
    const std::string settings = "[SENSORS]\nshow=FCPU\n";
    ReadingsRig rig(settings);
    rig.view.readingsAnswer = [](ReadingsDialog& dialog) {
        // FCPU is the saved choice and so row 0; row 1 is the first of the unticked readings.
        dialog.setShown(1, true);
        dialog.setCellText(0, ReadingsColumn::Name, "FAN");
        return false;
    };
    rig.form->ReadingsMenuItemClick();
    // The whole text is compared, so Cancel may not even rewrite the file in another form.
    CHECK(FileText(rig.settingsFile) == settings);
    CHECK(*rig.form->SensorNames == std::vector<std::string>{"Value.FCPU"});
    CHECK(rig.form->ShownReadings[0].screenName.empty());
}

TEST_CASE("a choice that cannot be saved is shown for this run and the failure named") {
    ReadingsRig rig;
    std::filesystem::create_directory(rig.settingsFile); // a folder where the file should be
    rig.view.readingsAnswer = [](ReadingsDialog& dialog) {
        dialog.setShown(0, false);
        return true;
    };
    // run returns false because the handler failed, and the one error box names the file.
    CHECK_FALSE(rig.form->run([&] { rig.form->ReadingsMenuItemClick(); }));
    REQUIRE(rig.view.errorBoxes.size() == 1);
    CHECK(rig.view.errorBoxes[0].message.find(rig.settingsFile.string()) != std::string::npos);
    // The choice takes effect although it could not be saved: TCPU, row 0, is gone from the
    // screen.
    CHECK(*rig.form->SensorNames == std::vector<std::string>{"Value.FCPU", "Value.VCPU"});
}

TEST_CASE("the ticks and the close go on while the dialog is open") {
    SUBCASE("a source listed again, one reading gone, under the dialog's live column") {
        ReadingsRig rig("", true);
        rig.view.readingsAnswer = [&](ReadingsDialog& dialog) {
            rig.registry->values.erase(rig.registry->values.begin()); // Value.TCPU
            // The source is listed again every second tick, so four ticks are enough to notice
            // that the reading is gone.
            for (int tick = 0; tick < 4; ++tick) {
                rig.form->Timer2Timer();
            }
            // The dialog keeps the row of the vanished reading, with nothing in its live column,
            // so the other rows keep their numbers.
            CHECK(dialog.cellText(0, ReadingsColumn::Now).empty());
            CHECK(dialog.cellText(1, ReadingsColumn::Now) == "1875");
            dialog.setShown(1, false);
            return true;
        };
        rig.form->ReadingsMenuItemClick();
        // The screen shows only what the source still has, while the file checked below also keeps
        // TCPU. Its row is still ticked, so the user's choice outlasts the missing reading.
        CHECK(*rig.form->SensorNames == std::vector<std::string>{"Value.VCPU"});
        // A new file takes the system's line ends.
        CHECK(FileText(rig.settingsFile).find("show=TCPU,VCPU") != std::string::npos);
    }
    SUBCASE("the session ends: the close saves, and the dialog's choice is dropped") {
        ReadingsRig rig("[SENSORS]\nshow=FCPU\n");
        rig.view.readingsAnswer = [&](ReadingsDialog& dialog) {
            // The close runs while the dialog is open. It saves the settings but must leave the
            // sensor key usable until the dialog has returned.
            CHECK(rig.form->FormSessionEnd());
            CHECK(rig.form->SensorKey); // the dialog still reads it
            CHECK(dialog.cellText(0, ReadingsColumn::Now) == "1875");
            dialog.setShown(1, true);
            return true;
        };
        rig.form->ReadingsMenuItemClick();
        CHECK_FALSE(rig.form->SensorKey);
        CHECK_FALSE(rig.form->SensorNames);
        // The delayed close happens once, after the dialog, and not a second time.
        CHECK(rig.registry->closeCount == 1);
        const std::string saved = FileText(rig.settingsFile);
        // The line still ends after FCPU, so the row ticked after the close was not saved,
        // although the dialog was answered with OK.
        CHECK(saved.find("show=FCPU\n") != std::string::npos);
        // The file had no [GRAPH] section before, so this one comes from the save at the close.
        CHECK(saved.find("[GRAPH]") != std::string::npos);
    }
}
