// quillmark-cli macro keyboard list | show NAME | add NAME | rename NAME NEW | delete NAME |
// export NAME FILE | import FILE | set NAME EVENTS... | write: the keyboard's macro files, and
// its macro block written with the key table.
#include <cstdio>
#include <memory>

#include "commands.h"
#include "device/transport/transport_result.h"
#include "device_session.h"
#include "macros/macro_event_text.h"
#include "macros/macro_store.h"
#include "platform/data_paths.h"

namespace qm::cli {
namespace {

using macros::MacroEvent;
using macros::MacroResult;
using macros::MacroStore;

// The keyboard macro subcommand that was parsed; List until a subcommand's callback sets another.
enum class MacroAction { List, Show, Add, Rename, Delete, Export, Import, Set, Write };

// The CLI options fill this in as the arguments parse, and runMacro reads it afterwards; events is
// used only by set.
struct MacroRequest {
    MacroAction action = MacroAction::List;
    std::string name;
    std::string second;  // rename: the new name; export: the file; import: the file
    std::vector<std::string> events;
};

// A new store over the keyboard's macro folder under the product data folder; each run builds its
// own, so it sees the files as they are then.
MacroStore keyboardMacros() {
    return MacroStore(productDataFolder() + "keyboard/");
}

// Prints what failed with the store's text for the result and gives exit status 1, so each failing
// branch can return it directly.
int failed(MacroResult result, const std::string& what) {
    printError(what + ": " + macros::macroResultText(result));
    return 1;
}

// The macro the name gives; -1 with a message when there is none.
int findMacro(const MacroStore& store, const std::string& name) {
    // store.find gives a negative index for an unknown name; callers only test for < 0 and return
    // 1.
    const int index = store.find(name);
    if (index < 0)
        printError("no macro is named '" + name + "'");
    return index;
}

// In the app, its keyboard learns the names again (its key page offers them).
void refreshHostNames(Context& context) {
    // Without a host there is nothing to refresh; with one, only a device of the keyboard kind
    // that is a CTessarinKeyboardDevice reloads its page.
    if (context.host == nullptr)
        return;
    if (auto* keyboard =
            dynamic_cast<CTessarinKeyboardDevice*>(context.host->device(DEVICE_KEYBOARD)))
        keyboard->ApplyToPage();
}

// Event counts come from store.events(i) for each entry, in both the JSON and the text output.
int list(Context& context, const MacroStore& store) {
    const std::vector<macros::MacroEntry> entries = store.list();
    if (context.json) {
        Json::Value out(Json::arrayValue);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Json::Value row;
            row["index"] = static_cast<Json::UInt>(i);
            row["name"] = entries[i].name;
            row["id"] = entries[i].storedGuid;
            row["events"] = static_cast<Json::UInt>(store.events(i).size());
            out.append(row);
        }
        printJson(out);
        return 0;
    }
    // One line per macro: index, name padded to 24 columns, event count.
    for (std::size_t i = 0; i < entries.size(); ++i)
        printOut("%2zu  %-24s %5zu events\n", i, entries[i].name.c_str(), store.events(i).size());
    return 0;
}

// index comes from findMacro, so it is already known to be in the store.
int show(Context& context, const MacroStore& store, std::size_t index) {
    const std::vector<MacroEvent> events = store.events(index);
    if (context.json) {
        Json::Value out(Json::arrayValue);
        for (const MacroEvent& event : events) {
            Json::Value row = macros::writeMacroEvent(event);
            row["word"] = macros::macroEventWord(event);
            out.append(row);
        }
        printJson(out);
        return 0;
    }
    // Events are numbered from 1 in the text output, while the JSON rows carry no numbers; the
    // last line gives all events as words.
    for (std::size_t i = 0; i < events.size(); ++i)
        printOut("%4zu  %-20s %5u ms\n", i + 1, macros::macroEventWord(events[i]).c_str(),
                 static_cast<unsigned>(events[i].delay));
    printOut("events: %s\n", macros::macroEventWords(events).c_str());
    return 0;
}

// The keyboard present, attached; or, when it is not, a keyboard object of this process for its
// profiles alone.
class KeyboardAccess {
public:
    // The device context uses this object's own loop and the system clock, and only serves a
    // keyboard object made by open(); m_Loop is declared before m_DeviceContext, so it exists when
    // the context takes it.
    explicit KeyboardAccess(Context& context)
        : m_Context(context),
          m_DeviceContext{*context.choice.backend, m_Loop, systemClock(), defaultDataFolder(),
                          productDataFolder()} {}
    // Only the keyboard object made here is detached; a host's keyboard and a session's are left
    // to their owners.
    ~KeyboardAccess() {
        if (m_Own)
            m_Own->Detach();
    }

    // The keyboard; attached() tells whether it is. Null with a message when there is none.
    CTessarinKeyboardDevice* open() {
        // Three sources in order: the app's keyboard (attached, or else its object for profiles
        // and macros), a session on a keyboard present, then an unattached object of this process.
        if (m_Context.host != nullptr) {
            std::string why;
            m_Keyboard = dynamic_cast<CTessarinKeyboardDevice*>(
                m_Context.host->attached(DEVICE_KEYBOARD, why));
            m_Attached = m_Keyboard != nullptr;
            // The host's keyboard object serves even when unattached; m_Attached stays false, so
            // callers wait for no write.
            if (m_Keyboard == nullptr)
                m_Keyboard =
                    dynamic_cast<CTessarinKeyboardDevice*>(m_Context.host->device(DEVICE_KEYBOARD));
        } else if (present()) {
            m_Session = std::make_unique<KeyboardSession>(m_Context);
            // A keyboard present that fails to attach gives null here, with no fallback to an
            // unattached object of its own.
            if (!m_Session->attach())
                return nullptr;
            m_Keyboard = &m_Session->keyboard();
            m_Attached = true;
        }
        if (m_Keyboard == nullptr) {
            m_Own = makeDevice(*m_Context.choice.tables, DEVICE_KEYBOARD, m_DeviceContext);
            m_Keyboard = dynamic_cast<CTessarinKeyboardDevice*>(m_Own.get());
        }
        if (m_Keyboard == nullptr)
            printError("no device tables for the keyboard");
        return m_Keyboard;
    }
    bool attached() const { return m_Attached; }
    // Waits on whichever loop runs the keyboard's work: the host's, the session's, or this
    // object's own loop, run until the ticket is done.
    int wait(const WorkTicket& ticket) {
        if (m_Context.host != nullptr)
            return m_Context.host->wait(ticket);
        if (m_Session)
            return m_Session->wait(ticket);
        m_Loop.runUntil([&] { return ticket.done(); });
        return ticket.result();
    }

private:
    // True only when the scan succeeds and a keyboard command slot is found; the scan's problems
    // and the reason for absence are dropped.
    bool present() {
        DeviceSlots slots(m_Context.choice.tables->Interfaces);
        std::vector<ScanProblem> problems;
        std::string absent;
        return scanSlots(m_Context, slots, problems) &&
               findCommandSlot(slots, "keyboard", absent) >= 0;
    }

    Context& m_Context;
    LoopDispatcher m_Loop;
    DeviceContext m_DeviceContext;
    // Set only without a host, when a keyboard is present.
    std::unique_ptr<KeyboardSession> m_Session;
    // Set only when neither the host nor a session gave a keyboard; detached in the destructor.
    std::unique_ptr<CTessarinUSBDevice> m_Own;
    // Points into the host, the session or m_Own; not owned.
    CTessarinKeyboardDevice* m_Keyboard = nullptr;
    bool m_Attached = false;
};

// What a macro block and key table write gave, as one line; 0 when all of it went through.
int reportWrite(int macroResult, bool block, int keyTable) {
    // A positive macroResult counts the events over the keyboard's macro memory, e.g. 12 means
    // remove 12 events; the key table result is then not reported.
    if (macroResult > 0) {
        printError("the macros the keys use do not fit the keyboard's macro memory: remove " +
                   std::to_string(macroResult) + " events; nothing was written");
        return 1;
    }
    if (macroResult < 0) {
        printError("the macro block could not be built; nothing was written");
        return 1;
    }
    // block only chooses the wording: whether the macro block went out with the key table.
    if (keyTable != kResultOk) {
        printError(
            std::string(block ? "the macro block and the key table were" : "the key table was") +
            " not written: " + resultMessage("keyboard", keyTable));
        return 1;
    }
    return 0;
}

// Needs the keyboard present and attached: unlike delete, write has no unattached fallback.
int write(Context& context) {
    KeyboardSession session(context);
    if (!session.attach())
        return 1;
    CTessarinKeyboardDevice& keyboard = session.keyboard();
    // Checked before saving, so a layout not read whole never leads to a write.
    if (!keyboard.LayoutValid()) {
        printError(
            "the keyboard's key layout could not be read whole, so nothing is written; plug it "
            "in again");
        return 1;
    }
    // Taken before the save, only for the count in the success message.
    const std::vector<int> used = keyboard.UsedMacroList();
    KeyTableSave save = keyboard.SaveKeyAssignments();
    // The save hands back a ticket for the key table; session.wait blocks until that write
    // finishes, and reportWrite weighs it with the macro block's outcome.
    const int status = reportWrite(save.macroResult, save.macroBlock, session.wait(save.keyTable));
    if (status != 0)
        return status;
    printOut("wrote %zu macro%s and the key table\n", used.size(), used.size() == 1 ? "" : "s");
    return 0;
}

// Deletes through the keyboard object rather than the bare store, so profiles get the keys' new
// macro numbers; it works with the keyboard absent too.
int remove(Context& context, const std::string& name) {
    KeyboardAccess access(context);
    CTessarinKeyboardDevice* keyboard = access.open();
    if (keyboard == nullptr)
        return 1;
    // Macros() is the keyboard's own store, so the name is looked up where the deletion happens.
    const int index = findMacro(keyboard->Macros(), name);
    if (index < 0)
        return 1;
    MacroDelete deleted = keyboard->DeleteMacro(static_cast<std::size_t>(index));
    if (deleted.result != MacroResult::Done)
        return failed(deleted.result, "macro '" + name + "' was not deleted");
    int status = 0;
    // Unsaved profiles make the status 1, but the deletion stands and the write is still awaited.
    if (deleted.profilesNotSaved > 0) {
        printError(std::to_string(deleted.profilesNotSaved) +
                   " profile files could not be saved with the keys' new macro numbers");
        status = 1;
    }
    // Only an attached keyboard has a write to wait for; unattached, deleted.write is not waited
    // on.
    if (access.attached()) {
        const int keyTable = access.wait(deleted.write);
        if (reportWrite(deleted.macroResult, true, keyTable) != 0)
            status = 1;
    }
    // "deleted" is printed even when the status is 1.
    printOut("deleted%s\n",
             access.attached() ? "; the keyboard has the macros and keys again" : "");
    return status;
}

// List, Write, Delete, Add, Import and Set finish in the switch; Show, Rename and Export share the
// name lookup after it.
int runMacro(Context& context, const MacroRequest& request) {
    MacroStore store = keyboardMacros();
    switch (request.action) {
        case MacroAction::List:
            return list(context, store);
        case MacroAction::Write:
            return write(context);
        case MacroAction::Delete:
            return remove(context, request.name);
        // Add, import, rename, and set when it adds a macro, refresh the host's names; set's new
        // events alone do not.
        case MacroAction::Add: {
            const MacroResult added = store.add(request.name);
            if (added != MacroResult::Done)
                return failed(added, "macro '" + request.name + "' was not added");
            refreshHostNames(context);
            printOut("added\n");
            return 0;
        }
        case MacroAction::Import: {
            std::size_t index = 0;
            const MacroResult imported = store.importFrom(request.second, &index);
            if (imported != MacroResult::Done)
                return failed(imported, request.second + " was not imported");
            refreshHostNames(context);
            // index is where importFrom put the new macro, read back through list() to print the
            // name the import gave it.
            printOut("imported as %s\n", store.list()[index].name.c_str());
            return 0;
        }
        case MacroAction::Set: {
            std::vector<MacroEvent> events;
            std::string error;
            // Events are parsed before any change to the store, so a bad word leaves no empty
            // macro behind; e.g. down:LCtrl down:C 30 up:C up:LCtrl.
            if (!macros::parseMacroEventWords(request.events, events, error)) {
                printError(error);
                return 1;
            }
            // An unknown name is added first, and the index add reports is used.
            int index = store.find(request.name);
            if (index < 0) {
                std::size_t added = 0;
                const MacroResult result = store.add(request.name, &added);
                if (result != MacroResult::Done)
                    return failed(result, "macro '" + request.name + "' was not added");
                index = static_cast<int>(added);
                refreshHostNames(context);
            }
            const MacroResult saved = store.setEvents(static_cast<std::size_t>(index), events);
            if (saved != MacroResult::Done)
                return failed(saved, "macro '" + request.name + "' was not saved");
            // Saved only to the files; the keyboard gets them with 'macro keyboard write'.
            printOut("saved %zu events; 'macro keyboard write' sends them to the keyboard\n",
                     events.size());
            return 0;
        }
        case MacroAction::Show:
        case MacroAction::Rename:
        case MacroAction::Export:
            break;
    }
    // Reached only by Show, Rename and Export.
    const int index = findMacro(store, request.name);
    if (index < 0)
        return 1;
    const auto at = static_cast<std::size_t>(index);
    if (request.action == MacroAction::Show)
        return show(context, store, at);
    if (request.action == MacroAction::Rename) {
        const MacroResult renamed = store.rename(at, request.second);
        if (renamed != MacroResult::Done)
            return failed(renamed, "macro '" + request.name + "' was not renamed");
        refreshHostNames(context);
        printOut("renamed\n");
        return 0;
    }
    // Only Export remains here.
    const MacroResult exported = store.exportTo(at, request.second);
    if (exported != MacroResult::Done)
        return failed(exported, "macro '" + request.name + "' was not exported");
    printOut("exported\n");
    return 0;
}

}  // namespace

// All subcommands share one MacroRequest: the options write into it as they parse, and the chosen
// subcommand's callback sets the action and binds runMacro to it.
void addMacroCommand(CLI::App& app, Command& chosen) {
    CLI::App* macro = app.add_subcommand("macro", "The macros of a peripheral");
    macro->require_subcommand(1);
    CLI::App* keyboard = macro->add_subcommand("keyboard", "The keyboard's macros");
    keyboard->require_subcommand(1);

    // Shared so the request outlives this function; the option bindings and the lambdas keep using
    // it.
    auto request = std::make_shared<MacroRequest>();
    // choose(action) makes a subcommand's callback; it runs after parsing, so the request holds
    // the parsed arguments when chosen is set.
    auto choose = [&chosen, request](MacroAction action) {
        return [&chosen, request, action] {
            request->action = action;
            chosen = [request](Context& context) { return runMacro(context, *request); };
        };
    };
    constexpr const char* kName = "The macro's name";

    keyboard->add_subcommand("list", "The macros, with their number of events")
        ->callback(choose(MacroAction::List));
    CLI::App* show = keyboard->add_subcommand("show", "A macro's events and their delays");
    show->add_option("NAME", request->name, kName)->required();
    show->callback(choose(MacroAction::Show));
    CLI::App* add = keyboard->add_subcommand("add", "Add a macro without events");
    add->add_option("NAME", request->name, kName)->required();
    add->callback(choose(MacroAction::Add));
    CLI::App* rename = keyboard->add_subcommand("rename", "Give a macro another name");
    rename->add_option("NAME", request->name, kName)->required();
    rename->add_option("NEW", request->second, "Its new name")->required();
    rename->callback(choose(MacroAction::Rename));
    CLI::App* remove = keyboard->add_subcommand(
        "delete",
        "Delete a macro: keys on it get their defaults back in every profile, and a keyboard "
        "present gets the macros and keys again");
    remove->add_option("NAME", request->name, kName)->required();
    remove->callback(choose(MacroAction::Delete));
    CLI::App* exportCommand = keyboard->add_subcommand("export", "Copy a macro's file to FILE");
    exportCommand->add_option("NAME", request->name, kName)->required();
    exportCommand->add_option("FILE", request->second, "The file to write")->required();
    exportCommand->callback(choose(MacroAction::Export));
    CLI::App* importCommand =
        keyboard->add_subcommand("import", "Add a macro from a macro file (.mac)");
    importCommand->add_option("FILE", request->second, "The macro file")->required();
    importCommand->callback(choose(MacroAction::Import));
    CLI::App* set = keyboard->add_subcommand(
        "set", "Give a macro its events (it is added when there is none of the name)");
    set->add_option("NAME", request->name, kName)->required();
    // EVENTS takes all the remaining words into the vector.
    set->add_option("EVENTS", request->events,
                    "down:KEY, up:KEY (C, LCtrl, F1, mouse:left), click:BUTTON (left, right, "
                    "middle, back, forward), move:left|right|up|down:N; a number is the delay "
                    "in ms after the event before it. Example: down:LCtrl down:C 30 up:C up:LCtrl")
        ->required();
    set->callback(choose(MacroAction::Set));
    keyboard
        ->add_subcommand("write", "Write the macros the keys use and the key table to the keyboard")
        ->callback(choose(MacroAction::Write));
}

}  // namespace qm::cli
