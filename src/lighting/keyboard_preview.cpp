/*
 * Renders one frame of the keyboard preview into the per-key colour span on each step() call,
 * choosing the effect from the mode number every time. State carries from frame to frame: per key,
 * m_Fade (brightness still to fade), m_Phase (wheel entry) and m_PulsePhase, plus the shared
 * counter m_P and the ripple fronts m_Fronts. restart() clears this state and seeds what the new
 * mode needs, and the next step() blanks the canvas once. Key presses, custom colours and audio
 * arrive from other threads through m_InputLock, m_MusicLock and m_Audio, and the mode that uses
 * them drains them.
 */
#include "lighting/keyboard_preview.h"

#include <algorithm>

#include "lighting/base_effects.h"
#include "lighting/fade_steps.h"
#include "lighting/light_tables.h"
#include "lighting/step_phase.h"

namespace qm::light {
namespace {

using namespace kb;

constexpr int kColumnSpacing = 7;      // wheel or wave entries between columns (modes 1, 5)
constexpr int kSweepSpacing = 2;       // mode 2's wheel entries between columns
constexpr int kLightOrderSpacing = 5;  // mode 3
constexpr int kRowSpacing = 24;        // mode 12
constexpr int kRingSpacing = 7;        // mode 18
constexpr int kStaticRingBase = 138;   // mode 6: ring i in wheel entry 138 - 12 i
constexpr int kStaticRingStep = 12;
constexpr int kRippleColourStep = 7;  // mode 8
constexpr int kSparks = 6;            // mode 10
constexpr int kSparkleKeys = 84;      // the keys of the light order
constexpr int kRainFade = 5;
constexpr int kRainColourStep = 3;
constexpr int kSpreadPhase = 33;  // the initialisers' spread of colour phases
constexpr std::size_t kPulseColumnSpacing = 8;
constexpr std::size_t kPulseRowSpacing = 3;
constexpr std::uint8_t kFillLit = 254;
constexpr std::uint8_t kLit = 255;
// The preset colours of mode 17, by preset byte 1, 2, 3 and anything else.
constexpr std::array<std::uint8_t, 4> kPresetEntries{25, 70, 95, 174};
// The scripted show.
constexpr int kShowSparkSteps = 30;
// During the show, the sparks stage ends only once this key has fully faded.
constexpr std::uint8_t kShowSparkWatch = 72;
// The show's ripple starts from this key, and the ripple stage ends once key 124 lights.
constexpr std::uint8_t kShowRippleSeed = 50;
constexpr std::uint8_t kShowRippleWatch = 124;
// The bouncing and side ripples' reflecting columns.
constexpr std::size_t kBounceColumn = 8;
constexpr std::size_t kBounceSeedColumn = 9;
constexpr std::size_t kSideLeftColumn = 1;
constexpr std::size_t kSideRightColumn = 15;
constexpr int kTopRow = 0;
constexpr int kBounceRow = 6;

// Cells are visited column by column. No-key cells and positions beyond the span are skipped, so
// draw may index leds[k] directly.
template <typename Draw>
void forEachMatrixKey(std::span<LedColour> leds, Draw draw) {
    const auto& matrix = keyMatrix();
    for (std::size_t c = 0; c < kColumns; ++c) {
        for (std::size_t r = 0; r < kRows; ++r) {
            const std::uint8_t k = matrix[c][r];
            if (isKey(k) && k < leds.size())
                draw(c, r, k);
        }
    }
}

// Examples: -5 gives 0, 300 gives 255, and 128 is unchanged.
std::uint8_t clampByte(std::int32_t v) {
    return static_cast<std::uint8_t>(std::clamp<std::int32_t>(v, 0, 255));
}

}  // namespace

KeyboardPreview::KeyboardPreview(std::uint32_t seed) : m_Random(seed == 0 ? 1 : seed) {}

// The values go to a staging buffer under the lock, and the custom colours mode copies them across
// only when the changed flag is set. Shorter input leaves the rest blank, and longer input is cut.
void KeyboardPreview::setCustomColours(std::span<const LedColour> colours) {
    std::lock_guard lock(m_InputLock);
    m_NewCustomColours.fill(LedColour{});
    std::copy_n(colours.begin(), std::min(colours.size(), m_NewCustomColours.size()),
                m_NewCustomColours.begin());
    m_CustomColoursChanged = true;
}

// Positions of 170 or more are dropped before locking. Accepted presses queue until the next step
// drains them through takePresses.
void KeyboardPreview::pressKey(std::uint8_t position) {
    if (!isKey(position))
        return;
    std::lock_guard lock(m_InputLock);
    m_Pressed.push_back(position);
}

std::uint8_t KeyboardPreview::randomPhase() {
    return static_cast<std::uint8_t>(m_Random() % kSpectrumSize);
}

void KeyboardPreview::setMusicInfo(const AudioLightInfo& info) {
    std::lock_guard lock(m_MusicLock);
    m_MusicInfo = info;
}

AudioLightInfo KeyboardPreview::musicInfo() const {
    std::lock_guard lock(m_MusicLock);
    return m_MusicInfo;
}

// m_RunningMode is updated by restart and step on the lighting thread. Only the music mode with
// the beat ripples style routes levels to the beat trigger.
void KeyboardPreview::onAudioLevels(std::span<const std::int32_t> levels) {
    if (m_RunningMode.load() == kKbMusic && musicInfo().AudioMode == music::kBeatRipples)
        m_Audio.triggerBeat(levels);
    else
        m_Audio.setLevels(levels);
}

// Because of the short circuit, other modes never clear the fresh flag.
bool KeyboardPreview::inputArrived(const LightSettings& s) {
    return s.mode == kKbMusic && m_Audio.takeFresh();
}

void KeyboardPreview::restart(const LightSettings& s) {
    m_RunningMode = s.mode;
    m_Music = {};
    m_Fade.fill(0);
    m_Phase.fill(0);
    m_PulsePhase.fill(0);
    m_Fronts.clear();
    m_P = 0;
    m_RainRow = 0;
    // The canvas is blanked on the next step, so keys a new mode never paints do not keep the old
    // mode's colours.
    m_ClearCanvas = true;
    {
        std::lock_guard lock(m_InputLock);
        m_Pressed.clear();
    }
    switch (s.mode) {
        case kKbBouncingRipple:
            // The bouncing ripple starts from a single front in column 9.
            m_Fronts.setBit(kBounceSeedColumn, kBounceRow);
            return;
        case kKbSideRipples:
            m_Fronts.setBit(kSideLeftColumn, kTopRow);
            return;
        case kKbPulse:
        case kKbPulseSlow: {
            // The breaths start column after column across the keyboard, rows a little apart.
            const auto& wide = wideMatrix();
            for (std::size_t c = 0; c < kColumns; ++c) {
                for (std::size_t r = 0; r < kWideRows; ++r) {
                    const std::uint8_t k = wide[c][r];
                    if (isKey(k)) {
                        // A breath starts 8 entries later per column and 3 per row. Column 2, row
                        // 1 gives 19 before the modulo. A key listed in two cells keeps the value
                        // of its right-hand cell, because that cell is visited last.
                        m_PulsePhase[k] = static_cast<std::uint8_t>(
                            (c * kPulseColumnSpacing + r * kPulseRowSpacing) % kPulseSize);
                        m_Phase[k] = randomPhase();
                    }
                }
            }
            return;
        }
        default:
            // Phases are spread 33 entries apart from position 0 on: 33, 66, 99 and so on.
            for (std::size_t i = 0; i < kPositions; ++i)
                m_Phase[i] = static_cast<std::uint8_t>((kSpreadPhase * (i + 1)) % kSpectrumSize);
            return;
    }
}

// Positions past the span are dropped quietly.
void KeyboardPreview::paint(std::span<LedColour> leds, std::size_t k, const LedColour& colour) {
    if (k < leds.size())
        leds[k] = colour;
}

void KeyboardPreview::drawKey(const LightSettings& s, std::span<LedColour> leds, std::size_t k) {
    // The colour is the key's wheel entry or the set colour. The alpha is the brightness scaled by
    // the key's remaining fade.
    paint(leds, k,
          withAlpha(s.colourful ? spectrumAt(m_Phase[k]) : s.colour,
                    scaled(brightnessOf(s.level), m_Fade[k])));
}

// All 170 positions fade, including those with no LED in the span.
void KeyboardPreview::fadeAndDraw(const LightSettings& s, std::span<LedColour> leds) {
    for (std::size_t k = 0; k < kPositions; ++k) {
        m_Fade[k] = fadeStep(m_Fade[k], s.mode);
        drawKey(s, leds, k);
    }
}

// Only the keys of the light order fade and are drawn, and every other position keeps whatever the
// span holds.
void KeyboardPreview::lightOrderFadeAndDraw(const LightSettings& s, std::span<LedColour> leds) {
    for (std::uint8_t k : lightOrder()) {
        if (!isKey(k))
            continue;
        m_Fade[k] = fadeStep(m_Fade[k], s.mode);
        drawKey(s, leds, k);
    }
}

// In one colour, the key keeps its phase, which is unused there.
void KeyboardPreview::lightKey(const LightSettings& s, std::uint8_t k) {
    if (!isKey(k))
        return;
    m_Fade[k] = kLit;
    if (s.colourful)
        m_Phase[k] = randomPhase();
}

void KeyboardPreview::takePresses(const LightSettings& s) {
    std::vector<std::uint8_t> pressed;
    {
        std::lock_guard lock(m_InputLock);
        // Swapping keeps the lock held only for the exchange, so presses can keep arriving while
        // this frame handles the batch. Every queued position is below 170, because pressKey
        // filters the rest.
        pressed.swap(m_Pressed);
    }
    for (std::uint8_t k : pressed) {
        if (s.mode == kKbRipple)
            m_Fronts.seed(k, true);
        else if (s.mode == kKbFlash)
            lightKey(s, k);
        else
            m_Fade[k] = kLit;
    }
}

void KeyboardPreview::step(const LightSettings& s, std::span<LedColour> leds,
                           Clock::time_point /*now*/) {
    if (m_ClearCanvas) {
        std::fill(leds.begin(), leds.end(), LedColour{});
        m_ClearCanvas = false;
    }
    // Updating the mode every frame keeps onAudioLevels routing by the mode actually being drawn.
    m_RunningMode = s.mode;
    takePresses(s);
    const std::uint8_t level = brightnessOf(s.level);
    switch (s.mode) {
        case kKbColumnWave:
            columnWave(s, leds, kColumnSpacing, false);
            return;
        case kKbColumnSweep:
            columnWave(s, leds, kSweepSpacing, true);
            return;
        case kKbLightOrderWave:
            lightOrderWave(s, leds);
            return;
        case kKbBreathing:
            breathing(s, leds);
            return;
        case kKbStatic:
            staticColour(s, leds);
            return;
        case kKbReactive:
        case kKbReactive2:
        case kKbFlash:
            fadeAndDraw(s, leds);
            return;
        case kKbRipple:
            m_Fronts.forEachLit([&](std::uint8_t k) { lightKey(s, k); });
            m_Fronts.advance();
            for (std::size_t k = 0; k < kPositions; ++k) {
                m_Fade[k] = fadeStep(m_Fade[k], s.mode);
                // The ripple colours drift 7 entries a frame in the same direction, whatever
                // s.direction is.
                m_Phase[k] = StepPhase(1, kSpectrumSize, m_Phase[k], kRippleColourStep);
                drawKey(s, leds, k);
            }
            return;
        case kKbSparkle:
            for (int i = 0; i < kSparks; ++i) {
                // Only the first 84 light-order entries are drawn from, and all of them are keys.
                const std::uint8_t k = lightOrder()[m_Random() % kSparkleKeys];
                m_Fade[k] = kLit;
                m_Phase[k] = randomPhase();
            }
            fadeAndDraw(s, leds);
            return;
        case kKbKeyRainbow:
            for (std::size_t k = 0; k < kPositions; ++k) {
                m_Phase[k] = advanceWrapped(m_Phase[k], 1, kSpectrumSize);
                paint(leds, k, withAlpha(spectrumAt(m_Phase[k]), level));
            }
            return;
        case kKbRowWave:
            rowWave(s, leds);
            return;
        case kKbBouncingRipple:
            bouncingRipple(s, leds);
            return;
        case kKbShow:
            show(s, leds);
            return;
        case kKbPulse:
            pulse(s, leds, 2);
            return;
        case kKbPulseSlow:
            pulse(s, leds, 1);
            return;
        case kKbSideRipples:
            sideRipples(s, leds);
            return;
        case kKbPreset: {
            // Presets 1 to 3 pick entries 0 to 2. Any other value, including 0, picks the last
            // entry.
            const std::size_t choice = s.preset >= 1 && s.preset <= 3 ? s.preset - 1u : 3u;
            std::fill(leds.begin(), leds.end(),
                      withAlpha(spectrumAt(kPresetEntries[choice]), level));
            return;
        }
        case kKbRingRainbow:
            ringRainbow(s, leds);
            return;
        case kKbCustomColours: {
            {
                std::lock_guard lock(m_InputLock);
                // Only the render thread touches m_CustomColours, and it copies the staging buffer
                // only after a change. The alpha from the staged colours is replaced by the level.
                if (m_CustomColoursChanged) {
                    m_CustomColours = m_NewCustomColours;
                    m_CustomColoursChanged = false;
                }
            }
            for (std::size_t k = 0; k < kPositions; ++k) {
                LedColour colour = m_CustomColours[k];
                colour.alpha = level;
                paint(leds, k, colour);
            }
            return;
        }
        case kKbRain:
            rain(s, leds);
            return;
        case kKbFill:
            fill(s, leds);
            return;
        case kKbMusic:
            musicFrame(s, leds);
            return;
        case kKbOutsideColour: {
            const auto bands = m_Audio.bands();
            // Only the first three band values are used, each clamped into a colour channel.
            const Rgb colour{clampByte(bands[0]), clampByte(bands[1]), clampByte(bands[2])};
            std::fill(leds.begin(), leds.end(), withAlpha(colour, level));
            return;
        }
        default:
            return;
    }
}

void KeyboardPreview::musicFrame(const LightSettings& s, std::span<LedColour> leds) {
    const music::MusicLook look = music::musicLook(musicInfo(), s);
    // Style 2's bands went to the beat trigger; its beats start ripples here.
    music::Bands bands{};
    // In beat ripples style, the bands stay zero and a started beat seeds a ripple. In other
    // styles, taking the levels clears the store, so a frame without new levels renders silence.
    if (look.style == music::kBeatRipples) {
        if (m_Audio.takeRipple())
            m_Fronts.seed(music::kRippleStart, true);
    } else {
        bands = m_Audio.takeLevels();
    }
    music::MusicState state{m_Fade, m_Phase, m_P, m_Fronts, m_Music, m_Random};
    music::renderMusic(look, bands, state, leds);
}

void KeyboardPreview::columnWave(const LightSettings& s, std::span<LedColour> leds,
                                 int multiSpacing, bool pulse) {
    const std::uint8_t level = brightnessOf(s.level);
    // multiSpacing applies only to the colourful path. Example: with m_P at 10, column 3 and
    // spacing 7, the key takes entry 31.
    if (s.colourful) {
        m_P = StepPhase(s.direction, kSpectrumSize, m_P, 1);
        forEachMatrixKey(leds, [&](std::size_t c, std::size_t, std::uint8_t k) {
            leds[k] = withAlpha(spectrumAt(m_P + multiSpacing * c), level);
        });
        return;
    }
    m_P = StepPhase(s.direction, kWaveSize, m_P, 1);
    // In one colour, the sweep uses the pulse curve with columns one entry apart, and the wave
    // uses the wave curve with columns 7 apart.
    const int spacing = pulse ? 1 : kColumnSpacing;
    forEachMatrixKey(leds, [&](std::size_t c, std::size_t, std::uint8_t k) {
        const std::size_t at = (m_P + spacing * c) % kWaveSize;
        leds[k] = withAlpha(s.colour, scaled(level, pulse ? pulseCurve()[at] : waveCurve()[at]));
    });
}

void KeyboardPreview::lightOrderWave(const LightSettings& s, std::span<LedColour> leds) {
    const std::uint8_t level = brightnessOf(s.level);
    // The phase runs over the wheel or the wave curve depending on colourful. Switching colourful
    // mid-run carries m_P across the two ranges.
    m_P = StepPhase(s.direction, s.colourful ? kSpectrumSize : kWaveSize, m_P, 1);
    const auto& order = lightOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::uint8_t k = order[i];
        if (!isKey(k))
            continue;
        // The i-th key of the light order lies 5 entries past the one before it.
        const std::size_t at = m_P + kLightOrderSpacing * i;
        paint(leds, k,
              s.colourful ? withAlpha(spectrumAt(at), level)
                          : withAlpha(s.colour, scaled(level, waveCurve()[at % kWaveSize])));
    }
}

void KeyboardPreview::breathing(const LightSettings& s, std::span<LedColour> leds) {
    m_P = StepPhase(s.direction, kBreathingSize, m_P, 1);
    // The whole keyboard shares one alpha. In colourful mode the colours stay fixed by column, 7
    // entries apart, and only the brightness breathes.
    const std::uint8_t alpha = scaled(brightnessOf(s.level), breathingCurve()[m_P]);
    forEachMatrixKey(leds, [&](std::size_t c, std::size_t, std::uint8_t k) {
        leds[k] = withAlpha(s.colourful ? spectrumAt(kColumnSpacing * c) : s.colour, alpha);
    });
}

void KeyboardPreview::staticColour(const LightSettings& s, std::span<LedColour> leds) {
    const std::uint8_t level = brightnessOf(s.level);
    if (!s.colourful) {
        // The one-colour fill covers the whole span, including positions with no key.
        std::fill(leds.begin(), leds.end(), withAlpha(s.colour, level));
        return;
    }
    const auto& rings = ringMatrix();
    for (std::size_t i = 0; i < kRingCount; ++i) {
        // The ring colours step back from entry 138: ring 0 takes 138 and ring 11 takes 6. Keys in
        // no ring keep the canvas colour.
        const LedColour colour =
            withAlpha(spectrumAt(kStaticRingBase - kStaticRingStep * static_cast<int>(i)), level);
        for (std::uint8_t k : rings[i]) {
            if (isKey(k))
                paint(leds, k, colour);
        }
    }
}

void KeyboardPreview::rowWave(const LightSettings& s, std::span<LedColour> leds) {
    const std::uint8_t level = brightnessOf(s.level);
    m_P = StepPhase(s.direction, s.colourful ? kSpectrumSize : kWaveSize, m_P, 1);
    forEachMatrixKey(leds, [&](std::size_t, std::size_t r, std::uint8_t k) {
        // Each row lies 24 entries further along than the row above.
        const std::size_t at = m_P + kRowSpacing * r;
        leds[k] = s.colourful ? withAlpha(spectrumAt(at), level)
                              : withAlpha(s.colour, scaled(level, waveCurve()[at % kWaveSize]));
    });
}

void KeyboardPreview::ringRainbow(const LightSettings& s, std::span<LedColour> leds) {
    const std::uint8_t level = brightnessOf(s.level);
    m_P = StepPhase(s.direction, kSpectrumSize, m_P, 1);
    const auto& rings = ringMatrix();
    for (std::size_t i = 0; i < kRingCount; ++i) {
        // Ring i takes the entry 7 x i past the phase, so the colours move out through the rings
        // as m_P advances.
        const LedColour colour = withAlpha(spectrumAt(m_P + kRingSpacing * i), level);
        for (std::uint8_t k : rings[i]) {
            if (isKey(k))
                paint(leds, k, colour);
        }
    }
}

void KeyboardPreview::bouncingRipple(const LightSettings& s, std::span<LedColour> leds) {
    // When the fronts in column 8 have reached only the top row, or only row 6, that same cell of
    // column 8 is set again.
    const std::uint8_t bounce = m_Fronts.columnUnion(kBounceColumn);
    if (bounce == (1u << kTopRow))
        m_Fronts.setBit(kBounceColumn, kTopRow);
    else if (bounce == (1u << kBounceRow))
        m_Fronts.setBit(kBounceColumn, kBounceRow);
    // stage counts 1 then 2, so the fronts light and advance every second frame, while the fade
    // runs every frame.
    if (++m_Fronts.stage > 1) {
        m_Fronts.stage = 0;
        m_Fronts.forEachLit([&](std::uint8_t k) { lightKey(s, k); });
        m_Fronts.advance();
    }
    fadeAndDraw(s, leds);
}

void KeyboardPreview::sideRipples(const LightSettings& s, std::span<LedColour> leds) {
    // Each side column sets its cell again when its fronts have reached only that cell. The left
    // column uses the top row and the right column uses row 6.
    if (m_Fronts.columnUnion(kSideLeftColumn) == (1u << kTopRow))
        m_Fronts.setBit(kSideLeftColumn, kTopRow);
    if (m_Fronts.columnUnion(kSideRightColumn) == (1u << kBounceRow))
        m_Fronts.setBit(kSideRightColumn, kBounceRow);
    m_Fronts.forEachLit([&](std::uint8_t k) { lightKey(s, k); });
    m_Fronts.advance();
    lightOrderFadeAndDraw(s, leds);
}

void KeyboardPreview::show(const LightSettings& s, std::span<LedColour> leds) {
    // The show cycles through five stages. Stage 0 sweeps 20 rows, one a frame. Stage 1 lights 31
    // spark pairs and then waits for key 72 to go dark. Stage 2 seeds a ripple. Stage 3 advances
    // it until key 124 lights. The last stage waits for key 124 to fade, then starts again at 0.
    switch (m_Fronts.stage) {
        case 0:  // sweep
            for (std::uint8_t k : sweepTable()[static_cast<std::size_t>(m_P) % kSweepRows])
                lightKey(s, k);
            if (++m_P >= static_cast<int>(kSweepRows)) {
                m_P = 0;
                m_Fronts.stage = 1;
            }
            break;
        case 1:  // sparks
            // m_P runs from 0 to 30 inclusive, which gives 31 frames of sparks. The pair index
            // wraps every 16.
            if (m_P <= kShowSparkSteps) {
                for (std::uint8_t k : showPairs()[static_cast<std::size_t>(m_P) % kShowPairs])
                    lightKey(s, k);
                ++m_P;
            } else if (m_Fade[kShowSparkWatch] == 0) {
                m_P = 0;
                m_Fronts.stage = 2;
            }
            break;
        case 2:
            m_Fronts.seed(kShowRippleSeed, true);
            m_Fronts.stage = 3;
            break;
        case 3:
            m_Fronts.forEachLit([&](std::uint8_t k) { lightKey(s, k); });
            m_Fronts.advance();
            if (m_Fade[kShowRippleWatch] != 0)
                m_Fronts.stage = 4;
            break;
        default:
            if (m_Fade[kShowRippleWatch] == 0) {
                m_P = 0;
                m_Fronts.stage = 0;
            }
            break;
    }
    fadeAndDraw(s, leds);
}

void KeyboardPreview::pulse(const LightSettings& s, std::span<LedColour> leds, int stepSize) {
    const std::uint8_t level = brightnessOf(s.level);
    for (std::size_t k = 0; k < kPositions; ++k) {
        // A breath that steps past the end restarts, whatever its step.
        const int next = m_PulsePhase[k] + stepSize;
        if (next >= static_cast<int>(kPulseSize)) {
            m_PulsePhase[k] = 0;
            m_Phase[k] = randomPhase();
        } else {
            m_PulsePhase[k] = static_cast<std::uint8_t>(next);
        }
        paint(leds, k,
              withAlpha(s.colourful ? spectrumAt(m_Phase[k]) : s.colour,
                        scaled(level, pulseCurve()[m_PulsePhase[k]])));
    }
}

void KeyboardPreview::rain(const LightSettings& s, std::span<LedColour> leds) {
    for (std::size_t k = 0; k < kPositions; ++k) {
        // Every key fades 5 a frame and moves 3 entries along the wheel. A drop lit 10 frames ago
        // has fade 205 and phase 30.
        m_Fade[k] = static_cast<std::uint8_t>(m_Fade[k] > kRainFade ? m_Fade[k] - kRainFade : 0);
        m_Phase[k] = advanceWrapped(m_Phase[k], kRainColourStep, kSpectrumSize);
    }
    // New drops light at full brightness and wheel entry 0. Pattern rows are taken in turn,
    // wrapping after row 51.
    for (std::uint8_t k : rainPattern()[m_RainRow]) {
        if (isKey(k)) {
            m_Fade[k] = kLit;
            m_Phase[k] = 0;
        }
    }
    m_RainRow = (m_RainRow + 1) % kRainRows;
    for (std::size_t k = 0; k < kPositions; ++k)
        drawKey(s, leds, k);
}

void KeyboardPreview::fill(const LightSettings& s, std::span<LedColour> leds) {
    const auto& order = fillOrder();
    const int end = static_cast<int>(kPositions);
    // Going forward, m_P lights order entries 0 to 169, one a frame. At 170, one frame lights
    // nothing and m_P resets to 0.
    if (s.direction != kBackward) {
        if (m_P < end) {
            const std::uint8_t k = order[static_cast<std::size_t>(m_P)];
            if (isKey(k))
                m_Fade[k] = kFillLit;
            ++m_P;
        } else {
            m_P = 0;
        }
    } else if (m_P > 0) {
        // Going backward, a frame at 170 lights nothing and only counts down. At 0, m_P jumps back
        // to 170.
        if (m_P < end) {
            const std::uint8_t k = order[static_cast<std::size_t>(m_P)];
            if (isKey(k))
                m_Fade[k] = kFillLit;
        }
        --m_P;
    } else {
        m_P = end;
    }
    lightOrderFadeAndDraw(s, leds);
}

}  // namespace qm::light
