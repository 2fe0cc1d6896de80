// What the fuzz targets share: a check that stops the run, a reader that consumes the input,
// an input split into parts, and a private scratch folder for targets that read files.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <json/json.h>

namespace qm::fuzz {

// A broken property is a crash: the fuzzer keeps the input, the replay fails. (Not
// std::source_location: clang 14 cannot build libstdc++'s.)
inline void check(bool condition, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "%s:%d: check failed\n", file, line);
        std::abort();
    }
}

// A value as it reads back once written to a JSON line (or, styled, to a JSON file): text that
// is not UTF-8 comes back with U+FFFD in place of the bytes that are not (JSON text is UTF-8
// only), and jsoncpp's styled writer ends a member name at its first NUL.
inline Json::Value asWritten(const Json::Value& value, bool styled = false) {
    std::string text;
    if (styled) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        text = Json::StyledWriter().write(value);
#pragma GCC diagnostic pop
    } else {
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        text = Json::writeString(writer, value);
    }
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value read;
    check(reader->parse(text.data(), text.data() + text.size(), &read, nullptr));
    return read;
}

// Consumes the input front to back; zeros once it runs out.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_Data(data), m_Size(size) {}
    bool empty() const { return m_Size == 0; }
    std::uint8_t byte() {
        if (m_Size == 0)
            return 0;
        --m_Size;
        return *m_Data++;
    }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    // What is left, as text.
    std::string_view rest() const { return {reinterpret_cast<const char*>(m_Data), m_Size}; }

private:
    const std::uint8_t* m_Data;
    std::size_t m_Size;
};

// Text inputs hold several files or fields, separated by lines of "~~~": the seeds stay readable
// and the fuzzer moves bytes between the parts at will. Missing parts are empty.
inline std::vector<std::string_view> splitParts(std::string_view text, std::size_t count) {
    constexpr std::string_view kSeparator = "\n~~~\n";
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        const std::size_t at = text.find(kSeparator);
        if (at == std::string_view::npos)
            break;
        parts.push_back(text.substr(0, at));
        text.remove_prefix(at + kSeparator.size());
    }
    parts.push_back(text);
    parts.resize(count);
    return parts;
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One folder per process, in memory where the system has /dev/shm, removed at exit. Targets
// lay out their files below it.
class ScratchFolder {
public:
    ScratchFolder() {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path base =
            fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "qm-fuzz-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr);
        m_Root = pattern;
    }
    ~ScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(m_Root, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& root() const { return m_Root; }
    // The subfolder name, empty: targets keep what lasts across inputs beside it.
    std::filesystem::path fresh(const char* name) const {
        const std::filesystem::path folder = m_Root / name;
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        std::filesystem::create_directories(folder, error);
        return folder;
    }

private:
    std::filesystem::path m_Root;
};

}  // namespace qm::fuzz
