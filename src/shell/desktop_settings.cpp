/*
 * Looks up the desktop's keyboard or mouse settings program and starts it detached, so the app
 * never waits for it; a missing program or a failed start returns false with a trace.
 */
#include "desktop_settings.h"

#include <QProcess>
#include <QStringList>

#include "platform/desktop_settings.h"
#include "platform/trace.h"

namespace qm::shell {

bool openDesktopSettings(DesktopSettings which) {
    const bool mouse = which == DesktopSettings::Mouse;
    const std::optional<DesktopSettingsProgram> program = findDesktopSettings(mouse);
    if (!program) {
        tracef("ui: no desktop %s settings program found", mouse ? "mouse" : "keyboard");
        return false;
    }
    QStringList arguments;
    for (const std::string& argument : program->arguments)
        arguments << QString::fromStdString(argument);
    // False here only means the program could not be launched.
    if (QProcess::startDetached(QString::fromStdString(program->path), arguments))
        return true;
    tracef("ui: %s could not be started", program->path.c_str());
    return false;
}

}  // namespace qm::shell
