// quillmark-cli's command line itself: every verb and action explains itself with --help, and a
// command line it cannot take fails before anything runs, with CLI11's message and exit code.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <sstream>
#include <string>

#include "cli_fixture.h"

namespace {

namespace fs = std::filesystem;
using qm::testing::cliPath;
using qm::testing::ProgramRun;

// Fixture for command-line parsing alone. It runs the binary cliPath returns with the same private
// home folders as the other program tests.
class CliUsage : public qm::testing::CliTest {
protected:
    // Runs the program with private folders, and no app to reach.
    ProgramRun run(const std::string& args) {
        return qm::testing::runCommand("env -u QUILLMARK_VIRTUAL " + homeVariables() +
                                           " XDG_RUNTIME_DIR=" + m_Home + " " + cliPath() + " " +
                                           args,
                                       m_Home + "/err");
    }
};

// The line of text that starts with "Usage: ", or "".
std::string usageLine(const std::string& text) {
    // Reads text line by line and returns the first line that starts with "Usage: "; rfind from
    // position 0 is a starts-with test.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("Usage: ", 0) == 0)
            return line;
    // No usage line gives an empty string, which fails every ends_with check below because each
    // expected tail is non-empty.
    return {};
}

TEST_F(CliUsage, EveryVerbAndActionPrintsItsOwnHelp) {
    struct Case {
        const char* command;
        const char* usage;  // what follows "quillmark-cli " on the usage line
    };
    // The empty command is the top level. Mouse, mousepad and headset are each sampled by one
    // action, while the keyboard covers every action.
    const Case cases[] = {
        {"", "[OPTIONS] SUBCOMMAND"},
        {"list", "list [OPTIONS]"},
        {"info", "info [OPTIONS] DEVICE"},
        {"watch", "watch [OPTIONS]"},
        {"profile", "profile [OPTIONS] SUBCOMMAND"},
        {"profile keyboard", "profile keyboard [OPTIONS] SUBCOMMAND"},
        {"profile keyboard list", "profile keyboard list [OPTIONS]"},
        {"profile keyboard show", "profile keyboard show [OPTIONS] [NAME]"},
        {"profile keyboard add", "profile keyboard add [OPTIONS]"},
        {"profile keyboard copy", "profile keyboard copy [OPTIONS]"},
        {"profile keyboard rename", "profile keyboard rename [OPTIONS] NEW"},
        {"profile keyboard delete", "profile keyboard delete [OPTIONS]"},
        {"profile keyboard select", "profile keyboard select [OPTIONS] NAME"},
        {"profile keyboard import", "profile keyboard import [OPTIONS] FILE"},
        {"profile keyboard export", "profile keyboard export [OPTIONS] FILE"},
        {"profile keyboard reset", "profile keyboard reset [OPTIONS]"},
        {"profile mouse select", "profile mouse select [OPTIONS] NAME"},
        {"profile mousepad export", "profile mousepad export [OPTIONS] FILE"},
        {"profile headset rename", "profile headset rename [OPTIONS] NEW"},
        {"keys", "keys [OPTIONS] SUBCOMMAND"},
        {"keys keyboard", "keys keyboard [OPTIONS] SUBCOMMAND"},
        {"keys keyboard show", "keys keyboard show [OPTIONS]"},
        {"keys keyboard set", "keys keyboard set [OPTIONS] POSITION CODE"},
        {"keys keyboard reset", "keys keyboard reset [OPTIONS] POSITION|all"},
        {"keys mouse", "keys mouse [OPTIONS] SUBCOMMAND"},
        {"keys mouse set", "keys mouse set [OPTIONS] BUTTON CODE"},
        {"keys mouse reset", "keys mouse reset [OPTIONS] BUTTON|all"},
        {"settings", "settings [OPTIONS] SUBCOMMAND"},
        {"settings keyboard", "settings keyboard [OPTIONS] SUBCOMMAND"},
        {"settings keyboard show", "settings keyboard show [OPTIONS]"},
        {"settings keyboard set", "settings keyboard set [OPTIONS] NAME VALUE"},
        {"lighting", "lighting [OPTIONS] SUBCOMMAND"},
        {"lighting run", "lighting run [OPTIONS]"},
        {"sdk-server", "sdk-server [OPTIONS]"},
        {"host-lighting", "host-lighting [OPTIONS] STATE"},
        {"game-event", "game-event [OPTIONS] EVENT WPARAM MODE"},
        {"devices", "devices [OPTIONS]"},
        {"language", "language [OPTIONS] [LANGUAGE]"},
    };
    for (const Case& c : cases) {
        // Both spellings of the help flag are tried for each command.
        for (const char* help : {"--help", "-h"}) {
            const std::string args = std::string(c.command) + " " + help;
            const ProgramRun r = run(args);
            EXPECT_EQ(r.status, 0) << args << ": " << r.err;
            // ends_with accepts anything before quillmark-cli on the line, so only the program
            // name and what follows it are fixed.
            EXPECT_TRUE(usageLine(r.out).ends_with(std::string("quillmark-cli ") + c.usage))
                << args << ": " << r.out;
            // Help must go to stdout only and exit 0.
            EXPECT_EQ(r.err, "") << args;
        }
    }
}

TEST_F(CliUsage, ACommandLineItCannotTakeFailsWithCli11sMessage) {
    struct Case {
        const char* args;
        const char* message;
        CLI::ExitCodes status;
    };
    using enum CLI::ExitCodes;
    // An unknown word where a subcommand belongs, such as frob or the device phone, is reported as
    // a missing subcommand rather than as an extra. Hex and words fail validation as not whole
    // numbers, 99999999999 fails conversion, and range and set errors name the offending value.
    const Case cases[] = {
        {"", "A subcommand is required", RequiredError},
        {"frob", "A subcommand is required", RequiredError},
        {"info", "DEVICE is required", RequiredError},
        {"info keyboard mouse", "not expected: mouse", ExtrasError},
        {"profile", "A subcommand is required", RequiredError},
        {"profile phone list", "A subcommand is required", RequiredError},
        {"profile keyboard", "A subcommand is required", RequiredError},
        {"profile keyboard frob", "A subcommand is required", RequiredError},
        {"profile keyboard rename", "NEW is required", RequiredError},
        {"profile keyboard select", "NAME is required", RequiredError},
        {"profile mouse import", "FILE is required", RequiredError},
        {"profile keyboard list extra", "not expected: extra", ExtrasError},
        {"profile keyboard show a b", "not expected: b", ExtrasError},
        {"keys mousepad show", "A subcommand is required", RequiredError},
        {"keys mouse set 3", "CODE is required", RequiredError},
        {"keys keyboard", "A subcommand is required", RequiredError},
        {"keys keyboard frob", "A subcommand is required", RequiredError},
        {"keys keyboard show 1", "not expected: 1", ExtrasError},
        {"keys keyboard set F1", "CODE is required", RequiredError},
        {"keys keyboard set F1 B C", "not expected: C", ExtrasError},
        {"keys keyboard reset", "POSITION|all is required", RequiredError},
        {"settings keyboard frob", "A subcommand is required", RequiredError},
        {"settings keyboard set Repeat", "VALUE is required", RequiredError},
        {"settings keyboard set Repeat fast", "VALUE: fast is not a whole number", ValidationError},
        {"settings keyboard set Repeat 0x10", "VALUE: 0x10 is not a whole number", ValidationError},
        {"settings keyboard set Repeat 99999999999", "Could not convert", ConversionError},
        {"settings keyboard set Light 2", "NAME: Light not in", ValidationError},
        {"settings keyboard show all", "not expected: all", ExtrasError},
        {"lighting run --color orange", "--color: expected RRGGBB", ValidationError},
        {"lighting run --mode 31", "--mode: Value 31 not in range", ValidationError},
        {"lighting run --mode 0x1e", "--mode: 0x1e is not a whole number", ValidationError},
        {"lighting run --sync lamp", "--sync: lamp not in", ValidationError},
        {"host-lighting dim", "STATE: dim not in", ValidationError},
        {"game-event start 3 1", "WPARAM: Value 3 not in range", ValidationError},
        {"game-event start 0 0x9", "MODE: 0x9 is not a whole number", ValidationError},
        {"language en extra", "not expected: extra", ExtrasError},
    };
    for (const Case& c : cases) {
        // The expected status is CLI11's exit code for the error kind, compared as an int.
        const ProgramRun r = run(std::string("--virtual ") + c.args);
        EXPECT_EQ(r.status, static_cast<int>(c.status)) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        // CLI11 follows its message with the --help hint. stdout must stay empty, since parsing
        // stops before any verb runs.
        EXPECT_NE(r.err.find("Run with --help for more information."), std::string::npos)
            << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

}  // namespace
