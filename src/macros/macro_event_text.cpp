/*
 * Parses command-line macro words into events and writes events back as words.
 * parseMacroEventWords walks the words once and fills a private vector that it assigns to events
 * only after every word has parsed, so a failure leaves the caller's vector as it was. A bare
 * number sets the delay of the last event, and a flag rejects a second number in a row. Key names
 * go through keys::ParseKeyCode and parseTarget. macroEventWord writes a name only when
 * parseTarget maps it back to the same type and button; otherwise it writes the
 * type:T:BUTTON:action form.
 */
#include "macros/macro_event_text.h"

#include <bit>
#include <string_view>

#include "keys/key_code_names.h"
#include "platform/ascii_text.h"

namespace qm::macros {
namespace {

struct ButtonName {
    std::string_view name;
    std::uint8_t mask;
};
constexpr ButtonName kButtons[] = {
    {"left", 0x01}, {"right", 0x02}, {"middle", 0x04}, {"back", 0x08}, {"forward", 0x10},
};

// Directions of "move:": the event's type and whether it is a "down".
struct MoveName {
    std::string_view name;
    std::uint8_t type;
    bool down;
};
constexpr MoveName kMoves[] = {
    {"left", MacroType::MoveX, true},
    {"right", MacroType::MoveX, false},
    {"up", MacroType::MoveY, true},
    {"down", MacroType::MoveY, false},
};

// Verbs, button names, directions and actions are compared after this folding, against the
// lowercase names in the tables.
std::string lower(std::string_view text) {
    std::string out;
    for (char c : text)
        out += foldAscii(c);
    return out;
}

// A whole number of digits only, at most max.
bool parseNumber(std::string_view text, unsigned long max, unsigned long& value) {
    // An empty field is rejected, so "move:left:" fails. The six-digit cap keeps stoul far from
    // overflow, but it also rejects padded numbers: "0000005" fails even though its value is 5.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    value = std::stoul(std::string(text));
    return value <= max;
}

// An empty name, as from a bare "click", matches nothing and gives -1.
int buttonOf(std::string_view name) {
    const std::string wanted = lower(name);
    for (const ButtonName& button : kButtons)
        if (button.name == wanted)
            return button.mask;
    return -1;
}

// A key or mouse button as an event of the given action.
bool parseTarget(std::string_view name, bool down, MacroEvent& event, std::string& error) {
    // Only codes that stand for one event pass. A keyboard usage with no modifier byte becomes a
    // Key event, a single modifier bit with no usage becomes a Modifier event, and a mouse code
    // with exactly one bit becomes a MouseButton event. A keyboard code with both bytes set, or
    // with several bits, is rejected.
    keys::KeyCode code;
    if (!keys::ParseKeyCode(name, keys::MacroIndexFn(), code, error))
        return false;
    const bool oneModifier = code.b1 != 0 && std::has_single_bit(code.b1);
    if (code.type == keys::KeyType::Keyboard && code.b1 == 0 && code.b2 != 0) {
        event = {MacroType::Key, code.b2, down, 0};
    } else if (code.type == keys::KeyType::Keyboard && code.b2 == 0 && oneModifier) {
        event = {MacroType::Modifier, code.b1, down, 0};
    } else if (code.type == keys::KeyType::MouseButton && oneModifier) {
        event = {MacroType::MouseButton, code.b1, down, 0};
    } else {
        error = "'" + std::string(name) +
                "' is not one key or mouse button (a macro presses and releases them one by one)";
        return false;
    }
    return true;
}

}  // namespace

bool parseMacroEventWords(std::span<const std::string> words, std::vector<MacroEvent>& events,
                          std::string& error) {
    std::vector<MacroEvent> out;
    bool delayGiven = false;
    for (const std::string& word : words) {
        unsigned long number = 0;
        // Only a word made entirely of digits is a delay. "5ms" falls through to the verb checks
        // and is reported as an unknown event.
        if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos) {
            if (out.empty()) {
                error = "the delay " + word + " follows no event";
                return false;
            }
            if (delayGiven) {
                error = "two delays in a row (" + word + ")";
                return false;
            }
            // A delay such as "70000" fails here, and so does any seven-digit word, because of
            // parseNumber's length cap.
            if (!parseNumber(word, kMaxDelay, number)) {
                error = "the delay " + word + " is beyond 65535 ms";
                return false;
            }
            out.back().delay = static_cast<std::uint16_t>(number);
            delayGiven = true;
            continue;
        }
        // Any event word re-arms the delay, so "down:C 50 up:C 20" is accepted.
        delayGiven = false;
        const std::size_t colon = word.find(':');
        // Without a colon, substr(0, npos) takes the whole word as the verb and rest stays empty.
        const std::string verb = lower(std::string_view(word).substr(0, colon));
        const std::string_view rest = colon == std::string::npos
                                          ? std::string_view()
                                          : std::string_view(word).substr(colon + 1);
        if (verb == "down" || verb == "up") {
            MacroEvent event;
            if (rest.empty()) {
                error = "'" + word + "' names no key (down:KEY, up:KEY)";
                return false;
            }
            if (!parseTarget(rest, verb == "down", event, error))
                return false;
            out.push_back(event);
        } else if (verb == "click") {
            // "click" without a colon passes an empty rest, which buttonOf rejects.
            const int button = buttonOf(rest);
            if (button < 0) {
                error = "'" + word + "': click takes left, right, middle, back or forward";
                return false;
            }
            const auto mask = static_cast<std::uint8_t>(button);
            out.push_back({MacroType::MouseButton, mask, true, 0});
            out.push_back({MacroType::MouseButton, mask, false, 0});
        } else if (verb == "move") {
            // "move:left:5" splits into the direction "left" and the count "5". A missing second
            // colon, an unknown direction or a count over 255 all give the same usage message.
            const std::size_t second = rest.find(':');
            const std::string direction = lower(rest.substr(0, second));
            const MoveName* move = nullptr;
            for (const MoveName& m : kMoves)
                if (m.name == direction)
                    move = &m;
            if (move == nullptr || second == std::string_view::npos ||
                !parseNumber(rest.substr(second + 1), 255, number)) {
                error = "'" + word + "': move:left|right|up|down:N with N 0-255";
                return false;
            }
            out.push_back({move->type, static_cast<std::uint8_t>(number), move->down, 0});
        } else if (verb == "type") {
            // type:T:BUTTON:down|up, as show writes the events it has no other word for.
            const std::string_view fields = rest;
            // For "type:2:7:down", a is 1 and b is 3, giving type 2, button 7 and action "down".
            // When a is npos, b is npos too, and the check stops there before any substr uses a.
            const std::size_t a = fields.find(':');
            const std::size_t b = a == std::string_view::npos ? a : fields.find(':', a + 1);
            unsigned long type = 0;
            unsigned long button = 0;
            const std::string action =
                b == std::string_view::npos ? std::string() : lower(fields.substr(b + 1));
            if (b == std::string_view::npos || !parseNumber(fields.substr(0, a), 127, type) ||
                !parseNumber(fields.substr(a + 1, b - a - 1), 255, button) ||
                (action != "down" && action != "up")) {
                error = "'" + word + "': type:T:BUTTON:down|up with T 0-127, BUTTON 0-255";
                return false;
            }
            out.push_back({static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(button),
                           action == "down", 0});
        } else {
            error = "unknown event '" + word +
                    "' (down:KEY, up:KEY, click:BUTTON, move:left|right|up|down:N, or a delay)";
            return false;
        }
    }
    events = std::move(out);
    return true;
}

std::string macroEventWord(const MacroEvent& event) {
    const char* action = event.down ? "down" : "up";
    // Built first so that every branch can fall back to it.
    const std::string generic =
        "type:" + std::to_string(event.type) + ":" + std::to_string(event.button) + ":" + action;
    switch (event.type) {
        case MacroType::Key:
        case MacroType::Modifier:
        case MacroType::MouseButton: {
            // Rebuilds the key code that parseTarget would have produced for this event kind, so
            // the name lookup and the read-back check use the same code.
            keys::KeyCode code{keys::KeyType::Keyboard, 0, event.button};
            if (event.type == MacroType::Modifier)
                code = {keys::KeyType::Keyboard, event.button, 0};
            if (event.type == MacroType::MouseButton)
                code = {keys::KeyType::MouseButton, event.button, 0};
            const std::string name = keys::KeyCodeName(code, {});
            // Only a name that reads back as this very event.
            MacroEvent back;
            std::string error;
            // A name containing a space would not stay one word.
            if (name.find(' ') != std::string::npos ||
                !parseTarget(name, event.down, back, error) || back.type != event.type ||
                back.button != event.button)
                return generic;
            return std::string(action) + ":" + name;
        }
        // Down maps to left for MoveX and to up for MoveY, which are the same pairs kMoves reads
        // back.
        case MacroType::MoveX:
            return "move:" + std::string(event.down ? "left" : "right") + ":" +
                   std::to_string(event.button);
        case MacroType::MoveY:
            return "move:" + std::string(event.down ? "up" : "down") + ":" +
                   std::to_string(event.button);
        default:
            return generic;
    }
}

// A zero delay is left out, and it reads back as 0 because parsed events start with delay 0.
// Example: "down:C 50 up:C".
std::string macroEventWords(std::span<const MacroEvent> events) {
    std::string text;
    for (const MacroEvent& event : events) {
        if (!text.empty())
            text += ' ';
        text += macroEventWord(event);
        if (event.delay != 0)
            text += ' ' + std::to_string(event.delay);
    }
    return text;
}

}  // namespace qm::macros
