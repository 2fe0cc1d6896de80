// Macro files from anywhere: "macro.config" and ".mac" text as a user or another program left
// it. Reading never fails or reads outside the text, every event read is one the block can hold
// and reads back the same from its written form, and the block of the events parses back whole.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "macros/macro_event_text.h"
#include "macros/macro_store.h"
#include "protocol/macro_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm;
    using namespace qm::macros;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    for (const MacroEntry& entry : parseMacroList(text)) {
        // An identifier is a plain file name or none at all.
        if (!entry.guid.empty() && (!isPlainFileName(entry.guid) || entry.guid != entry.storedGuid))
            std::abort();
    }

    const std::vector<MacroEvent> events = parseEventFile(text);
    MacroBlockMacro macro;
    for (const MacroEvent& event : events) {
        if (event.type > 0x7F || readMacroEvent(writeMacroEvent(event)) != event)
            std::abort();
        macro.push_back(toBlockEvent(event));
    }
    const std::vector<MacroBlockMacro> macros = {macro, {}};
    if (const auto block = encodeMacroBlock(macros)) {
        const auto back = decodeMacroBlock(*block);
        if (!back || *back != macros)
            std::abort();
    }
    // Any bytes as a block read back from a device.
    (void)decodeMacroBlock(std::span(data, size));
    // The words the command line writes for the events read back as the same events.
    std::vector<std::string> words;
    const std::string line = macroEventWords(events);
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t space = line.find(' ', at);
        words.push_back(line.substr(at, space == std::string::npos ? space : space - at));
        at = space == std::string::npos ? line.size() : space + 1;
    }
    std::vector<MacroEvent> back;
    std::string error;
    if (!parseMacroEventWords(words, back, error) || back != events)
        std::abort();
    return 0;
}
