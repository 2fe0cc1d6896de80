// The desktop's autostart entry: any text a user or a desktop left in quillmark.desktop reads as
// on or off without harm, and the entry written for any program path is one the desktop reads
// back as that program (quoted as the Exec key needs) started with --minimized, and on.
#include <cstdint>
#include <string>
#include <vector>

#include "app/autostart.h"
#include "fuzz_support.h"

namespace {

using qm::fuzz::check;

// The Exec key's arguments, unquoted as desktops do.
std::vector<std::string> execArguments(const std::string& value) {
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false, inArgument = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted && c == '\\' && i + 1 < value.size()) {
            current += value[++i];
        } else if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (c == '%' && i + 1 < value.size() && value[i + 1] == '%') {
            current += value[++i];
            inArgument = true;
        } else if (c == ' ' && !quoted) {
            if (inArgument)
                arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    check(!quoted);
    if (inArgument)
        arguments.push_back(current);
    return arguments;
}

}  // namespace

// Input: an entry's text, "~~~", a program path.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = qm::fuzz::splitParts(qm::fuzz::asText(data, size), 2);
    const bool enabled = qm::app::autostartEnabled(parts[0]);
    if (parts[0].find("\nHidden=true\n") != std::string_view::npos)
        check(!enabled);

    const std::string program(parts[1]);
    const std::string entry = qm::app::autostartEntry(program);
    check(qm::app::autostartEnabled(entry));
    std::string exec;
    std::size_t lines = 0;
    for (std::size_t at = 0; at < entry.size();) {
        const std::size_t end = entry.find('\n', at);
        check(end != std::string::npos);
        const std::string line = entry.substr(at, end - at);
        if (line.rfind("Exec=", 0) == 0)
            exec = line.substr(5);
        ++lines;
        at = end + 1;
    }
    check(lines == 8);
    const std::vector<std::string> arguments = execArguments(exec);
    check(arguments.size() == 2 && arguments[1] == "--minimized");
    bool plain = !program.empty();
    for (char c : program)
        plain = plain && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
    check(arguments[0] == (plain ? program : "quillmark"));
    return 0;
}
