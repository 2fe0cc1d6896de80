// A device's host lighting: the effect of its mode, the user's own effect and the LED list,
// rendered pass by pass into the device's LED colour model. Pure: one tick() is one pass of the
// lighting thread, so a thread (pacing with TickPacer) or a test (on a FakeClock) drives it.
//
// Threads: setSettings, loadLists and the model's readers may run on any thread; tick() runs on
// one thread at a time (the device's lighting thread), which alone touches the effect state.
#pragma once

#include <mutex>
#include <span>
#include <vector>

#include "lighting/base_effects.h"
#include "lighting/led_colour_model.h"
#include "lighting/led_list_player.h"
#include "lighting/light_lists.h"
#include "lighting/light_settings.h"
#include "lighting/mode_programs.h"
#include "lighting/own_effects.h"
#include "lighting/user_effect_player.h"
#include "platform/clock.h"

namespace qm::light {

class LightingEngine {
public:
    // own renders the kind's own modes; it may be null (those modes then draw nothing) and must
    // outlive the engine.
    LightingEngine(Clock& clock, LightingKind kind, OwnEffects* own = nullptr);
    LightingEngine(const LightingEngine&) = delete;
    LightingEngine& operator=(const LightingEngine&) = delete;

    // Sizes the canvas and the model (all dark).
    void setLedCount(std::size_t count);
    std::size_t ledCount() const { return m_Model.size(); }

    // New settings take effect on the next pass. A new mode, or restart, starts the mode's own
    // effect afresh there.
    void setSettings(const LightSettings& settings, bool restart = false);
    LightSettings settings() const;

    // Replaces the LED list and the user effect list (a profile was applied); the next pass
    // resets the LED list players, the user effect starts at its first step.
    void loadLists(LightLists lists);

    // One pass of the lighting thread.
    void tick();
    // A pass outside the tick rhythm when the mode's own effect has input to follow at once (the
    // music's fresh bands); the next rhythm step then comes a whole threshold later. Returns
    // whether it ran.
    bool stepOnInput();

    // What the frame sender, the preview and the synchronised lighting share.
    LedColourModel& colours() { return m_Model; }
    const LedColourModel& colours() const { return m_Model; }

    const UserEffectPlayer& userEffect() const { return m_UserEffect; }

private:
    void pass(bool onInput);

    Clock& m_Clock;
    const LightingKind m_Kind;
    OwnEffects* m_Own;

    mutable std::mutex m_SettingsLock;
    LightSettings m_Settings;
    bool m_RestartPending = true;

    // Lighting thread only.
    std::vector<LedColour> m_Canvas;
    BaseEffectState m_Base;
    int m_Passes = 0;

    UserEffectPlayer m_UserEffect;
    LedListPlayer m_LedList;
    LedColourModel m_Model;
    std::mutex m_CanvasLock;  // m_Canvas between setLedCount and tick
};

}  // namespace qm::light
