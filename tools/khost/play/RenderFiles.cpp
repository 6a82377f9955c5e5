#include "play/RenderFiles.h"

#include <smf.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "khost/NoteBytes.h"
#include "play/ReceivedNotes.h"
#include "play/Synth.h"

namespace khost {

const bool kCanRenderFiles = true;
const char kRenderFilesMissing[] = "";

namespace {

// libsndfile's virtual I/O onto a string, so that a WAV can go to a file or to standard output
// alike (its header is written last, which a pipe would not allow).
struct Memory {
  std::string bytes;
  // May lie past the end after a Seek: Read then gives nothing, and Write fills the gap with zero
  // bytes.
  sf_count_t at = 0;
};

sf_count_t Length(void* m) {
  return static_cast<sf_count_t>(static_cast<Memory*>(m)->bytes.size());
}

sf_count_t Seek(sf_count_t offset, int whence, void* data) {
  Memory& m = *static_cast<Memory*>(data);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.at : Length(data);
  m.at = std::max<sf_count_t>(0, base + offset);
  return m.at;
}

sf_count_t Read(void* to, sf_count_t count, void* data) {
  Memory& m = *static_cast<Memory*>(data);
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, Length(data) - m.at));
  std::memcpy(to, m.bytes.data() + m.at, static_cast<std::size_t>(n));
  m.at += n;
  return n;
}

sf_count_t Write(const void* from, sf_count_t count, void* data) {
  Memory& m = *static_cast<Memory*>(data);
  const std::size_t end = static_cast<std::size_t>(m.at + count);
  // The string only grows, so going back to rewrite the header leaves the samples behind it in
  // place.
  if (m.bytes.size() < end) m.bytes.resize(end);
  std::memcpy(&m.bytes[static_cast<std::size_t>(m.at)], from, static_cast<std::size_t>(count));
  m.at += count;
  return count;
}

sf_count_t Tell(void* data) { return static_cast<Memory*>(data)->at; }

struct MidiEvent {
  int pulse;
  int rank;  // at one pulse: the notes that end first, then the expressions that a note resets,
             // the notes that begin, the changes of level, then the notes that end where they
             // began
  unsigned char bytes[3];
};

constexpr unsigned char kExpression = 11;  // MIDI's controller number

// The tempo as a MIDI file's tempo event gives it: microseconds a beat.
std::vector<unsigned char> TempoMeta(std::int64_t samplesPerBeat, int sampleRate) {
  const std::int64_t perBeat = (samplesPerBeat * 1000000 + sampleRate / 2) / sampleRate;
  return {0xFF,
          0x51,
          0x03,
          static_cast<unsigned char>(perBeat >> 16),
          static_cast<unsigned char>(perBeat >> 8),
          static_cast<unsigned char>(perBeat)};
}

int TicksPerBeat(const Timeline& t) { return t.ticksPerBeat > 0 ? t.ticksPerBeat : 4; }

// The pulse nearest to `sample`: each tick is a beat's share of pulses, at its own tempo.
int PulseOf(const Timeline& t, std::int64_t sample) {
  const int tick = TickOfSample(t, sample);
  const std::int64_t samples = SamplesPerTickAt(t, tick);
  const std::int64_t into = sample - TickStart(t, tick);
  const std::int64_t whole = std::int64_t{TicksPerBeat(t)} * samples;
  return static_cast<int>(((std::int64_t{tick} * samples + into) * kMidiPulsesPerBeat * 2 + whole) /
                          (2 * whole));
}

bool AddMeta(smf_track_t* track, std::vector<unsigned char> bytes, int pulse, std::string& error) {
  smf_event_t* e = smf_event_new_from_pointer(bytes.data(), static_cast<int>(bytes.size()));
  if (!e) {
    error = "libsmf refused a meta event";
    return false;
  }
  smf_track_add_event_pulses(track, e, pulse);
  return true;
}

SF_INFO WavInfo(const Timeline& t) {
  SF_INFO info{};
  info.samplerate = t.sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  return info;
}

// The synth's samples into `file`, which it closes.
bool WriteSamples(const Timeline& t, SNDFILE* file, std::string& error) {
  // The callers pass on what opening returned unchecked; with no file, libsndfile keeps the reason
  // under a null handle.
  if (!file) {
    error = std::string("libsndfile: ") + sf_strerror(nullptr);
    return false;
  }
  // Without clipping, a float sample beyond full scale could wrap round to the opposite sign when
  // it is turned into 16 bits.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  Synth synth(t);
  std::vector<float> block(65536);
  bool ok = true;
  // Ends when the synth has no more samples or when fewer were written than asked.
  for (std::size_t n; ok && (n = synth.Next(block.data(), block.size())) > 0;)
    ok = sf_write_float(file, block.data(), static_cast<sf_count_t>(n)) ==
         static_cast<sf_count_t>(n);
  if (!ok) error = std::string("libsndfile: ") + sf_strerror(file);
  // sf_close stands first, so that the file is closed after a failed write too.
  return sf_close(file) == 0 && ok;
}

}  // namespace

bool WriteWav(const Timeline& t, const std::string& path, std::string& error) {
  SF_INFO info = WavInfo(t);
  return WriteSamples(t, sf_open(path.c_str(), SFM_WRITE, &info), error);
}

bool WavBytes(const Timeline& t, std::string& bytes, std::string& error) {
  SF_INFO info = WavInfo(t);
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  Memory memory;
  const bool ok = WriteSamples(t, sf_open_virtual(&io, SFM_WRITE, &info, &memory), error);
  // WriteSamples has closed the file by now, so nothing writes into the memory any more when its
  // bytes are moved out.
  bytes = std::move(memory.bytes);
  return ok;
}

std::int64_t SamplesPerBeat(const Timeline& t) {
  return std::int64_t{t.samplesPerTick} * TicksPerBeat(t);
}

// Leaves out channel 9 (counted from 0), which General MIDI keeps for drums: voice 8 gets 8, voice
// 9 gets 10, voice 14 gets 15. Voice 15 starts again at 0 and shares that channel with voice 0.
int MidiChannelOfVoice(int voice) {
  const int c = voice % 15;
  return c < 9 ? c : c + 1;
}

bool MidiBytes(const Timeline& t, std::string& bytes, std::string& error) {
  auto pulse = [&](std::int64_t sample) { return PulseOf(t, sample); };
  smf_t* smf = smf_new();
  if (!smf || smf_set_ppqn(smf, kMidiPulsesPerBeat) != 0) {
    error = "libsmf: cannot make a MIDI file";
    if (smf) smf_delete(smf);
    return false;
  }
  std::vector<std::string> machines = TargetMachines(t);
  const bool none = machines.empty();
  if (none) machines.push_back("");
  bool ok = true;
  for (std::size_t m = 0; m < machines.size() && ok; ++m) {
    smf_track_t* track = smf_track_new();
    smf_add_track(smf, track);
    if (m == 0) {
      ok = AddMeta(track, TempoMeta(SamplesPerBeat(t), t.sampleRate), 0, error) &&
           AddMeta(track, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}, 0, error);
    }
    if (!none) {
      // Its length is one byte of a variable-length number: 127 at most.
      std::vector<unsigned char> name = {
          0xFF, 0x03, static_cast<unsigned char>(std::min<std::size_t>(127, machines[m].size()))};
      name.insert(name.end(), machines[m].begin(), machines[m].begin() + name[2]);
      ok = ok && AddMeta(track, name, 0, error);
    }
    // Each change of the song's tempo, after the events of pulse 0 (libsmf keeps a track's events
    // in the order they are added).
    if (m == 0)
      for (const TempoChange& c : t.tempoChanges)
        ok =
            ok && AddMeta(track,
                          TempoMeta(std::int64_t{c.samplesPerTick} * TicksPerBeat(t), t.sampleRate),
                          pulse(TickStart(t, c.tick)), error);
    std::vector<MidiEvent> events;
    auto expression = [&](int at, int rank, int channel, int value) {
      events.push_back({at,
                        rank,
                        {static_cast<unsigned char>(0xB0 | channel), kExpression,
                         static_cast<unsigned char>(value)}});
    };
    if (!none) {
      std::vector<bool> turnedDown(16, false);  // by channel: an expression below 127 was sent
      for (const ReceivedNote& n : NotesOf(t, machines[m])) {
        const int key = MidiKey(n.noteByte);
        if (key > 127) continue;
        const int channel = MidiChannelOfVoice(n.voice);
        const int on = pulse(n.start), off = pulse(n.end);
        // A note begins at its own velocity: the expression a level change left goes back up.
        if (turnedDown[channel]) expression(on, 1, channel, 127);
        turnedDown[channel] = false;
        events.push_back(
            {on,
             2,
             {static_cast<unsigned char>(0x90 | channel), static_cast<unsigned char>(key),
              static_cast<unsigned char>(MidiVelocity(n))}});
        events.push_back(
            {off,
             off == on ? 4 : 0,
             {static_cast<unsigned char>(0x80 | channel), static_cast<unsigned char>(key), 0x40}});
        // A level that changes while the note sounds: the channel's expression, against the
        // note's velocity.
        for (const LevelChange& change : n.changes)
          if (const int at = pulse(change.sample); at < off) {
            const int value = MidiExpression(change, LevelPerMille(n));
            expression(at, 3, channel, value);
            turnedDown[channel] = value < 127;
          }
      }
      // Velocities that sounded no note (a step modulator's): the first channel's expression.
      for (const LevelChange& change : LevelsAlone(t, machines[m]))
        expression(pulse(change.sample), 3, MidiChannelOfVoice(0), MidiExpression(change, 1000));
    }
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& b) {
      return a.pulse != b.pulse ? a.pulse < b.pulse : a.rank < b.rank;
    });
    for (const MidiEvent& e : events) {
      smf_event_t* event = smf_event_new_from_bytes(e.bytes[0], e.bytes[1], e.bytes[2]);
      if (!event) {
        error = "libsmf refused a note";
        ok = false;
        break;
      }
      smf_track_add_event_pulses(track, event, e.pulse);
    }
    ok = ok && smf_track_add_eot_pulses(track, pulse(SongLength(t))) == 0;
  }
  // libsmf saves to a named file alone: one of the system's temporary folder (TMPDIR).
  std::string name = (std::filesystem::temp_directory_path() / "khost-midi-XXXXXX").string();
  char* path = name.data();
  const int fd = ok ? mkstemp(path) : -1;
  if (ok && fd < 0) error = "cannot make a temporary file for the MIDI file";
  if (fd >= 0) {
    close(fd);
    if (smf_save(smf, path) != 0) {
      error = "libsmf: cannot save the MIDI file";
      ok = false;
    } else {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(path);
  }
  smf_delete(smf);
  return ok && fd >= 0;
}

}  // namespace khost
