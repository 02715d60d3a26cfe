#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace swaylet_platform::x11::sound {

// Plays the short sounds of a charm's tap ritual through the desktop's sound
// server (PulseAudio, or PipeWire's PulseAudio service). Each sound file is
// read once and kept for later taps; a sound that is still playing restarts
// from its beginning; sounds of different files overlap.
//
// Main thread only. Playback runs on the sound server's own thread, so play
// returns at once. Without a sound server the charm stays silent and one
// "[swaylet] " line says why.
class SoundPlayer {
 public:
  SoundPlayer();
  ~SoundPlayer();
  SoundPlayer(SoundPlayer&&) noexcept;
  SoundPlayer& operator=(SoundPlayer&&) noexcept;
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // Plays the WAV file `bytes` named `name` at `volume` (0..1) times the
  // master volume. Kept by name and content together: a charm's own file
  // that shares a name with another charm's file is a different sound.
  void play(std::string_view name, std::span<const std::uint8_t> bytes, float volume);

  // Stops the sound started last, if it still plays; it stays cached.
  void stop_current();

  // The user's volume, clamped to 0..1; a value that is not finite gives 1.
  void set_volume(float volume);
  // Muting also stops the sound started last; unmuting does not resume it.
  void set_muted(bool muted);
  float volume() const;
  bool muted() const;

  // How many sounds are kept, and whether one of this name is playing.
  std::size_t cached_sounds() const;
  bool is_playing(std::string_view name) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace swaylet_platform::x11::sound
