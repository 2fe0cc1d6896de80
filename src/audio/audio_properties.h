// The property names of the headset's audio functions and how each value is read and written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::audio {

namespace prop {
inline constexpr std::string_view kSupportFeature = "GetSupportFeature";
inline constexpr std::string_view kVolume = "VolumeControl";              // dB, float; written int
inline constexpr std::string_view kVolumeScalar = "VolumeScalarControl";  // 0.0-1.0 float
inline constexpr std::string_view kMute = "MuteControl";                  // 1 muted
inline constexpr std::string_view kMaxVol = "GetMaxVol";
inline constexpr std::string_view kMinVol = "GetMinVol";
inline constexpr std::string_view kVolStep = "GetVolStep";
inline constexpr std::string_view kMonitorVolume = "AAVolumeControl";              // dB
inline constexpr std::string_view kMonitorVolumeScalar = "AAVolumeScalarControl";  // 0.0-1.0
inline constexpr std::string_view kMonitorMute = "AAMuteControl";
inline constexpr std::string_view kMonitorMaxVol = "GetAAMaxVol";
inline constexpr std::string_view kMonitorMinVol = "GetAAMinVol";
inline constexpr std::string_view kMonitorVolStep = "GetAAVolStep";
inline constexpr std::string_view kMagicEnable = "Enable_MAGICVOICE";
inline constexpr std::string_view kMagicSelection = "MagicVoice_Selection";  // 0-3
inline constexpr std::string_view kMicEcho = "Enable_MICECHO";
inline constexpr std::string_view kNoiseProcessing = "Enable_ENC_LFX";
inline constexpr std::string_view kEqEnable = "Enable_EQ_GFX";
inline constexpr std::string_view kRoomEnable = "Enable_RFX_GFX";
inline constexpr std::string_view kRoomEnvironment = "RFX_ENVIRONMENT";
inline constexpr std::string_view kRoomSize = "RFX_ROOMSIZE";
inline constexpr std::string_view kSurround = "VirtualSurroundEffectControl";
}  // namespace prop

// "EQ_Slider1" .. "EQ_Slider10" for band 0..9.
std::string eqSliderName(int band);
// The band of an "EQ_SliderN" name (0-9), or -1.
int eqSliderBand(std::string_view name);

// Whether a property's machine form is a 32-bit float (the scalar levels); else an integer.
bool isFloatProperty(std::string_view name);
// Whether a property lives on the playback endpoint (the equaliser, room and surround); else on
// the microphone endpoint.
bool isRenderProperty(std::string_view name);

// Bit of the microphone endpoint's first feature word that says the voice changer's on/off
// state read back can be believed.
inline constexpr std::uint32_t kFeatureMagicVoiceState = 0x20000;

// A level read back as a scalar (0.0-1.0) in percent, truncated, without losing a step to float
// error: 0.53f gives 53, 0.375 gives 37. Clamped to 0-100.
int scalarToPercent(double scalar);

}  // namespace qm::audio
