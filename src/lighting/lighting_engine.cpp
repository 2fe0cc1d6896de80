/*
 * Runs one lighting pass at a time. pass() copies the settings and the pending restart under the
 * settings lock, then under the canvas lock picks the mode's step from modeStep, renders it into
 * the canvas, draws the LED list and publishes the canvas to the colour model. tick() runs a pass
 * on the rhythm, and stepOnInput() runs one at once for an own effect with fresh input. Settings
 * and lists may change from other threads, while the effect state and the pass counter are touched
 * only inside pass.
 */
#include "lighting/lighting_engine.h"

namespace qm::light {

LightingEngine::LightingEngine(Clock& clock, LightingKind kind, OwnEffects* own)
    : m_Clock(clock), m_Kind(kind), m_Own(own) {}

void LightingEngine::setLedCount(std::size_t count) {
    {
        std::lock_guard lock(m_CanvasLock);
        // Resizing turns every LED dark, and the lock keeps a running pass from writing into a
        // canvas that is being reallocated.
        m_Canvas.assign(count, LedColour{});
    }
    m_Model.resize(count);
}

void LightingEngine::setSettings(const LightSettings& settings, bool restart) {
    std::lock_guard lock(m_SettingsLock);
    // Only a change of mode, or an explicit request, flags a restart; a new speed, level or colour
    // keeps the running effect where it is.
    if (restart || settings.mode != m_Settings.mode)
        m_RestartPending = true;
    m_Settings = settings;
}

LightSettings LightingEngine::settings() const {
    std::lock_guard lock(m_SettingsLock);
    return m_Settings;
}

void LightingEngine::loadLists(LightLists lists) {
    m_LedList.load(std::move(lists.leds));
    m_UserEffect.load(std::move(lists.steps));
}

void LightingEngine::tick() {
    pass(false);
}

bool LightingEngine::stepOnInput() {
    if (m_Own == nullptr)
        return false;
    const LightSettings s = settings();
    // Input only counts when the mode's step is the kind's own effect and that effect reports that
    // input arrived; other modes keep their rhythm.
    if (modeStep(m_Kind, s.mode, s.speed).kind != StepKind::Own || !m_Own->inputArrived(s))
        return false;
    pass(true);
    return true;
}

void LightingEngine::pass(bool onInput) {
    LightSettings s;
    bool restart;
    {
        std::lock_guard lock(m_SettingsLock);
        s = m_Settings;
        // Reading and clearing the flag under the same lock means a restart asked for between two
        // passes is taken once.
        restart = m_RestartPending;
        m_RestartPending = false;
    }
    const Clock::time_point now = m_Clock.now();
    std::lock_guard canvasLock(m_CanvasLock);
    const std::span<LedColour> leds(m_Canvas);

    if (restart) {
        // Zeroing the counter makes the new mode's first rhythm step come a full threshold after
        // the restart.
        m_Passes = 0;
        if (m_Own != nullptr)
            m_Own->restart(s);
    }

    const ModeStep step = modeStep(m_Kind, s.mode, s.speed);
    // The user effect is timed by its player from the clock, not by the pass counter, so it is
    // called on every pass.
    if (step.kind == StepKind::UserEffect) {
        m_UserEffect.play(leds, now, s.speed);
    } else if (onInput || ++m_Passes >= step.threshold) {
        m_Passes = 0;
        switch (step.kind) {
            case StepKind::Breathing:
                EffectBreathing(m_Base, s, leds);
                break;
            case StepKind::BreathingBasic:
                EffectBreathingBasic(m_Base, s, leds);
                break;
            case StepKind::Static:
                EffectStatic(s, leds);
                break;
            case StepKind::Spectrum:
                EffectSpectrum(m_Base, s, leds);
                break;
            case StepKind::Blink:
                EffectBlink(m_Base, s, now, leds);
                break;
            case StepKind::BlinkBasic:
                EffectBlinkBasic(m_Base, s, now, leds);
                break;
            case StepKind::Off:
                EffectOff(leds);
                break;
            case StepKind::Own:
                if (m_Own != nullptr)
                    m_Own->step(s, leds, now);
                break;
            case StepKind::UserEffect:
                break;
        }
    }

    // The LED list is drawn over the step's colours for every kind except the mouse, which only
    // gets playPendingReset.
    if (drawsLedList(m_Kind))
        m_LedList.play(leds, now, false);
    else
        m_LedList.playPendingReset(leds, now);
    m_Model.publish(leds);
}

}  // namespace qm::light
