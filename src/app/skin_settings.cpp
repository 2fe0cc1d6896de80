/*
 * Edits INI text one key at a time and writes it back to disk. SetIniValue splits the text into
 * lines and finds the section and key, ignoring ASCII case. It replaces the entry, inserts it
 * after the section's last non-blank line, or appends a new section. WriteIniValues rejects line
 * breaks, reads the file or creates its folder, applies each value in turn and hands the text to
 * writeFileAtomic. WriteSkinImage stores FLAGS and IMAGE under [SKINIMAGE].
 */
#include "app/skin_settings.h"

#include "platform/ascii_text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/data_paths.h"
#include "platform/trace.h"

namespace qm::app {
namespace {

std::string_view trimmed(std::string_view text) {
    // Blanks include CR and LF, so a line's own line end is trimmed off before it is parsed.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The name of a "[name]" line; false for other lines.
bool sectionName(std::string_view line, std::string_view& name) {
    line = trimmed(line);
    // A lone "[" is rejected. Text after the first ']' is ignored, so "[Skin] ; note" is named
    // Skin.
    if (line.size() < 2 || line.front() != '[')
        return false;
    const size_t close = line.find(']');
    if (close == std::string_view::npos)
        return false;
    name = trimmed(line.substr(1, close - 1));
    return true;
}

// The key of a "key=value" line; false for comments and lines without '='.
bool keyName(std::string_view line, std::string_view& name) {
    line = trimmed(line);
    // A line starting with ';' or '#' is a comment even if it holds '='.
    if (line.empty() || line.front() == ';' || line.front() == '#')
        return false;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    // Only the part before the first '=' is the key; the value may hold more '=' signs.
    name = trimmed(line.substr(0, equals));
    return true;
}

bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value) {
    // The text counts as CRLF as soon as any CRLF appears. That line end is used for lines that
    // had none.
    const std::string_view eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    // The text as lines, each with its own line end (the last may have none).
    std::vector<std::string_view> lines;
    // Each piece keeps its '\n', so joining them gives back the text. Empty text gives no lines.
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, next - start));
        start = next;
    }
    const std::string entry = std::string(key) + "=" + std::string(value);

    // Find the section, then the key in it (or where the section's last entry is).
    size_t sectionLine = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (sectionName(lines[i], name) && equalsIgnoringAsciiCase(name, section)) {
            sectionLine = i;
            break;
        }
    }
    std::string out;
    const auto appendLine = [&out, eol](std::string_view line) {
        out += line;
        if (line.empty() || line.back() != '\n')
            out += eol;
    };
    // When the section is missing, the text is kept as it is and ended with a line break if it
    // lacked one. The new section and its one entry are then appended.
    if (sectionLine == lines.size()) {
        out.assign(text);
        if (!out.empty() && out.back() != '\n')
            out += eol;
        out += "[" + std::string(section) + "]";
        out += eol;
        out += entry;
        out += eol;
        return out;
    }
    // Blank lines after the last entry stay after the inserted entry, so the gap before the next
    // section is kept.
    size_t insertAfter = sectionLine;  // the section's last non-blank line
    size_t keyLine = lines.size();
    for (size_t i = sectionLine + 1; i < lines.size(); ++i) {
        std::string_view name;
        if (sectionName(lines[i], name))
            break;
        if (!trimmed(lines[i]).empty())
            insertAfter = i;
        // Only the first matching key in the section is replaced; later duplicates stay as they
        // are.
        if (keyName(lines[i], name) && equalsIgnoringAsciiCase(name, key)) {
            keyLine = i;
            break;
        }
    }
    // A line written keeps the line end of the line it replaces or follows, so that setting the
    // same value again gives the same text whatever mix of line ends the file has.
    const auto endOf = [eol](std::string_view line) -> std::string_view {
        if (line.ends_with("\r\n"))
            return "\r\n";
        return line.ends_with('\n') ? "\n" : eol;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == keyLine) {
            out += entry;
            out += endOf(lines[i]);
            continue;
        }
        appendLine(lines[i]);
        // This runs only when the key was not found. If insertAfter is an unterminated last line,
        // appendLine has already added eol, so the entry starts on its own line.
        if (keyLine == lines.size() && i == insertAfter) {
            out += entry;
            out += endOf(lines[i]);
        }
    }
    return out;
}

bool WriteIniValues(const std::string& path, std::string_view section,
                    const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [key, value] : values) {
        // The checks run before anything is read, so one bad pair leaves the file untouched.
        // Without them, a break inside a value could start a new key or section.
        if (hasLineBreak(key) || hasLineBreak(value) || hasLineBreak(section)) {
            tracef("settings: %s not written: a line break in [%.*s] %s", path.c_str(),
                   static_cast<int>(section.size()), section.data(), key.c_str());
            return false;
        }
    }
    std::error_code error;
    const std::filesystem::path file(path);
    std::string text;
    // A file that exists but cannot be read is not overwritten with a text built from nothing.
    if (std::filesystem::exists(file, error)) {
        if (!readFile(path, text)) {
            tracef("settings: %s cannot be read, not rewritten", path.c_str());
            return false;
        }
    } else if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) {
            tracef("settings: cannot create the folder of %s (%s)", path.c_str(),
                   error.message().c_str());
            return false;
        }
    }
    // Each value is applied to the text left by the one before, so a key given twice ends with its
    // last value.
    for (const auto& [key, value] : values)
        text = SetIniValue(text, section, key, value);
    return writeFileAtomic(path, text);
}

std::string MainIniPath() {
    // The file name is appended directly, with no separator added.
    return productDataFolder() + "main.ini";
}

bool WriteSkinImage(const std::string& iniPath, int flags, std::string_view image) {
    return WriteIniValues(iniPath, "SKINIMAGE",
                          {{"FLAGS", std::to_string(flags)}, {"IMAGE", std::string(image)}});
}

}  // namespace qm::app
