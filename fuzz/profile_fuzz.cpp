// Profile files as anyone may have edited or copied them: a profile of each kind (mousepad,
// keyboard, mouse, headset) loaded and every section read, the lighting configuration with its
// custom effect file, the lighting mode lists and "macro.config". Besides the sanitizers, it
// checks that whatever a section reads is what it gives back once written, saved and loaded
// again: a profile the program saves never loses what it read from the file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/model/light_mode_lists.h"
#include "fuzz_support.h"
#include "profile/basic_profile_data.h"
#include "profile/hs6533_profile_data.h"
#include "profile/keyboard_profile_data.h"
#include "profile/mouse_profile_data.h"

namespace {

namespace fs = std::filesystem;
using qm::fuzz::check;

// A factory profile for a damaged file to be repaired from.
constexpr std::string_view kFactory = R"({"Device": [{"LightInfo": {"Light": 3},
    "KeyList": [{"Assignment": 2097193, "DefaultAssignment": 2097193}]}],
    "profilename": "Default", "profileUUID": "factory"})";

enum Kind { Basic, Keyboard, Mouse, Headset, KindCount };

std::unique_ptr<qm::CBasicProfiledata> makeProfile(int kind) {
    switch (kind) {
        case Keyboard:
            return std::make_unique<qm::CKeyboardProfiledata>();
        case Mouse:
            return std::make_unique<qm::CMouseProfiledata>();
        case Headset:
            return std::make_unique<qm::CHs6533Profiledata>();
        default:
            return std::make_unique<qm::CBasicProfiledata>();
    }
}

// What the sections read, gathered so that two loads can be compared.
struct Sections {
    qm::LightInfo light;
    qm::AudioLightInfo audio;
    std::vector<qm::KeyAssignmentRecord> keys;
    qm::SystemStageWords stages{};
    std::vector<qm::RgbaColor> colours;
    int group = 0;
    std::vector<qm::DpiStageRecord> dpi;
    int activeDpi = 0;
    qm::SystemSetStages headset{};
    std::vector<std::vector<int>> curves;
    std::vector<std::string> curveNames;

    bool operator==(const Sections&) const = default;
};

Sections readSections(qm::CBasicProfiledata& profile, int kind) {
    Sections s;
    s.light = profile.ReadLightInfo();
    s.light.Unsaved = {};  // never in the file
    s.audio = profile.ReadAudioLightInfo();
    s.keys = profile.ReadKeyList();
    (void)profile.ReadLightList();
    (void)profile.ReadCustomEffect();
    (void)profile.ReadOtherKeyList();
    if (kind == Keyboard) {
        auto& keyboard = static_cast<qm::CKeyboardProfiledata&>(profile);
        s.stages = keyboard.ReadKeyboardSystemStages();
        s.group = keyboard.ReadCustomLightGroup();
        s.colours = keyboard.ReadCustomLightColors(s.group, 8);
    } else if (kind == Mouse) {
        auto& mouse = static_cast<qm::CMouseProfiledata&>(profile);
        s.dpi = mouse.ReadDpiStages();
        s.activeDpi = mouse.GetActiveDpiStage();
        s.stages = mouse.ReadMouseSystemStages();
        (void)mouse.ReadCorrectInfo();
    } else if (kind == Headset) {
        auto& headset = static_cast<qm::CHs6533Profiledata&>(profile);
        s.headset = headset.ReadSystemSetStages();
        for (int e = -1; e <= 14; ++e)
            s.curves.push_back(headset.ReadPresetEq(e));
        for (int n = 0; n < qm::kMaxCustomEqCurves; ++n)
            s.curves.push_back(headset.ReadCustomEq(n));
        s.curveNames = headset.ReadCustomEqNames();
    }
    return s;
}

void writeSections(qm::CBasicProfiledata& profile, int kind, const Sections& s) {
    profile.WriteLightInfo(s.light);
    profile.WriteAudioLightInfo(s.audio);
    profile.WriteKeyList(s.keys);
    if (kind == Keyboard) {
        auto& keyboard = static_cast<qm::CKeyboardProfiledata&>(profile);
        keyboard.WriteKeyboardSystemStages(s.stages[0], s.stages[1], s.stages[2]);
        check(keyboard.WriteCustomLightGroup(s.group));
        check(keyboard.WriteCustomLightColors(s.colours, s.group));
    } else if (kind == Mouse) {
        auto& mouse = static_cast<qm::CMouseProfiledata&>(profile);
        mouse.WriteDpiStages(s.dpi);
        check(mouse.SetActiveDpiStage(s.activeDpi));
        mouse.WriteMouseSystemStages(s.stages[0], s.stages[1], s.stages[2]);
    } else if (kind == Headset) {
        auto& headset = static_cast<qm::CHs6533Profiledata&>(profile);
        headset.WriteSystemSetStages(s.headset);
        for (int e = 1; e <= 12; ++e)
            check(headset.WritePresetEq(e, s.curves[static_cast<std::size_t>(e + 1)]));
        for (int n = 0; n < qm::kMaxCustomEqCurves; ++n)
            check(headset.WriteCustomEq(n, s.curves[static_cast<std::size_t>(16 + n)]));
        headset.WriteCustomEqNames(s.curveNames);
    }
}

// ReadLightInfo's fallback and the audio page's colour flag are the program's, not the file's.
void normalise(Sections& s) {
    s.audio.ColorTypeFlags = 0;
}

}  // namespace

// Input: a kind byte, then text parts separated by "~~~" lines: the profile file, the lighting
// configuration, its custom effect ("custom.light"), "macro.config" and "default_light.json".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qm::fuzz::ScratchFolder scratch;
    static const fs::path defaults = [] {
        const fs::path folder = scratch.fresh("DefaultData");
        qm::fuzz::writeFile(folder / "factory.Json", kFactory);
        return folder;
    }();
    if (size < 1)
        return 0;
    const int kind = data[0] % KindCount;
    const auto parts = qm::fuzz::splitParts(qm::fuzz::asText(data + 1, size - 1), 5);
    const fs::path user = scratch.fresh("user");
    const std::string profileFile = (user / "profile.Json").string();
    const std::string lightConfig = (user / "velto_light.config").string();
    qm::fuzz::writeFile(profileFile, parts[0]);
    qm::fuzz::writeFile(lightConfig, parts[1]);
    qm::fuzz::writeFile(user / "custom.light", parts[2]);
    qm::fuzz::writeFile(user / "macro.config", parts[3]);
    qm::fuzz::writeFile(user / "default_light.json", parts[4]);

    (void)qm::loadLightModeLists((user / "default_light.json").string(), lightConfig, kind);
    (void)qm::loadMacroNames((user / "macro.config").string());

    auto profile = makeProfile(kind);
    profile->SetDefaultPath((defaults / "factory.Json").string());
    profile->SetProfilePath(profileFile);
    profile->SetLightConfigPath(lightConfig);
    (void)profile->LoadLightConfig(lightConfig);
    (void)profile->LoadActiveEntry(profileFile);
    (void)profile->LoadOtherEntry(profileFile);
    Sections read = readSections(*profile, kind);

    // Written back as read, saved and loaded again by a new object: nothing changes.
    writeSections(*profile, kind, read);
    Sections written = readSections(*profile, kind);
    normalise(read);
    normalise(written);
    check(written == read);
    if (!profile->SaveActiveEntry())
        return 0;
    auto again = makeProfile(kind);
    again->SetDefaultPath((defaults / "factory.Json").string());
    again->SetProfilePath(profileFile);
    (void)again->LoadActiveEntry(profileFile);
    Sections reloaded = readSections(*again, kind);
    normalise(reloaded);
    check(reloaded == read);
    return 0;
}
