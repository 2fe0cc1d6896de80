// quillmark-cli headset show | eq ... | mic ... | monitor ... | voice ...: the headset's audio, set
// as its pages set it: through the audio backend (the sound card's mixer, or the virtual
// headset's audio chip) and into the profile, in the order each change asks for.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "commands.h"
#include "device/transport/transport_result.h"
#include "headset_session.h"
#include "protocol/headset_settings_block.h"

namespace qm::cli {
namespace {

// Bands take -kBandLimit to kBandLimit. eq band checks VALUE against this before the headset is
// attached, so -21 or 21 never reaches it.
constexpr int kBandLimit = 20;

// One name per SystemSetIndex slot, used as the keys of the "profile" object in show's JSON.
// showJson indexes this array by stage position, so its order must follow SystemSetIndex. The
// names are output keys as they stand, so changing a spelling changes the JSON.
constexpr const char* kStageNames[SystemSetIndex::Count] = {
    "MagicEnable", "MagicType",  "EqType",           "CustomEqSeletIndex",
    "MicInSelect", "MicInValue", "MicMoniterSelect", "MicMoniterValue"};

// A value the backend could not read becomes JSON null rather than a number, so a script can tell
// "unknown" from 0.
Json::Value optionalJson(const std::optional<int>& value) {
    return value ? Json::Value(*value) : Json::Value();
}

// The text form of the same rule: an unread value prints as "?".
std::string optionalText(const std::optional<int>& value) {
    return value ? std::to_string(*value) : std::string("?");
}

// Builds show's JSON from two sources side by side. BackendState is what the audio backend reports
// now, each value optional; AudioSettings is the stages the profile holds. Lighting comes from the
// profile data. The key names are fixed, so the object has the same shape whether or not audio is
// available.
Json::Value showJson(CTessarinHS6533Device& headset) {
    const HeadsetAudioState& store = headset.BackendState();
    const SystemSetStages& stages = headset.AudioSettings();
    Json::Value root;
    Json::Value& audio = root["audio"];
    // "reason" is added only when audio is unavailable; when audio is available the key is absent.
    audio["available"] = headset.AudioAvailable();
    if (!headset.AudioAvailable())
        audio["reason"] = headset.AudioUnavailableReason();

    Json::Value& eq = root["equaliser"];
    eq["Enable_EQ_GFX"] = optionalJson(store.eqEnabled);
    Json::Value bands(Json::arrayValue);
    // One entry per band in the backend's list, null for each band it could not read.
    for (const std::optional<int>& band : store.bands)
        bands.append(optionalJson(band));
    eq["bands"] = bands;
    // EqType and CustomEqSeletIndex are the profile's choice, listed beside the live bands, which
    // may not match it.
    eq["EqType"] = stages[SystemSetIndex::EqType];
    eq["CustomEqSeletIndex"] = stages[SystemSetIndex::CustomEqSeletIndex];
    Json::Value curves(Json::arrayValue);
    for (const std::string& name : headset.EqNames())
        curves.append(name);
    eq["curves"] = curves;

    Json::Value& mic = root["microphone"];
    mic["level"] = optionalJson(store.micLevel);
    mic["muted"] = optionalJson(store.micMuted);
    Json::Value& monitor = root["monitor"];
    // monitorPresent is a plain bool, but level and muted may still be null while it is true.
    monitor["present"] = store.monitorPresent;
    monitor["level"] = optionalJson(store.monitorLevel);
    monitor["muted"] = optionalJson(store.monitorMuted);
    Json::Value& voice = root["voice"];
    voice["Enable_MAGICVOICE"] = optionalJson(store.magicEnabled);
    voice["MagicVoice_Selection"] = optionalJson(store.magicSelection);

    Json::Value& profile = root["profile"];
    // Walks every stage. kStageNames has SystemSetIndex::Count entries, so the stage list must not
    // be longer than that.
    for (std::size_t i = 0; i < stages.size(); ++i)
        profile[kStageNames[i]] = stages[i];

    // The lighting fields are read from ProfileData and reported as stored, with no conversion.
    const LightInfo light = headset.ProfileData().ReadLightInfo();
    Json::Value& lighting = root["lighting"];
    lighting["mode"] = light.SelectItem;
    lighting["brightness"] = light.Light;
    lighting["speed"] = light.Speed;
    lighting["direction"] = light.Fx;
    lighting["multicolor"] = light.MultiColor;
    char colour[8];
    // Six hex digits plus the terminator fit the 8-byte buffer. For Red 255, Green 0, Blue 16 the
    // colour is "ff0010".
    std::snprintf(colour, sizeof colour, "%02x%02x%02x", light.Red, light.Green, light.Blue);
    lighting["color"] = colour;
    return root;
}

// The text form of showJson, built from the same sources. It adds two translations: the profile's
// equaliser choice becomes a preset number or an own curve's name, and the live voice effect is
// printed one-based.
void printShow(CTessarinHS6533Device& headset) {
    const HeadsetAudioState& store = headset.BackendState();
    const SystemSetStages& stages = headset.AudioSettings();
    if (!headset.AudioAvailable())
        printOut("audio: unavailable (%s)\n", headset.AudioUnavailableReason().c_str());
    std::string bands;
    for (const std::optional<int>& band : store.bands)
        bands += (bands.empty() ? "" : " ") + optionalText(band);
    printOut("equaliser: %s, bands %s\n",
             !store.eqEnabled ? "?" : (*store.eqEnabled != 0 ? "on" : "off"), bands.c_str());
    const int eqType = stages[SystemSetIndex::EqType];
    // An EqType of 13 is printed as an own-curve selection, looked up through CustomEqSeletIndex.
    // Any other value prints as a preset number.
    if (eqType == 13) {
        const int selected = stages[SystemSetIndex::CustomEqSeletIndex];
        const auto& names = headset.EqNames();
        // An index that is negative or past the end of EqNames prints "(none selected)". The
        // quoted temporary string lives to the end of the full expression, so its c_str stays
        // valid for the printOut call.
        printOut("profile: own curve %s\n",
                 selected >= 0 && selected < static_cast<int>(names.size())
                     ? ("\"" + names[static_cast<std::size_t>(selected)] + "\"").c_str()
                     : "(none selected)");
    } else {
        printOut("profile: preset %d\n", eqType);
    }
    std::string curves;
    for (const std::string& name : headset.EqNames())
        curves += (curves.empty() ? "" : ", ") + ("\"" + name + "\"");
    printOut("own curves: %s\n", curves.empty() ? "none" : curves.c_str());
    printOut("microphone: level %s, %s\n", optionalText(store.micLevel).c_str(),
             !store.micMuted ? "mute ?" : (*store.micMuted ? "muted" : "on"));
    // A level line is printed only when the backend reports a monitor control; otherwise the line
    // reads "monitoring: none".
    if (store.monitorPresent)
        printOut("monitoring: level %s, %s\n", optionalText(store.monitorLevel).c_str(),
                 !store.monitorMuted ? "mute ?" : (*store.monitorMuted ? "muted" : "on"));
    else
        printOut("monitoring: none\n");
    // The live effect is printed as magicSelection + 1, so a selection of 0 shows as "effect 1",
    // the numbering voice effect takes. The profile's MagicType is printed as stored. The
    // to_string temporary lives until printOut returns.
    printOut("voice changer: %s, effect %s (profile: %s, effect %d)\n",
             !store.magicEnabled ? "?" : (*store.magicEnabled ? "on" : "off"),
             store.magicSelection ? std::to_string(*store.magicSelection + 1).c_str() : "?",
             stages[SystemSetIndex::MagicEnable] ? "on" : "off", stages[SystemSetIndex::MagicType]);
    const LightInfo light = headset.ProfileData().ReadLightInfo();
    printOut(
        "lighting: mode %d, brightness %d, speed %d, direction %d, multicolor %d, color "
        "%02x%02x%02x\n",
        light.SelectItem, light.Light, light.Speed, light.Fx, light.MultiColor, light.Red,
        light.Green, light.Blue);
}

// The line for a change that did not go through; 0 when it did.
int finish(CTessarinHS6533Device& headset, int result, const std::string& what) {
    // Every outcome except kResultOk prints one line and returns 1. kResultProfileNotSaved means
    // the headset took the change but the file was not written. kResultAudioFailed adds the
    // unavailability reason only when audio is unavailable. Any other code is worded by
    // resultMessage for "headset".
    switch (result) {
        case kResultOk:
            return 0;
        case kResultProfileNotSaved:
            printError(what + " went through, but the profile file could not be saved");
            return 1;
        case kResultAudioFailed:
            printError(what + " was refused by the headset's audio" +
                       (headset.AudioAvailable() ? std::string()
                                                 : " (" + headset.AudioUnavailableReason() + ")"));
            return 1;
        default:
            printError(what + " failed: " + resultMessage("headset", result));
            return 1;
    }
}

using Action = std::function<int(HeadsetSession&, CTessarinHS6533Device&)>;

// Attaches a session for one command, runs action on it and returns action's status. A failed
// attach returns 1 without calling action, relying on attach's own message. The session is a
// local, so it outlives the action but not this call.
int runHeadset(Context& context, const Action& action) {
    HeadsetSession session(context);
    if (!session.attach())
        return 1;
    return action(session, session.headset());
}

// Our own range check: one line and status 1, nothing sent.
bool inRange(int value, int low, int high, const std::string& what) {
    // Both bounds are inclusive. For example, inRange(21, -20, 20, "a band") prints "a band takes
    // -20 to 20; 21 is out of range".
    if (value >= low && value <= high)
        return true;
    printError(what + " takes " + std::to_string(low) + " to " + std::to_string(high) + "; " +
               std::to_string(value) + " is out of range");
    return false;
}

// Only the exact lowercase words count, so "On" or "1" is refused. nullopt is returned after the
// message has been printed.
std::optional<bool> onOff(const std::string& word, const std::string& what) {
    if (word == "on")
        return true;
    if (word == "off")
        return false;
    printError(what + " takes on or off, not '" + word + "'");
    return std::nullopt;
}

// CLI11 calls the callback only when sub is parsed, so chosen ends up holding the run of the leaf
// given on the command line. run executes later, after parsing, with the Context. chosen is
// captured by reference and must outlive parsing.
void choose(CLI::App* sub, Command& chosen, std::function<int(Context&)> run) {
    sub->callback([&chosen, run] { chosen = run; });
}

void addEqCommands(CLI::App& headset, Command& chosen) {
    CLI::App* eq = headset.add_subcommand("eq", "The equaliser: presets, bands and own curves");
    eq->require_subcommand(1);

    // Option targets live in shared_ptrs. CLI11 writes into them while parsing, and the run
    // lambdas capture the pointers, so each value is still there when run executes after this
    // function has returned.
    auto n = std::make_shared<int>(0);
    CLI::App* preset = eq->add_subcommand("preset", "Choose preset curve N (1-12)");
    // The range is checked in the run callback through inRange rather than by CLI11, which gives
    // the tool's one-line message.
    preset->add_option("N", *n, "1-12")->required()->transform(decimalNumber());
    choose(preset, chosen, [n](Context& context) {
        // The check runs before attaching, so an out-of-range preset never opens the headset.
        if (!inRange(*n, 1, kHeadsetPresetCount, "eq preset"))
            return 1;
        return runHeadset(context, [n](HeadsetSession& s, CTessarinHS6533Device& h) {
            // wait blocks on the ticket that SetEqType returns and yields its result code for
            // finish.
            return finish(h, s.wait(h.SetEqType(*n)), "preset " + std::to_string(*n));
        });
    });

    // One name string serves custom, save, rename and delete. eq requires exactly one subcommand,
    // so only one of them fills it in any run.
    auto name = std::make_shared<std::string>();
    CLI::App* custom = eq->add_subcommand("custom", "Choose the own curve NAME");
    custom->add_option("NAME", *name, "The curve's name, in any case")->required();
    choose(custom, chosen, [name](Context& context) {
        return runHeadset(context, [name](HeadsetSession& s, CTessarinHS6533Device& h) {
            // A negative index means no own curve matched the name, and nothing is sent.
            const int index = h.FindCustomEq(*name);
            if (index < 0) {
                printError("no own curve is named '" + *name + "'");
                return 1;
            }
            return finish(h, s.wait(h.SelectCustomEq(index)), "curve '" + *name + "'");
        });
    });

    auto band = std::make_shared<int>(0);
    auto value = std::make_shared<int>(0);
    CLI::App* bandCommand = eq->add_subcommand(
        "band", "Set band B (0-9) to VALUE (-20..20) on the headset; 'eq save' keeps the curve");
    bandCommand->add_option("B", *band, "0-9")->required()->transform(decimalNumber());
    bandCommand->add_option("VALUE", *value, "-20..20")->required()->transform(decimalNumber());
    choose(bandCommand, chosen, [band, value](Context& context) {
        // Both checks run before attaching: the band must be 0 to kHeadsetBands - 1, and the value
        // must be within plus or minus kBandLimit.
        if (!inRange(*band, 0, static_cast<int>(kHeadsetBands) - 1, "eq band") ||
            !inRange(*value, -kBandLimit, kBandLimit, "a band"))
            return 1;
        return runHeadset(context, [band, value](HeadsetSession& s, CTessarinHS6533Device& h) {
            // The label names the band index, so finish's messages read "band 3 ...".
            return finish(h, s.wait(h.SetEqBand(*band, *value)), "band " + std::to_string(*band));
        });
    });

    CLI::App* save =
        eq->add_subcommand("save", "Keep the bands the headset has now as the own curve NAME");
    save->add_option("NAME", *name, "A name no other curve has (ignoring case)")->required();
    choose(save, chosen, [name](Context& context) {
        // Save, rename and delete return their status directly and hand back no ticket, so the
        // session is never waited on.
        return runHeadset(context, [name](HeadsetSession&, CTessarinHS6533Device& h) {
            // The status codes as this command reads them: 1 means saved and 0 means the name is
            // taken. -1 is either an empty name or the curve limit reached, told apart by whether
            // NAME is empty. Anything else means the profile file was not written.
            switch (h.SaveCustomEq(*name)) {
                case 1:
                    return 0;
                case 0:
                    printError("an own curve is named '" + *name + "' already");
                    return 1;
                case -1:
                    printError(name->empty() ? std::string("a curve needs a name")
                                             : "there are " + std::to_string(kMaxCustomEqCurves) +
                                                   " own curves already");
                    return 1;
                default:
                    printError("the curve could not be saved in the profile file");
                    return 1;
            }
        });
    });

    auto newName = std::make_shared<std::string>();
    CLI::App* rename = eq->add_subcommand("rename", "Rename the own curve NAME to NEW");
    rename->add_option("NAME", *name, "The curve's name")->required();
    rename->add_option("NEW", *newName, "Its new name")->required();
    choose(rename, chosen, [name, newName](Context& context) {
        return runHeadset(context, [name, newName](HeadsetSession&, CTessarinHS6533Device& h) {
            const int index = h.FindCustomEq(*name);
            if (index < 0) {
                printError("no own curve is named '" + *name + "'");
                return 1;
            }
            // The same codes as SaveCustomEq, except that -1 is reported only as a missing name.
            switch (h.RenameCustomEq(index, *newName)) {
                case 1:
                    return 0;
                case 0:
                    printError("an own curve is named '" + *newName + "' already");
                    return 1;
                case -1:
                    printError("a curve needs a name");
                    return 1;
                default:
                    printError("the new name could not be saved in the profile file");
                    return 1;
            }
        });
    });

    CLI::App* remove = eq->add_subcommand("delete", "Delete the own curve NAME");
    remove->add_option("NAME", *name, "The curve's name")->required();
    choose(remove, chosen, [name](Context& context) {
        return runHeadset(context, [name](HeadsetSession&, CTessarinHS6533Device& h) {
            const int index = h.FindCustomEq(*name);
            if (index < 0) {
                printError("no own curve is named '" + *name + "'");
                return 1;
            }
            // Any status other than 1 is reported as the profile file not being saved.
            if (h.DeleteCustomEq(index) != 1) {
                printError("the profile file could not be saved");
                return 1;
            }
            return 0;
        });
    });
}

// mic and monitor: level N | mute on|off.
void addLevelCommands(CLI::App& headset, Command& chosen, bool monitor) {
    // word names the subcommand and starts every message, so mic and monitor share one set of
    // texts.
    const std::string word = monitor ? "monitor" : "mic";
    CLI::App* top =
        headset.add_subcommand(word, monitor ? "Microphone monitoring: its level and mute"
                                             : "The microphone: level and mute");
    top->require_subcommand(1);
    auto n = std::make_shared<int>(0);
    CLI::App* level = top->add_subcommand("level", "Set the level N (0-100)");
    level->add_option("N", *n, "0-100")->required()->transform(decimalNumber());
    choose(level, chosen, [n, monitor, word](Context& context) {
        if (!inRange(*n, 0, 100, word + " level"))
            return 1;
        return runHeadset(context, [n, monitor, word](HeadsetSession& s, CTessarinHS6533Device& h) {
            // The command refuses before sending only when audio is available and reports no
            // monitor control. When audio is unavailable the request still goes out, and finish
            // reports its result.
            if (monitor && !h.BackendState().monitorPresent && h.AudioAvailable()) {
                printError("the headset's sound card has no monitoring control");
                return 1;
            }
            // Either setter returns a WorkTicket, so one wait and one finish serve both.
            const WorkTicket ticket = monitor ? h.SetMonitorLevel(*n) : h.SetMicLevel(*n);
            return finish(h, s.wait(ticket), "the " + word + " level");
        });
    });
    auto state = std::make_shared<std::string>();
    CLI::App* mute = top->add_subcommand("mute", "Mute (on) or unmute (off)");
    mute->add_option("STATE", *state, "on or off")->required();
    choose(mute, chosen, [state, monitor, word](Context& context) {
        // The word is checked before attaching, so a bad STATE never opens the headset.
        const std::optional<bool> muted = onOff(*state, word + " mute");
        if (!muted)
            return 1;
        // muted is captured by value and is always engaged at this point.
        return runHeadset(context, [muted, monitor, word](HeadsetSession& s,
                                                          CTessarinHS6533Device& h) {
            const WorkTicket ticket = monitor ? h.SetMonitorMuted(*muted) : h.SetMicMuted(*muted);
            return finish(h, s.wait(ticket), "the " + word + " mute");
        });
    });
}

void addVoiceCommands(CLI::App& headset, Command& chosen) {
    CLI::App* voice = headset.add_subcommand("voice", "The voice changer: on, off, its effect");
    voice->require_subcommand(1);
    // Builds the "on" and "off" subcommands in one loop. enabled is captured by value, so each
    // subcommand keeps its own state.
    for (const char* state : {"on", "off"}) {
        const bool enabled = std::string(state) == "on";
        choose(
            voice->add_subcommand(
                state, enabled ? "Switch the voice changer on" : "Switch the voice changer off"),
            chosen, [enabled](Context& context) {
                return runHeadset(context, [enabled](HeadsetSession& s, CTessarinHS6533Device& h) {
                    return finish(h, s.wait(h.SetMagicEnabled(enabled)), "the voice changer");
                });
            });
    }
    auto n = std::make_shared<int>(0);
    CLI::App* effect = voice->add_subcommand("effect", "Choose the voice changer's effect N (1-4)");
    effect->add_option("N", *n, "1-4")->required()->transform(decimalNumber());
    choose(effect, chosen, [n](Context& context) {
        // Effects are numbered 1 to 4 and passed to SetMagicType as given.
        if (!inRange(*n, 1, 4, "voice effect"))
            return 1;
        return runHeadset(context, [n](HeadsetSession& s, CTessarinHS6533Device& h) {
            return finish(h, s.wait(h.SetMagicType(*n)), "voice effect " + std::to_string(*n));
        });
    });
}

}  // namespace

// Registers headset and its show, eq, mic, monitor and voice branches. Every leaf only records its
// run in chosen; nothing touches the headset until that run is called.
void addHeadsetCommand(CLI::App& app, Command& chosen) {
    CLI::App* headset =
        app.add_subcommand("headset", "The headset's audio: equaliser, microphone, voice changer");
    headset->require_subcommand(1);
    CLI::App* show = headset->add_subcommand(
        "show", "What the headset's audio holds now and what its profile says");
    choose(show, chosen, [](Context& context) {
        // context is captured by reference; the action runs inside runHeadset, while context is
        // still in scope.
        return runHeadset(context, [&context](HeadsetSession&, CTessarinHS6533Device& h) {
            if (context.json)
                printJson(showJson(h));
            else
                printShow(h);
            return 0;
        });
    });
    addEqCommands(*headset, chosen);
    // false builds the mic branch and true builds the monitor branch.
    addLevelCommands(*headset, chosen, false);
    addLevelCommands(*headset, chosen, true);
    addVoiceCommands(*headset, chosen);
}

}  // namespace qm::cli
