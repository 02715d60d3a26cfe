/*
 * Plays WAV sounds through a PulseAudio server, connecting on the first audible play and again
 * after the server went away. A play looks the sound up in the cache or parses it, makes sure of
 * the connection, then opens a stream that the server thread's callbacks feed and drain. Those
 * callbacks only mark a stream as finished; the player's own calls release it later, under the
 * main loop's lock. Cached sounds stay until the player is destroyed, so pointers to them remain
 * valid.
 */
#include "swaylet_platform/x11/sound.hpp"

#include <fmt/format.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "swaylet_platform/wav.hpp"

namespace swaylet_platform::x11::sound {

namespace {

// The switch has no default label, so a compiler can warn about an encoding that is not handled.
// Any other value gives PA_SAMPLE_INVALID, which read treats as an unreadable file.
pa_sample_format_t sample_format(wav::Encoding encoding) {
  switch (encoding) {
    case wav::Encoding::U8:
      return PA_SAMPLE_U8;
    case wav::Encoding::S16LE:
      return PA_SAMPLE_S16LE;
    case wav::Encoding::S24LE:
      return PA_SAMPLE_S24LE;
    case wav::Encoding::S32LE:
      return PA_SAMPLE_S32LE;
    case wav::Encoding::F32LE:
      return PA_SAMPLE_FLOAT32LE;
    case wav::Encoding::ALaw:
      return PA_SAMPLE_ALAW;
    case wav::Encoding::MuLaw:
      return PA_SAMPLE_ULAW;
  }
  return PA_SAMPLE_INVALID;
}

constexpr pa_usec_t kBufferUsec = 60 * PA_USEC_PER_MSEC;

// A sound file as read once: its bytes (to tell files of one name apart) and
// the samples inside them. Shared with the streams that play it, so a stream
// still draining never reads freed memory.
struct SoundData {
  std::vector<std::uint8_t> bytes;
  wav::Pcm pcm;
};

struct Sound;

// One playback on the server. Its fields are touched by the server thread's
// callbacks, so only with the main loop's lock held.
struct Stream {
  Sound* sound = nullptr;
  pa_stream* handle = nullptr;
  std::shared_ptr<const SoundData> data;
  // Bytes of the samples handed to the server so far, never more than there are.
  std::size_t written = 0;
  pa_operation* drain = nullptr;
  // Set by the callbacks once the stream has drained or failed; reap_finished then releases it.
  bool finished = false;
};

struct Sound {
  std::string name;
  std::shared_ptr<const SoundData> data;
  // The stream now playing this sound, or null. play stops the old one before it starts another,
  // so there is at most one.
  Stream* live = nullptr;
};

}  // namespace

struct SoundPlayer::Impl {
  std::list<Sound> sounds;  // stable addresses: streams point at their sound
  // The sound played last, which is the one stop_current ends. It may have finished long ago.
  Sound* current = nullptr;
  float volume = 1.0f;
  bool muted = false;

  pa_threaded_mainloop* mainloop = nullptr;
  pa_context* context = nullptr;
  std::list<Stream> streams;
  bool outage_reported = false;

  ~Impl() { disconnect(); }

  // Both name and content must match, so a file that changed under the same name gets an entry of
  // its own.
  Sound* find(std::string_view name, std::span<const std::uint8_t> bytes) {
    for (Sound& s : sounds) {
      if (s.name == name && std::ranges::equal(s.data->bytes, bytes))
        return &s;
    }
    return nullptr;
  }

  Sound* read(std::string_view name, std::span<const std::uint8_t> bytes) {
    auto data = std::make_shared<SoundData>();
    data->bytes.assign(bytes.begin(), bytes.end());
    // Parsed from the stored copy and not from the caller's bytes, which need not outlive this
    // call.
    auto pcm = wav::parse(data->bytes);
    if (!pcm || sample_format(pcm->encoding) == PA_SAMPLE_INVALID)
      return nullptr;
    data->pcm = *pcm;
    return &sounds.emplace_back(Sound{std::string(name), std::move(data), nullptr});
  }

  // --- server connection -------------------------------------------------

  static void on_context_state(pa_context*, void* userdata) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
  }

  bool connected() const {
    return context != nullptr && pa_context_get_state(context) == PA_CONTEXT_READY;
  }

  bool connect() {
    if (connected())
      return true;
    disconnect();  // a server that went away: start afresh
    mainloop = pa_threaded_mainloop_new();
    if (mainloop == nullptr || pa_threaded_mainloop_start(mainloop) < 0) {
      report_outage("could not start its thread");
      disconnect();
      return false;
    }
    pa_threaded_mainloop_lock(mainloop);
    context = pa_context_new(pa_threaded_mainloop_get_api(mainloop), "Swaylet");
    bool ready = false;
    if (context != nullptr) {
      pa_context_set_state_callback(context, on_context_state, mainloop);
      // No autospawn: starting a sound server is the desktop's business.
      if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        // The state is checked before each wait, so a change that came earlier is not missed.
        // Waiting gives up the lock, which lets the server thread run on_context_state and signal.
        for (;;) {
          const pa_context_state_t state = pa_context_get_state(context);
          if (state == PA_CONTEXT_READY) {
            ready = true;
            break;
          }
          if (!PA_CONTEXT_IS_GOOD(state))
            break;
          pa_threaded_mainloop_wait(mainloop);
        }
      }
    }
    // Taken while the context still exists; disconnect drops it.
    const std::string reason =
        context != nullptr ? pa_strerror(pa_context_errno(context)) : "no context";
    pa_threaded_mainloop_unlock(mainloop);
    if (!ready) {
      report_outage(reason);
      disconnect();
      return false;
    }
    outage_reported = false;
    return true;
  }

  // One line per outage, not one per tap.
  void report_outage(std::string_view reason) {
    if (outage_reported)
      return;
    outage_reported = true;
    fmt::print(stderr, "[swaylet] sounds are off: no sound server ({})\n", reason);
  }

  // Also cleans up after a connect that failed halfway, so the context may be null. Streams go
  // before the context they belong to, and all of it under the lock, so that no callback runs
  // meanwhile.
  void disconnect() {
    if (mainloop == nullptr)
      return;
    pa_threaded_mainloop_lock(mainloop);
    while (!streams.empty())
      release(streams.front());
    if (context != nullptr) {
      pa_context_set_state_callback(context, nullptr, nullptr);
      pa_context_disconnect(context);
      pa_context_unref(context);
      context = nullptr;
    }
    pa_threaded_mainloop_unlock(mainloop);
    // Stopping waits for the server thread to end, and that thread needs the lock, so it must be
    // released first.
    pa_threaded_mainloop_stop(mainloop);
    pa_threaded_mainloop_free(mainloop);
    mainloop = nullptr;
  }

  // --- streams (lock held) ------------------------------------------------

  static void on_write(pa_stream* handle, std::size_t requested, void* userdata) {
    auto* stream = static_cast<Stream*>(userdata);
    const auto samples = stream->data->pcm.samples;
    // With 10000 bytes of samples, 8000 of them written and 5000 requested, this gives the last
    // 2000; the drain below then follows in the same call.
    const std::size_t n = std::min(requested, samples.size() - stream->written);
    if (n > 0) {
      // A null free callback makes the server library copy the bytes.
      pa_stream_write(handle, samples.data() + stream->written, n, nullptr, 0, PA_SEEK_RELATIVE);
      stream->written += n;
    }
    // The test for null keeps a later write request from starting a second drain.
    if (stream->written == samples.size() && stream->drain == nullptr) {
      // Draining also starts playback of a sound shorter than the prebuffer.
      stream->drain = pa_stream_drain(handle, on_drained, stream);
    }
  }

  static void on_drained(pa_stream*, int, void* userdata) {
    static_cast<Stream*>(userdata)->finished = true;
  }

  static void on_stream_state(pa_stream* handle, void* userdata) {
    // Covers a stream that failed or was terminated. It is only marked here, because releasing it
    // would free it inside its own callback.
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(handle))) {
      static_cast<Stream*>(userdata)->finished = true;
    }
  }

  // Frees one stream; needs the lock. The drain is cancelled and the callbacks are cleared before
  // the Stream is erased, since they hold its address. The reference is dead once this returns.
  void release(Stream& stream) {
    if (stream.drain != nullptr) {
      pa_operation_cancel(stream.drain);
      pa_operation_unref(stream.drain);
    }
    pa_stream_set_write_callback(stream.handle, nullptr, nullptr);
    pa_stream_set_state_callback(stream.handle, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream.handle))) {
      pa_stream_disconnect(stream.handle);
    }
    pa_stream_unref(stream.handle);
    // After a failed start the sound does not point at this stream yet, hence the comparison.
    if (stream.sound->live == &stream)
      stream.sound->live = nullptr;
    streams.remove_if([&](const Stream& s) { return &s == &stream; });
  }

  void reap_finished() {
    for (auto it = streams.begin(); it != streams.end();) {
      // The iterator moves on first, because release erases the element it pointed at.
      Stream& stream = *it++;
      if (stream.finished)
        release(stream);
    }
  }

  void start(Sound& sound, float gain) {
    const wav::Pcm& pcm = sound.data->pcm;
    pa_sample_spec spec{sample_format(pcm.encoding), pcm.rate,
                        static_cast<std::uint8_t>(pcm.channels)};
    pa_channel_map map;
    // Unlike the automatic variant, this one also makes up a map for channel counts without a
    // standard layout.
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    pa_stream* handle = pa_stream_new(context, sound.name.c_str(), &spec, &map);
    if (handle == nullptr) {
      fmt::print(stderr, "[swaylet] could not play the sound {}: {}\n", sound.name,
                 pa_strerror(pa_context_errno(context)));
      return;
    }
    // Stored in the list before the callbacks are set, as they need an address that stays the
    // same.
    Stream& stream = streams.emplace_back(Stream{&sound, handle, sound.data});
    pa_stream_set_write_callback(handle, on_write, &stream);
    pa_stream_set_state_callback(handle, on_stream_state, &stream);
    pa_cvolume volume;
    pa_cvolume_set(&volume, spec.channels, pa_sw_volume_from_linear(gain));
    // A tap should be heard at once: ask for a short buffer instead of the
    // server's default of seconds; the write callback keeps it filled.
    pa_buffer_attr buffer;
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    // For 16-bit stereo at 48000 Hz, 60 ms are 2880 frames of 4 bytes, so 11520 bytes. The fields
    // set to -1 leave the choice to the server.
    buffer.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kBufferUsec, &spec));
    buffer.prebuf = static_cast<std::uint32_t>(-1);
    buffer.minreq = static_cast<std::uint32_t>(-1);
    buffer.fragsize = static_cast<std::uint32_t>(-1);
    if (pa_stream_connect_playback(handle, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, &volume,
                                   nullptr) < 0) {
      fmt::print(stderr, "[swaylet] could not play the sound {}: {}\n", sound.name,
                 pa_strerror(pa_context_errno(context)));
      release(stream);
      return;
    }
    sound.live = &stream;
  }

  void stop(Sound& sound) {
    if (sound.live != nullptr)
      release(*sound.live);
  }

  // --- the player's operations ---------------------------------------------

  void play(std::string_view name, std::span<const std::uint8_t> bytes, float cue_volume) {
    // A cue at 0.5 with the player at 0.5 plays at 0.25. The order of arguments to max turns a NaN
    // into 0, so it counts as silence and returns below.
    const float gain = std::min(1.0f, std::max(0.0f, cue_volume * volume));
    if (!(gain > 0.0f) || muted)
      return;
    Sound* sound = find(name, bytes);
    if (sound == nullptr)
      sound = read(name, bytes);
    if (sound == nullptr) {
      fmt::print(stderr, "[swaylet] could not read the sound {}\n", name);
      return;
    }
    // The sound is cached by now, so a play without a server still saves the parsing next time.
    if (!connect())
      return;
    pa_threaded_mainloop_lock(mainloop);
    // Streams that ended since the last call are freed here, as no timer does it.
    reap_finished();
    stop(*sound);  // a sound still playing starts over
    start(*sound, gain);
    pa_threaded_mainloop_unlock(mainloop);
    current = sound;
  }

  // Ends only the sound played last; others that still overlap it play on.
  void stop_current() {
    Sound* sound = std::exchange(current, nullptr);
    if (sound == nullptr || mainloop == nullptr)
      return;
    pa_threaded_mainloop_lock(mainloop);
    stop(*sound);
    reap_finished();
    pa_threaded_mainloop_unlock(mainloop);
  }

  bool is_playing(std::string_view name) {
    if (mainloop == nullptr)
      return false;
    pa_threaded_mainloop_lock(mainloop);
    // A stream that has ended keeps its sound's live pointer until it is reaped, so this must come
    // before the test.
    reap_finished();
    const bool playing = std::ranges::any_of(
        sounds, [&](const Sound& s) { return s.name == name && s.live != nullptr; });
    pa_threaded_mainloop_unlock(mainloop);
    return playing;
  }
};

SoundPlayer::SoundPlayer() : impl_(std::make_unique<Impl>()) {}
SoundPlayer::~SoundPlayer() = default;
// A player that was moved from has no Impl; it may only be destroyed or assigned to.
SoundPlayer::SoundPlayer(SoundPlayer&&) noexcept = default;
SoundPlayer& SoundPlayer::operator=(SoundPlayer&&) noexcept = default;

void SoundPlayer::play(std::string_view name, std::span<const std::uint8_t> bytes, float volume) {
  impl_->play(name, bytes, volume);
}

void SoundPlayer::stop_current() {
  impl_->stop_current();
}

// Applies to later plays, since a stream's gain is fixed when it starts. 1.5 becomes 1, and NaN or
// an infinity also gives 1.
void SoundPlayer::set_volume(float volume) {
  impl_->volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
}

void SoundPlayer::set_muted(bool muted) {
  impl_->muted = muted;
  if (muted)
    impl_->stop_current();
}

float SoundPlayer::volume() const {
  return impl_->volume;
}
bool SoundPlayer::muted() const {
  return impl_->muted;
}
// Counts sounds that could be parsed, whether or not they were ever heard.
std::size_t SoundPlayer::cached_sounds() const {
  return impl_->sounds.size();
}
bool SoundPlayer::is_playing(std::string_view name) const {
  return impl_->is_playing(name);
}

}  // namespace swaylet_platform::x11::sound
