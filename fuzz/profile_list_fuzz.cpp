// "ProfileList.ini" as anyone may have edited it, beside a profile file, and the profile
// operations run on what loads: select, add, copy, import, export, rename, delete, reset. After
// every operation the list names only plain ids, each once, the selection lies within it, and a
// list that said it was saved loads back from the folder exactly as it is held; nothing is ever
// written outside the user data folder and the export file.
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "profile/profile_list.h"
#include "profile/profile_names.h"
#include "protocol/usb_interface_record.h"

namespace {

namespace fs = std::filesystem;
using qm::fuzz::check;

constexpr std::string_view kFactory =
    R"({"Device": [{"LightInfo": {"Light": 3}}], "profilename": "factory"})";

struct Owner final : qm::ProfileListOwner {
    int DeviceKind() const override { return kind; }
    std::string UserDataFolder() const override { return folder; }
    std::string DefaultProfileFile() const override { return defaultFile; }
    void ActiveProfileChanged(const std::string&, const std::string&, qm::ProfileChange) override {}

    int kind = qm::DEVICE_KEYBOARD;
    std::string folder;
    std::string defaultFile;
};

// Profiles are named by their creation time: a clock that moves on by a second per call keeps
// runs alike.
qm::ProfileList::WallClock steppingClock() {
    auto when = std::make_shared<std::chrono::system_clock::time_point>(
        std::chrono::sys_days{std::chrono::year{2024} / 3 / 7});
    return [when] { return *when += std::chrono::seconds(1); };
}

void checkList(const qm::ProfileList& list) {
    std::set<std::string> ids;
    for (const qm::ProfileEntry& profile : list.Profiles()) {
        check(qm::IsPlainProfileId(profile.id));
        check(ids.insert(profile.id).second);
    }
    check(list.GetSelectedIndex() >= -1 && list.GetSelectedIndex() < list.GetProfileCount());
}

// What a fresh load of the folder gives must be what the list holds.
void checkSaved(const qm::ProfileList& list, Owner& owner) {
    qm::ProfileList loaded(owner, steppingClock());
    check(loaded.LoadProfileList().ok());
    check(loaded.GetSelectedIndex() == list.GetSelectedIndex());
    check(loaded.GetProfileCount() == list.GetProfileCount());
    for (int i = 0; i < list.GetProfileCount(); ++i) {
        check(loaded.Profiles()[i].id == list.Profiles()[i].id);
        // Kept byte for byte, or as the JSON writer gives back text that is not UTF-8.
        const std::string& name = list.Profiles()[i].name;
        check(loaded.Profiles()[i].name == name ||
              loaded.Profiles()[i].name == qm::fuzz::asWritten(name).asString());
    }
}

}  // namespace

// Input: text parts separated by "~~~" lines: "ProfileList.ini", a profile file (named
// "p1.Json"), a file to import, a new name, and the operations, one byte each.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qm::fuzz::ScratchFolder scratch;
    static const fs::path defaults = [] {
        const fs::path folder = scratch.fresh("DefaultData");
        qm::fuzz::writeFile(folder / "keyboard.Json", kFactory);
        return folder;
    }();
    const auto parts = qm::fuzz::splitParts(qm::fuzz::asText(data, size), 5);
    const fs::path user = scratch.fresh("user");
    const fs::path outside = scratch.fresh("outside");
    qm::fuzz::writeFile(user / "ProfileList.ini", parts[0]);
    qm::fuzz::writeFile(user / "p1.Json", parts[1]);
    qm::fuzz::writeFile(outside / "import.json", parts[2]);
    const std::string newName(parts[3]);
    const std::string_view operations = parts[4].substr(0, 16);

    Owner owner;
    owner.folder = user.string() + "/";
    owner.defaultFile = (defaults / "keyboard.Json").string();
    qm::ProfileList list(owner, steppingClock());
    const qm::ProfileOutcome loaded = list.LoadProfileList();
    checkList(list);
    if (!loaded.ok())
        return 0;
    check(list.GetProfileCount() > 0 && list.GetSelectedIndex() >= 0);
    checkSaved(list, owner);

    for (const char operation : operations) {
        const auto op = static_cast<std::uint8_t>(operation);
        qm::ProfileOutcome out;
        switch (op % 9) {
            case 0:
                out = list.SelectProfile(op / 9 % 8 - 1);
                break;
            case 1:
                out = list.AddProfile();
                break;
            case 2:
                out = list.CopyProfile();
                break;
            case 3:
                out = list.ImportProfile((outside / "import.json").string());
                break;
            case 4:
                out = list.ExportProfile((outside / "export.json").string());
                break;
            case 5:
                out = list.RenameProfile(newName);
                break;
            case 6:
                out = list.DeleteProfile();
                break;
            case 7:
                out = list.ResetProfile();
                break;
            default:
                out = list.LoadProfileList();
                break;
        }
        check(out.ok() || !out.detail.empty());
        checkList(list);
        check(list.GetProfileCount() > 0 && list.GetSelectedIndex() >= 0);
        if (out.ok() && op % 9 != 4)
            checkSaved(list, owner);
    }
    // Nothing but the import and the export file outside the user data folder.
    for (const auto& entry : fs::directory_iterator(outside)) {
        const std::string name = entry.path().filename().string();
        check(name == "import.json" || name == "export.json");
    }
    for (const auto& entry : fs::directory_iterator(scratch.root())) {
        const std::string name = entry.path().filename().string();
        check(name == "DefaultData" || name == "user" || name == "outside");
    }
    return 0;
}
