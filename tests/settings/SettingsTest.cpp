#include <doctest/doctest.h>

#include <functional>
#include <optional>
#include <ostream>

#include "TestFiles.h"
#include "settings/Settings.h"
#include "settings/SettingsLocation.h"

using namespace corvatine;
using namespace corvatine::testing;

namespace corvatine {
// Lets a failed check show both sides when two Settings differ.
std::ostream& operator<<(std::ostream& out, const Settings& settings) {
    return out << "logo1=\"" << settings.logo1 << "\" logo2=\"" << settings.logo2
               << "\" graphMode=" << int(settings.graphMode) << " textX=" << int(settings.textX)
               << " textY=" << int(settings.textY) << " font=\"" << settings.fontName
               << "\" bold=" << settings.bold << " textColor=0x" << std::hex << settings.textColor
               << std::dec << " fullString=" << settings.fullString;
}
} // namespace corvatine

namespace {

#ifdef _WIN32
constexpr std::string_view kNewFileLineEnding = "\r\n";
#else
constexpr std::string_view kNewFileLineEnding = "\n";
#endif

std::string WithNewFileLineEndings(std::string_view text) {
    return WithLineEndings(text, kNewFileLineEnding);
}

Settings DefaultsWith(const std::function<void(Settings&)>& change) {
    Settings settings;
    change(settings);
    return settings;
}

struct LoadCase {
    std::string description;
    std::string content;
    Settings expected;
};

/// A fresh directory with the path of the settings file in it.
struct IniDirectory {
    TemporaryDirectory directory;
    std::filesystem::path iniFile = directory.path() / "settings.ini";
};

} // namespace

TEST_CASE("loading without a usable file gives the defaults") {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"missing file", std::nullopt},
        {"empty file", ""},
        {"binary garbage", BinaryGarbage(16 * 1024)},
        {"other sections only", "[Graphs]\nmode=0\n[FONTS]\nfont=Arial\nstyle=\n"},
    };
    for (const auto& [description, content] : cases) {
        const auto& descriptionShown = description;
        CAPTURE(descriptionShown);
        const IniDirectory dir;
        if (content)
            WriteBytes(dir.iniFile, *content);
        CHECK(LoadSettings(dir.iniFile) == Settings{});
    }
}

TEST_CASE("the installed program's start pictures are in its data directory") {
    const Settings relative = DefaultSettings({});
    CHECK(relative == Settings{});
    const std::filesystem::path data = "/usr/share/corvatine";
    const Settings installed = DefaultSettings(data);
    CHECK(installed.logo1 == (data / "back1.jpg").string());
    CHECK(installed.logo2 == (data / "back2.jpg").string());
    Settings othersUnchanged = installed;
    othersUnchanged.logo1 = relative.logo1;
    othersUnchanged.logo2 = relative.logo2;
    CHECK(othersUnchanged == Settings{});

    // A file's own picture wins over the default; a missing key takes the default given.
    const IniDirectory dir;
    WriteBytes(dir.iniFile, "[GRAPH]\nlogo1=mine.jpg\nmode=0\n");
    const Settings loaded = LoadSettings(dir.iniFile, installed);
    CHECK(loaded.logo1 == "mine.jpg");
    CHECK(loaded.logo2 == installed.logo2);
    CHECK(loaded.graphMode == 0);
    CHECK(LoadSettings(dir.iniFile / "missing", installed) == installed);
}

TEST_CASE("loading converts each key by its type") {
    const LoadCase cases[] = {
        {"style present but empty clears bold", "[FONT]\nstyle=\n",
         DefaultsWith([](Settings& s) { s.bold = false; })},
        {"style of blanks counts as empty", "[FONT]\nstyle=  \n",
         DefaultsWith([](Settings& s) { s.bold = false; })},
        {"style of another value keeps bold", "[FONT]\nstyle=fsItalic\n", Settings{}},
        {"mode 0 is text mode", "[GRAPH]\nmode=0\n",
         DefaultsWith([](Settings& s) { s.graphMode = 0; })},
        {"mode $0 is text mode", "[GRAPH]\nmode=$0\n",
         DefaultsWith([](Settings& s) { s.graphMode = 0; })},
        {"mode 2 is graph mode", "[GRAPH]\nmode=2\n", Settings{}},
        {"mode $1 is graph mode", "[GRAPH]\nmode=$1\n", Settings{}},
        {"mode true is no integer: graph mode", "[GRAPH]\nmode=true\n", Settings{}},
        {"XPosition 300 keeps its low byte", "[GRAPH]\nXPosition=300\n",
         DefaultsWith([](Settings& s) { s.textX = 44; })},
        {"XPosition 200", "[GRAPH]\nXPosition=200\n",
         DefaultsWith([](Settings& s) { s.textX = 200; })},
        {"YPosition -1 keeps its low byte", "[GRAPH]\nYPosition=-1\n",
         DefaultsWith([](Settings& s) { s.textY = 255; })},
        {"YPosition in hex", "[GRAPH]\nYPosition=$10\n",
         DefaultsWith([](Settings& s) { s.textY = 16; })},
        {"color 255 is pure red", "[FONT]\ncolor=255\n",
         DefaultsWith([](Settings& s) { s.textColor = 255; })},
        {"color 0xFF is pure red", "[FONT]\ncolor=0xFF\n",
         DefaultsWith([](Settings& s) { s.textColor = 255; })},
        {"color -1 sets every bit", "[FONT]\ncolor=-1\n",
         DefaultsWith([](Settings& s) { s.textColor = 0xFFFFFFFF; })},
        {"color that is no integer keeps the default", "[FONT]\ncolor=red\n", Settings{}},
        {"FullStr 0", "[FONT]\nFullStr=0\n",
         DefaultsWith([](Settings& s) { s.fullString = false; })},
        {"FullStr that is no integer keeps the default", "[FONT]\nFullStr=no\n", Settings{}},
        {"empty logo is an empty path", "[GRAPH]\nlogo1=\n",
         DefaultsWith([](Settings& s) { s.logo1.clear(); })},
        {"quoted font name", "[FONT]\nfont=\"Courier New\"\n",
         DefaultsWith([](Settings& s) { s.fontName = "Courier New"; })},
        {"names match without case", "[graph]\nMODE=0\nxposition=5\n[font]\nFONT=Arial\n",
         DefaultsWith([](Settings& s) {
             s.graphMode = 0;
             s.textX = 5;
             s.fontName = "Arial";
         })},
        {"keys count in their own section only",
         "[FONT]\nmode=0\nlogo1=x.jpg\n[GRAPH]\nfont=Arial\ncolor=1\n", Settings{}},
    };
    for (const LoadCase& row : cases) {
        CAPTURE(row.description);
        const IniDirectory dir;
        WriteBytes(dir.iniFile, row.content);
        CHECK(LoadSettings(dir.iniFile) == row.expected);
    }
}

TEST_CASE("saving creates a file with both sections") {
    const IniDirectory dir;
    SaveSettings(dir.iniFile, Settings{});
    CHECK(ReadBytes(dir.iniFile) == WithNewFileLineEndings("[GRAPH]\n"
                                                           "logo1=back1.jpg\n"
                                                           "logo2=back2.jpg\n"
                                                           "mode=1\n"
                                                           "XPosition=0\n"
                                                           "YPosition=0\n"
                                                           "\n"
                                                           "[FONT]\n"
                                                           "font=Courier\n"
                                                           "style=fsBold\n"
                                                           "color=65280\n"
                                                           "FullStr=1\n"));
}

TEST_CASE("saved settings load back") {
    const IniDirectory dir;
    Settings settings;
    settings.logo1 = "/home/anna/Bilder/\xD1\x84\xD0\xBE\xD0\xBD 1.jpg";
    settings.logo2 = "";
    settings.graphMode = 0;
    settings.textX = 176;
    settings.textY = 255;
    settings.fontName = "DejaVu Sans Mono";
    settings.bold = false;
    settings.textColor = 0xFFFFFFFF;
    settings.fullString = false;

    SaveSettings(dir.iniFile, settings);
    const std::string saved = ReadBytes(dir.iniFile);
    CHECK(saved == WithNewFileLineEndings("[GRAPH]\n"
                                          "logo1=/home/anna/Bilder/\xD1\x84\xD0\xBE\xD0\xBD 1.jpg\n"
                                          "logo2=\n"
                                          "mode=0\n"
                                          "XPosition=176\n"
                                          "YPosition=255\n"
                                          "\n"
                                          "[FONT]\n"
                                          "font=DejaVu Sans Mono\n"
                                          "style=\n"
                                          "color=-1\n"
                                          "FullStr=0\n"));
    CHECK(LoadSettings(dir.iniFile) == settings);

    // Saving again rewrites each key where it stands: the file does not change.
    SaveSettings(dir.iniFile, settings);
    CHECK(ReadBytes(dir.iniFile) == saved);
}

TEST_CASE("a file in another encoding or with other line ends is saved in its own") {
    const std::filesystem::path fixtures = CORVATINE_TEST_DATA "/ini/";
    for (const std::string name : {"utf16be-bom", "utf16le-no-mark", "bare-cr"}) {
        CAPTURE(name);
        const IniDirectory dir;
        std::filesystem::copy_file(fixtures / (name + ".ini"), dir.iniFile);

        Settings settings = LoadSettings(dir.iniFile);
        CHECK(settings == DefaultsWith([](Settings& s) { s.textX = 21; }));
        settings.graphMode = 0;
        SaveSettings(dir.iniFile, settings);
        CHECK(ReadBytes(dir.iniFile) == ReadBytes(fixtures / (name + ".saved.ini")));
    }
}

TEST_CASE("saving over a hand-edited file keeps its other lines") {
    const IniDirectory dir;
    const std::filesystem::path fixtures = CORVATINE_TEST_DATA "/ini/";
    std::filesystem::copy_file(fixtures / "edited-by-hand.ini", dir.iniFile);

    Settings settings = LoadSettings(dir.iniFile);
    CHECK(settings == DefaultsWith([](Settings& s) {
              s.logo1 = "/home/anna/Pictures/my back.jpg";
              s.graphMode = 0;
              s.textX = 44;
              s.textY = 16;
              s.fontName = "Lucida Console";
              s.bold = false;
              s.textColor = 255;
              s.fullString = false;
          }));

    settings.graphMode = 1;
    settings.bold = true;
    settings.textColor = 0x00FF0000;
    SaveSettings(dir.iniFile, settings);
    CHECK(ReadBytes(dir.iniFile) == ReadBytes(fixtures / "edited-by-hand.saved.ini"));
}

TEST_CASE("a UTF-16LE file loads and is saved in UTF-16LE") {
    const IniDirectory dir;
    WriteBytes(dir.iniFile, Utf16LeFile(u"[GRAPH]\r\nlogo1=Bilder\\фон.jpg\r\nmode=0\r\n"
                                        u"[FONT]\r\nfont=Lucida Console\r\nstyle=\r\n"));

    Settings settings = LoadSettings(dir.iniFile);
    CHECK(settings == DefaultsWith([](Settings& s) {
              s.logo1 = "Bilder\\фон.jpg";
              s.graphMode = 0;
              s.fontName = "Lucida Console";
              s.bold = false;
          }));

    settings.fontName = "Ω Mono";
    SaveSettings(dir.iniFile, settings);
    CHECK(ReadBytes(dir.iniFile) == Utf16LeFile(u"[GRAPH]\r\n"
                                                u"logo1=Bilder\\фон.jpg\r\n"
                                                u"mode=0\r\n"
                                                u"logo2=back2.jpg\r\n"
                                                u"XPosition=0\r\n"
                                                u"YPosition=0\r\n"
                                                u"[FONT]\r\n"
                                                u"font=Ω Mono\r\n"
                                                u"style=\r\n"
                                                u"color=65280\r\n"
                                                u"FullStr=1\r\n"));
}

#ifndef _WIN32
TEST_CASE("a refused save writes none of the keys") {
    const IniDirectory dir;
    const std::string before = "[GRAPH]\n"
                               "logo1=a.jpg\n"
                               "logo2=c.jpg\n"
                               "mode=1\n"
                               "XPosition=10\n"
                               "YPosition=20\n"
                               "[FONT]\n"
                               "font=A\n"
                               "style=fsBold\n"
                               "color=65280\n"
                               "FullStr=1\n";
    WriteBytes(dir.iniFile, before);
    // The keys are written in one replacement of the file: the longer font name passes
    // the limit of the file's size, and no key may change, not even those before it.
    Settings settings;
    settings.logo1 = "b.jpg";
    settings.logo2 = "d.jpg";
    settings.graphMode = 0;
    settings.textX = 11;
    settings.textY = 21;
    settings.fontName = "A font name longer than the old one";
    settings.bold = false;
    settings.textColor = 255;
    settings.fullString = false;

    std::string message;
    {
        const FileSizeLimit limit(static_cast<rlim_t>(before.size()));
        try {
            SaveSettings(dir.iniFile, settings);
        } catch (const SettingsError& error) {
            message = error.what();
        }
    }
    CHECK(message == "Unable to write to " + dir.iniFile.string());
    CHECK(ReadBytes(dir.iniFile) == before);
}
#endif

TEST_CASE("the settings file of a copy with no installed place lies beside the executable") {
    const IniDirectory dir;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.directory.path());
    const SettingsLocation found = LocateSettingsOfThisProgram({});
    std::filesystem::current_path(previous);

    CHECK(found.writtenAtClose == found.readAtStart);
    // Compared as paths: the system may spell the directory with other separators.
    CHECK(found.readAtStart.is_absolute());
    CHECK(found.readAtStart.filename() == "settings.ini");
    CHECK(std::filesystem::equivalent(found.readAtStart.parent_path(), CORVATINE_TEST_PROGRAM_DIR));
}
