// quillmark-cli keys keyboard|mouse show | set POSITION CODE | reset POSITION|all: the keyboard's
// key and the mouse's button assignments, written as the key page's "write to the device" does
// (the macro block of the macros the keys use, the key table, then the profile).
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/languages.h"
#include "commands.h"
#include "device/transport/transport_result.h"
#include "device_session.h"
#include "keys/key_caption.h"
#include "keys/key_code_names.h"
#include "mouse_session.h"

namespace qm::cli {
namespace {

// Copies an assignment's type, b1 and b2 into a KeyCode, the form that captions, names and
// comparisons use.
keys::KeyCode codeOf(const KeyAssignment& assignment) {
    return {assignment.type, assignment.b1, assignment.b2};
}

// What the rows show of one device's key list.
struct KeySource {
    // Used in messages such as "no such key on this keyboard".
    std::string device;  // "keyboard", "mouse"
    // Held by reference, so the device's key list must outlive this source and any KeyRows made
    // from it.
    const std::vector<KeyAssignmentRecord>& list;
    // Also held by reference, and passed whenever a code is captioned or named.
    const std::vector<std::string>& macroNames;
    // The device has a key at the position.
    std::function<bool(std::size_t)> mapped;
    // The language key of the position's name (the mouse's buttons); null when positions have
    // no names of their own.
    std::function<const char*(std::size_t)> nameId;
};

// What the key list says of one position, with its captions in the user's language.
class KeyRows {
public:
    // Loads the installed languages and starts them on the system messages locale, so every
    // caption and button name comes out translated.
    explicit KeyRows(KeySource source)
        : m_Source(std::move(source)), m_Languages(app::Languages::Installed()) {
        m_Languages.Start(app::SystemMessagesLocale());
    }

    const KeySource& source() const { return m_Source; }
    bool mapped(std::size_t position) const { return m_Source.mapped(position); }
    // KeyCaption gets a translator bound to m_Languages, along with the device's macro names.
    std::string caption(keys::KeyCode code) const {
        return keys::KeyCaption(
            code, [this](std::string_view key) { return m_Languages.TranslateKey(key); },
            m_Source.macroNames);
    }
    // The button's name, or the caption of the key there by default.
    std::string positionText(std::size_t position) const {
        // With nameId (the mouse) the position's own translated name is used; without it (the
        // keyboard) the caption of the key that sits there by default.
        if (m_Source.nameId)
            return m_Languages.TranslateKey(m_Source.nameId(position));
        return caption(codeOf(m_Source.list[position].defaults));
    }

    // {"position", "key": the caption of the key there by default, "caption": of its current
    // code, "code", "name": what "keys set" takes for it, "default", "remapped", "mapped": the
    // device has a key there; the mouse adds "button": the button's name}.
    Json::Value json(std::size_t position) const {
        const KeyAssignmentRecord& record = m_Source.list[position];
        const keys::KeyCode current = codeOf(record.current);
        const keys::KeyCode defaults = codeOf(record.defaults);
        Json::Value row;
        row["position"] = static_cast<Json::UInt>(position);
        if (m_Source.nameId)
            row["button"] = positionText(position);
        row["key"] = caption(defaults);
        row["caption"] = caption(current);
        row["code"] = keys::KeyCodeHex(current);
        row["name"] = keys::KeyCodeName(current, m_Source.macroNames);
        row["default"] = keys::KeyCodeHex(defaults);
        // remapped compares the current code with the default, whatever the default is.
        row["remapped"] = current != defaults;
        row["mapped"] = mapped(position);
        return row;
    }

    // "  1  200005  20003A  *  F1 -> B"
    void print(std::size_t position) const {
        const KeyAssignmentRecord& record = m_Source.list[position];
        const keys::KeyCode current = codeOf(record.current);
        const keys::KeyCode defaults = codeOf(record.defaults);
        const bool remapped = current != defaults;
        std::string text = positionText(position);
        if (remapped)
            text += " -> " + caption(current);
        if (!mapped(position))
            text += "  (no such key on this " + m_Source.device + ")";
        // The position is padded to three columns, followed by the current and default codes in
        // hex, '*' when remapped, then the position text. Unmapped positions get a note appended.
        printOut("%3zu  %s  %s  %c  %s\n", position, keys::KeyCodeHex(current).c_str(),
                 keys::KeyCodeHex(defaults).c_str(), remapped ? '*' : ' ', text.c_str());
    }

    // Positions without a key (empty by default and not remapped) are left out.
    bool shown(std::size_t position) const {
        const KeyAssignmentRecord& record = m_Source.list[position];
        // A position is shown when its default is not the empty key or when its assignment differs
        // from the default. An empty-by-default position remapped to B still appears.
        return codeOf(record.defaults) != keys::kEmptyKey || record.current != record.defaults;
    }

private:
    KeySource m_Source;
    app::Languages m_Languages;
};

// Lists the shown positions among the first count, as a JSON array or as a table under a header
// line. Always returns 0.
int show(const Context& context, const KeyRows& rows, std::size_t count) {
    if (context.json) {
        Json::Value out(Json::arrayValue);
        for (std::size_t p = 0; p < count; ++p)
            if (rows.shown(p))
                out.append(rows.json(p));
        printJson(out);
        return 0;
    }
    printOut("pos  code    default     key\n");
    for (std::size_t p = 0; p < count; ++p)
        if (rows.shown(p))
            rows.print(p);
    return 0;
}

// The position text names: a number, or the name of the key that sits there by default
// ("F1", "CapsLock"). -1 with a message in error when there is none.
int parsePosition(const std::string& text, std::size_t count, std::string& error) {
    const bool number = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (number) {
        // More digits than any position has: out of range without converting.
        const unsigned long value = text.size() > 4 ? count : std::stoul(text);
        if (value >= count) {
            error = "position " + text + " is out of range (0-" + std::to_string(count - 1) + ")";
            return -1;
        }
        return static_cast<int>(value);
    }
    keys::KeyCode code;
    std::string why;
    // A name is parsed as a key code and matched against each position's default code; the first
    // match wins. The empty key never names a position.
    if (keys::ParseKeyCode(text, keys::MacroIndexFn(), code, why)) {
        const KeyPositionTable& table = keyPositionTable();
        // Bounded by both the table's size and count, so a position past the key list is never
        // returned.
        for (std::size_t p = 0; p < table.size() && p < count; ++p)
            if (table[p] == PositionKeyCode{code.type, code.b1, code.b2} && code != keys::kEmptyKey)
                return static_cast<int>(p);
    }
    error = "no key position '" + text + "' (a number 0-" + std::to_string(count - 1) +
            " or the name of a key, such as F1 or CapsLock)";
    return -1;
}

// The mouse's button names: its position name without the "mouse_key_" or "keyboard_key_" prefix
// and "_key" suffix ("left", "forward", "dpi_add", "gm", "m8", "fire"), in any case, '-' for '_'.
std::string buttonName(const char* nameId) {
    // Turns a button's language key into the name BUTTON accepts: "mouse_key_left_key" becomes
    // "left". The size check keeps a bare "_key" from being erased to nothing.
    std::string name = nameId;
    for (const char* prefix : {"mouse_key_", "keyboard_key_"})
        if (name.rfind(prefix, 0) == 0)
            name.erase(0, std::string_view(prefix).size());
    if (name.size() > 4 && name.compare(name.size() - 4, 4, "_key") == 0)
        name.erase(name.size() - 4);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// BUTTON: 0-10 or a button's name. -1 with a message in error when there is none.
int parseButton(const std::string& text, std::size_t count, std::string& error) {
    const bool number = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (number) {
        // The same digit handling as parsePosition: more than four digits counts as out of range.
        const unsigned long value = text.size() > 4 ? count : std::stoul(text);
        if (value >= count) {
            error = "button " + text + " is out of range (0-" + std::to_string(count - 1) + ")";
            return -1;
        }
        return static_cast<int>(value);
    }
    std::string wanted = text;
    // The input is lowercased and '-' becomes '_', so "DPI-Add" matches "dpi_add".
    for (char& c : wanted)
        c = c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const mouse::MouseButtonTable& table = mouse::mouseButtonTable();
    std::string names;
    for (std::size_t p = 0; p < table.size() && p < count; ++p) {
        const std::string name = buttonName(table[p].nameId);
        if (name == wanted)
            return static_cast<int>(p);
        // Collects every name in table order, so the message for an unknown name lists all the
        // buttons it could have been.
        names += (names.empty() ? "" : ", ") + name;
    }
    error =
        "no button '" + text + "' (a number 0-" + std::to_string(count - 1) + " or " + names + ")";
    return -1;
}

// What "write to the device" gave, as one line; 0 when all of it went through.
int reportSave(const std::string& device, const KeyTableSave& save) {
    // Checks the steps in the order they run and reports the first that failed: macro block, then
    // key table, then profile file. A positive macroResult is the number of events over the
    // memory, and the key table is then not written.
    if (save.macroResult > 0) {
        printError("the macros the keys use do not fit the " + device + "'s macro memory (" +
                   std::to_string(save.macroResult) +
                   " events too many); the key table was not written");
        return 1;
    }
    if (save.macroResult < 0) {
        printError("the macros the keys use could not be written to the " + device);
        return 1;
    }
    if (save.keyTable.result() != kResultOk) {
        // The wording depends on whether a macro block was written along with the key table.
        printError(std::string(save.macroBlock ? "the macro block and the key table were"
                                               : "the key table was") +
                   " not written: " + resultMessage(device.c_str(), save.keyTable.result()));
        return 1;
    }
    if (!save.profileSaved) {
        printError("the " + device +
                   " took the key table, but the profile file could not be saved");
        return 1;
    }
    return 0;
}

// Writes the changed assignments (save is the device's SaveKeyAssignments, wait the session's)
// and shows the positions changed.
template <typename Wait>
int write(const Context& context, KeyTableSave save, Wait wait, const KeyRows& rows, int position) {
    // wait comes first, so keyTable.result() is final before reportSave reads it. A position below
    // zero shows every row; otherwise only that position's row is shown.
    wait(save.keyTable);
    const int status = reportSave(rows.source().device, save);
    if (status != 0)
        return status;
    const std::size_t count = rows.source().list.size();
    if (position < 0)
        return show(context, rows, count);
    if (context.json) {
        printJson(rows.json(static_cast<std::size_t>(position)));
    } else {
        rows.print(static_cast<std::size_t>(position));
    }
    return 0;
}

enum class KeysAction { Show, Set, Reset };

// What the keys subcommands parsed.
struct KeysRequest {
    std::string position;  // set, reset: a position, or for reset "all"
    std::string code;      // set
};

// Keyboard keys: attach, wrap the key list in KeyRows, then show, reset all, reset one or set one.
// Every change ends in write, which waits for SaveKeyAssignments, reports each step and shows the
// changed rows.
int runKeys(Context& context, KeysAction action, const KeysRequest& request) {
    KeyboardSession session(context);
    if (!session.attach())
        return 1;
    CTessarinKeyboardDevice& keyboard = session.keyboard();
    const KeyRows rows(KeySource{"keyboard",
                                 keyboard.KeyAssignments(),
                                 keyboard.MacroNames(),
                                 [&keyboard](std::size_t p) {
                                     // A position is mapped when it lies inside the layout and
                                     // KeyPositionMap gives it a place other than kNoPosition.
                                     return p < kLayoutPositions &&
                                            keyboard.KeyPositionMap()[p] != kNoPosition;
                                 },
                                 {}});
    // SaveKeyAssignments is called only when write runs, which is after the assignment has been
    // changed.
    auto write = [&](int position) {
        return cli::write(
            context, keyboard.SaveKeyAssignments(),
            [&session](const WorkTicket& ticket) { session.wait(ticket); }, rows, position);
    };
    const std::size_t count = keyboard.KeyAssignments().size();
    // With no assignments there is nothing to index, and count - 1 in parsePosition's messages
    // would wrap around.
    if (count == 0) {
        printError("the keyboard's profile holds no key assignments");
        return 1;
    }
    if (action == KeysAction::Show) {
        // Show still works without a valid layout; the rows then reflect only the profile, and a
        // warning comes first.
        if (!keyboard.LayoutValid())
            printError(
                "warning: the keyboard's key layout could not be read; these are the "
                "profile's assignments");
        return show(context, rows, count);
    }

    // Only a layout read whole says where each key lives on the device.
    if (!keyboard.LayoutValid()) {
        printError(
            "the keyboard's key layout could not be read whole, so no key can be written; "
            "plug it in again");
        return 1;
    }
    std::string error;
    // "all" is checked before parsing, so it never reaches parsePosition as a key name.
    if (action == KeysAction::Reset && request.position == "all") {
        keyboard.ResetAllKeyAssignments();
        return write(-1);
    }
    const int position = parsePosition(request.position, count, error);
    if (position < 0) {
        printError(error);
        return 1;
    }
    if (action == KeysAction::Reset) {
        // When the device refuses the reset, nothing is written.
        if (keyboard.ResetKeyAssignment(position) != kResultOk) {
            printError("position " + std::to_string(position) + " cannot be reset");
            return 1;
        }
        return write(position);
    }

    keys::KeyCode code;
    if (!keys::ParseKeyCode(request.code, keyboard.MacroNames(), code, error)) {
        printError(error);
        return 1;
    }
    // Setting a code needs a real key at the position; resetting does not check this.
    if (!rows.mapped(static_cast<std::size_t>(position))) {
        printError("the keyboard has no key at position " + std::to_string(position) +
                   ", so nothing there can be assigned");
        return 1;
    }
    if (keyboard.SetKeyAssignment(position, {code.type, code.b1, code.b2}) != kResultOk) {
        printError("position " + std::to_string(position) + " cannot be assigned");
        return 1;
    }
    return write(position);
}

int runMouseKeys(Context& context, KeysAction action, const KeysRequest& request) {
    MouseSession session(context);
    if (!session.attach())
        return 1;
    CTessarinMouseDevice& mouse = session.mouse();
    // Capped at kMouseButtonCount, the same bound that mapped checks, so every position
    // parseButton returns lies below it.
    const std::size_t count = std::min(mouse.KeyAssignments().size(), mouse::kMouseButtonCount);
    if (count == 0) {
        printError("the mouse's profile holds no button assignments");
        return 1;
    }
    const KeyRows rows(KeySource{
        "mouse", mouse.KeyAssignments(), mouse.MacroNames(),
        [&mouse](std::size_t p) {
            return p < mouse::kMouseButtonCount && mouse.KeyMap()[p] != mouse::kNoMouseKey;
        },
        [](std::size_t p) { return mouse::mouseButtonTable()[p].nameId; }});
    auto write = [&](int position) {
        return cli::write(
            context, mouse.SaveKeyAssignments(),
            [&session](const WorkTicket& ticket) { session.wait(ticket); }, rows, position);
    };
    // The same flow as for the keyboard: show warns when the key table was not read whole, and any
    // change needs it.
    if (action == KeysAction::Show) {
        if (!mouse.KeyTableValid())
            printError(
                "warning: the mouse's key table could not be read; these are the profile's "
                "assignments");
        return show(context, rows, count);
    }
    // Only a key table read whole says which key each button is; anything else would leave the
    // mouse without its buttons.
    if (!mouse.KeyTableValid()) {
        printError(
            "the mouse's key table could not be read whole, so no button can be written; plug "
            "it in again");
        return 1;
    }
    // "all" is again checked before parsing, so it always means every button.
    if (action == KeysAction::Reset && request.position == "all") {
        mouse.ResetAllKeyAssignments();
        return write(-1);
    }
    std::string error;
    const int position = parseButton(request.position, count, error);
    if (position < 0) {
        printError(error);
        return 1;
    }
    if (action == KeysAction::Reset) {
        mouse.ResetKeyAssignment(position);
        return write(position);
    }
    keys::KeyCode code;
    if (!keys::ParseKeyCode(request.code, mouse.MacroNames(), code, error)) {
        printError(error);
        return 1;
    }
    if (!rows.mapped(static_cast<std::size_t>(position))) {
        // The message names the button by the name BUTTON accepts, followed by its number.
        printError("the mouse has no " + buttonName(mouse::mouseButtonTable()[position].nameId) +
                   " button (" + std::to_string(position) + "), so nothing there can be assigned");
        return 1;
    }
    if (mouse.SetKeyAssignment(position, {code.type, code.b1, code.b2}) != kResultOk) {
        printError("button " + std::to_string(position) + " cannot be assigned");
        return 1;
    }
    return write(position);
}

}  // namespace

// Builds keys keyboard and keys mouse, each with show, set and reset. One KeysRequest serves every
// leaf; keys and each device require exactly one subcommand, so only one leaf fills it in a run.
void addKeysCommand(CLI::App& app, Command& chosen) {
    CLI::App* keys = app.add_subcommand("keys", "The keyboard's and the mouse's key assignments");
    keys->require_subcommand(1);
    CLI::App* keyboard = keys->add_subcommand("keyboard", "The keyboard's key assignments");
    keyboard->require_subcommand(1);

    auto request = std::make_shared<KeysRequest>();
    // Turns an action into the CLI11 callback for that leaf. The stored command reads *request
    // when it runs, after parsing has filled it.
    auto choose = [&chosen, request](KeysAction action) {
        return [&chosen, request, action] {
            chosen = [request, action](Context& context) {
                return runKeys(context, action, *request);
            };
        };
    };
    // Help text only; the range actually checked comes from the profile's key count.
    constexpr const char* kPosition = "0-169 or the key there by default (F1, CapsLock)";

    keyboard->add_subcommand("show", "Every key's code, its default and the key it sits on")
        ->callback(choose(KeysAction::Show));

    CLI::App* set = keyboard->add_subcommand(
        "set", "Assign a code to a key and write the key table to the keyboard");
    set->add_option("POSITION", request->position, kPosition)->required();
    set->add_option("CODE", request->code,
                    "Six hex digits (type, b1, b2: 200005) or a name (B, ctrl+c, media:play, "
                    "mouse:left, dpi:up, system:sleep, macro:NAME, off)")
        ->required();
    set->callback(choose(KeysAction::Set));

    CLI::App* reset = keyboard->add_subcommand(
        "reset", "Give a key, or all of them, its default code back on the keyboard");
    reset
        ->add_option("POSITION|all", request->position, std::string(kPosition) + "; all: every key")
        ->required();
    reset->callback(choose(KeysAction::Reset));

    CLI::App* mouse = keys->add_subcommand("mouse", "The mouse's button assignments");
    mouse->require_subcommand(1);
    // The mouse counterpart of choose; its commands run runMouseKeys.
    auto chooseMouse = [&chosen, request](KeysAction action) {
        return [&chosen, request, action] {
            chosen = [request, action](Context& context) {
                return runMouseKeys(context, action, *request);
            };
        };
    };
    // Help text only; the range actually checked comes from count in runMouseKeys.
    constexpr const char* kButton =
        "0-10 or the button's name (left, right, middle, forward, back, dpi_add, dpi_sub, "
        "dpi_loop, gm, m8, fire)";
    mouse->add_subcommand("show", "Every button's code, its default and its name")
        ->callback(chooseMouse(KeysAction::Show));
    CLI::App* mouseSet = mouse->add_subcommand(
        "set", "Assign a code to a button and write the key table to the mouse");
    mouseSet->add_option("BUTTON", request->position, kButton)->required();
    mouseSet
        ->add_option("CODE", request->code,
                     "Six hex digits (type, b1, b2: 100100) or a name (mouse:left, dpi:up, B, "
                     "ctrl+c, media:play, macro:NAME, off)")
        ->required();
    mouseSet->callback(chooseMouse(KeysAction::Set));
    CLI::App* mouseReset = mouse->add_subcommand(
        "reset", "Give a button, or all of them, its default code back on the mouse");
    mouseReset
        ->add_option("BUTTON|all", request->position, std::string(kButton) + "; all: every button")
        ->required();
    mouseReset->callback(chooseMouse(KeysAction::Reset));
}

}  // namespace qm::cli
