// `khost play --wav/--mid/--notes`: the WAV and the MIDI file, read back with libsndfile and
// libsmf, hold the notes that the golden timelines (tests/songs) and the demo's show reaching the
// target machines, at their onsets and with their velocities, and the changes of their level.
#include <gtest/gtest.h>
#include <smf.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "cli/Cli.h"
#include "khost/Abi.h"
#include "play/DemoSong.h"
#include "play/ReceivedNotes.h"
#include "play/RenderFiles.h"
#include "play/SongFile.h"
#include "play/SongPlayer.h"
#include "play/Synth.h"
#include "play/Timeline.h"

namespace khost {
namespace {

// A note as the song's timeline shows it: the sample of the block in which the note value
// reached the machine, the sample of the next note value (or the song's end), the note byte, and
// the velocity of the same call on the range 0..highest.
struct Expected {
  std::int64_t start, end;
  int noteByte;
  int velocity, highest;
  int midiVelocity;  // velocity × 127 ÷ highest, rounded
};

struct MachineNotes {
  const char* machine;
  std::vector<Expected> notes;
};

struct SongCase {
  const char* name;  // a file of tests/songs, or "demo"
  std::vector<MachineNotes> targets;
};

void PrintTo(const SongCase& c, std::ostream* os) { *os << c.name; }

const SongCase kSongs[] = {
    {"demo",
     {{"Synth",
       {{256, 10840, 81, 254, 254, 127},
        {10840, 21424, 85, 159, 254, 80},
        {21424, 32008, 88, 159, 254, 80},
        {32008, 42592, 92, 90, 254, 45},
        {42592, 53176, 81, 254, 254, 127},
        {53176, 63760, 85, 159, 254, 80},
        {63760, 74344, 88, 159, 254, 80},
        {74344, 84928, 92, 90, 254, 45},
        {137592, 148176, 81, 199, 254, 100},
        {148176, 158760, 88, 159, 254, 80},
        {158760, 169344, 81, 199, 254, 100},
        {169344, 179928, 88, 159, 254, 80},
        {179928, 190512, 85, 240, 254, 120},
        {190512, 201096, 81, 199, 254, 100},
        {201096, 211680, 88, 159, 254, 80},
        {211680, 222264, 85, 240, 254, 120},
        {222264, 232848, 88, 159, 254, 80},
        // 'off' Mode 'off' before the last key's release: the step after it ends the song's notes.
        {232848, 243432, 85, 240, 254, 120}}}}},
    {"typical-step",
     {{"Synth",
       {{256, 1536, 81, 199, 254, 100},
        {1536, 2816, 83, 127, 254, 64},
        {2816, 4096, 85, 63, 254, 32},
        {4096, 5548, 86, 254, 254, 127},
        {5548, 6828, 81, 199, 254, 100},
        {6828, 8108, 83, 127, 254, 64},
        {8108, 9388, 85, 63, 254, 32},
        {9388, 10584, 86, 254, 254, 127}}}}},
    {"saved-targets",
     {{"Synth", {{1280, 2304, 76, 127, 254, 64}, {2304, 3072, 74, 254, 254, 127}}}}},
    // The note goes into a track row, the velocity into a global word; the Synth it then plays
    // into gets a velocity without a note.
    {"assign-dialog",
     {{"OddWord",
       {{256, 1280, 65, 33025, 65534, 64},
        {1280, 2304, 65, 33025, 65534, 64},
        {2304, 5120, 65, 33025, 65534, 64}}},
      {"Synth", {}}}},
    // The note is written without a call, so the machine never takes it: no note.
    {"midi-attributes", {{"Attrs", {}}}},
};

int MidiKeyOf(int noteByte) { return (noteByte - 1) / 16 * 12 + (noteByte - 1) % 16; }

std::string SongPath(const SongCase& c) { return std::string(KT_SONGS_DIR "/") + c.name + ".json"; }

Timeline Played(const SongCase& c) {
  SongFile song;
  std::string error;
  const bool read = std::string(c.name) == "demo"
                        ? ParseSongText(DemoSongText(), "demo", "", song, error)
                        : LoadSongFile(SongPath(c), song, error);
  EXPECT_TRUE(read) << error;
  Timeline t;
  EXPECT_TRUE(PlaySong(song, t, error)) << error;
  return t;
}

class RenderTest : public ::testing::TestWithParam<SongCase> {
 protected:
  void SetUp() override {
    timeline_ = Played(GetParam());
    // Files of this case's own: the cases of one song run side by side.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '-');
    const std::string stem = ::testing::TempDir() + "khost-render-" + test;
    wav_ = stem + ".wav";
    mid_ = stem + ".mid";
    std::vector<std::string> args = {"play", SongPath(GetParam())};
    if (std::string(GetParam().name) == "demo") args = {"demo", "--svg", stem + ".svg"};
    for (const char* option : {"--wav", "--mid"}) args.push_back(option);
    args.insert(args.end() - 1, wav_);
    args.push_back(mid_);
    std::ostringstream out, err;
    ASSERT_EQ(RunCli(args, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("sound of the target machines: " + wav_), std::string::npos);
  }
  void TearDown() override {
    std::remove(wav_.c_str());
    std::remove(mid_.c_str());
  }

  std::int64_t SamplesPerBeat() const { return khost::SamplesPerBeat(timeline_); }
  int Pulse(std::int64_t sample) const {
    return static_cast<int>(std::llround(static_cast<double>(sample) * kMidiPulsesPerBeat /
                                         static_cast<double>(SamplesPerBeat())));
  }

  Timeline timeline_;
  std::string wav_, mid_;
};

TEST_P(RenderTest, NotesAreTheTimelines) {
  const SongCase& c = GetParam();
  std::vector<std::string> machines;
  for (const MachineNotes& m : c.targets) machines.push_back(m.machine);
  EXPECT_EQ(TargetMachines(timeline_), machines);
  for (const MachineNotes& m : c.targets) {
    const std::vector<ReceivedNote> got = NotesOf(timeline_, m.machine);
    ASSERT_EQ(got.size(), m.notes.size()) << m.machine;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const Expected& e = m.notes[i];
      SCOPED_TRACE(std::string(m.machine) + " note " + std::to_string(i));
      EXPECT_EQ(got[i].start, e.start);
      EXPECT_EQ(got[i].end, e.end);
      EXPECT_EQ(got[i].noteByte, e.noteByte);
      EXPECT_EQ(got[i].velocity, e.velocity);
      EXPECT_EQ(got[i].highest, e.highest);
      EXPECT_EQ(MidiVelocity(got[i]), e.midiVelocity);
    }
  }
}

// The period (in samples) near `expected` at which the window repeats best.
double PeriodNear(const std::vector<float>& s, std::int64_t from, std::int64_t to,
                  double expected) {
  double best = -1, bestLag = 0;
  for (int lag = static_cast<int>(expected * 0.9); lag <= static_cast<int>(expected * 1.1) + 1;
       ++lag) {
    double sum = 0, norm = 0;
    for (std::int64_t i = from; i + lag < to; ++i) {
      sum += double{s[i]} * s[i + lag];
      norm += double{s[i]} * s[i] + double{s[i + lag]} * s[i + lag];
    }
    const double r = norm > 0 ? 2 * sum / norm : 0;
    if (r > best) best = r, bestLag = lag;
  }
  return bestLag;
}

double Rms(const std::vector<float>& s, std::int64_t from, std::int64_t to) {
  double sum = 0;
  for (std::int64_t i = from; i < to; ++i) sum += double{s[i]} * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST_P(RenderTest, WavSoundsEachNoteAtItsPitchAndLevelFromItsOnset) {
  SF_INFO info{};
  SNDFILE* file = sf_open(wav_.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.samplerate, timeline_.sampleRate);
  EXPECT_EQ(info.channels, 1);
  const std::int64_t songEnd = std::int64_t{timeline_.ticks} * timeline_.samplesPerTick;
  // The song, then the release of what still sounds at its end.
  const std::int64_t length = songEnd + EndReleaseSamples(timeline_.sampleRate);
  ASSERT_EQ(info.frames, length);
  std::vector<float> s(static_cast<std::size_t>(length));
  ASSERT_EQ(sf_readf_float(file, s.data(), length), length);
  sf_close(file);

  std::vector<bool> sounding(s.size(), false);
  for (const MachineNotes& m : GetParam().targets)
    for (const Expected& e : m.notes)
      for (std::int64_t i = e.start; i < std::min(length, e.end + kRelease); ++i)
        sounding[i] = true;
  for (std::int64_t i = songEnd; i < length; ++i) sounding[i] = sounding[songEnd - 1];
  for (const MachineNotes& m : GetParam().targets) {
    double levelRatio = 0;  // the RMS over the velocity's share, the same for all of a machine
    for (const Expected& e : m.notes) {
      SCOPED_TRACE(std::string(m.machine) + " note at " + std::to_string(e.start));
      // A note that follows none rises from silence at its onset.
      if (e.start == 0 || !sounding[e.start - 1]) {
        EXPECT_EQ(s[e.start], 0.0f);
        EXPECT_NE(s[e.start + 1], 0.0f);
      }
      // Its pitch right after the onset and right before its end (where the next note begins).
      const double period = timeline_.sampleRate / KeyFrequency(MidiKeyOf(e.noteByte));
      const std::int64_t settled = e.start + kRelease + 1;
      const std::int64_t window = std::min<std::int64_t>(2048, e.end - settled);
      ASSERT_GT(window, 2.2 * period);
      for (std::int64_t at : {settled, e.end - window}) {
        EXPECT_NEAR(PeriodNear(s, at, at + window, period), period, std::max(1.0, period * 0.01))
            << "window at " << at;
      }
      // Its level over whole periods.
      const auto periods = static_cast<std::int64_t>(std::floor(window / period) * period);
      const double rms = Rms(s, settled, settled + periods);
      const double share = static_cast<double>(e.velocity) / e.highest;
      if (levelRatio == 0) levelRatio = rms / share;
      EXPECT_NEAR(rms / share, levelRatio, levelRatio * 0.03);
    }
  }
  for (std::int64_t i = 0; i < length; ++i)
    if (!sounding[i]) {
      ASSERT_EQ(s[i], 0.0f) << "sound where no note is, at " << i;
    }
}

TEST_P(RenderTest, MidiFileHasATrackAMachineWithItsNotes) {
  smf_t* smf = smf_load(mid_.c_str());
  ASSERT_NE(smf, nullptr);
  const std::vector<MachineNotes>& targets = GetParam().targets;
  ASSERT_EQ(smf->number_of_tracks, std::max<int>(1, static_cast<int>(targets.size())));
  EXPECT_EQ(smf->ppqn, kMidiPulsesPerBeat);
  const smf_tempo_t* tempo = smf_get_tempo_by_pulses(smf, 0);
  ASSERT_NE(tempo, nullptr);
  EXPECT_EQ(tempo->microseconds_per_quarter_note,
            std::llround(static_cast<double>(SamplesPerBeat()) * 1e6 / timeline_.sampleRate));
  for (std::size_t m = 0; m < targets.size(); ++m) {
    SCOPED_TRACE(targets[m].machine);
    smf_track_t* track = smf_get_track_by_number(smf, static_cast<int>(m) + 1);
    std::string name;
    struct Event {
      int pulse;
      double seconds;
      int status, key, velocity;
    };
    std::vector<Event> ons, offs;
    for (int n = 1; n <= track->number_of_events; ++n) {
      smf_event_t* e = smf_track_get_event_by_number(track, n);
      const unsigned char* b = e->midi_buffer;
      if (e->midi_buffer_length >= 3 && b[0] == 0xFF && b[1] == 0x03)
        name.assign(reinterpret_cast<const char*>(b) + 3, b[2]);
      if (smf_event_is_metadata(e) || e->midi_buffer_length != 3) continue;
      const Event event{e->time_pulses, e->time_seconds, b[0], b[1], b[2]};
      if ((b[0] & 0xF0) == 0x90 && b[2] != 0)
        ons.push_back(event);
      else if ((b[0] & 0xF0) == 0x80 || (b[0] & 0xF0) == 0x90)
        offs.push_back(event);
    }
    EXPECT_EQ(name, targets[m].machine);
    const std::vector<Expected>& notes = targets[m].notes;
    ASSERT_EQ(ons.size(), notes.size());
    ASSERT_EQ(offs.size(), notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
      const Expected& e = notes[i];
      SCOPED_TRACE("note " + std::to_string(i));
      EXPECT_EQ(ons[i].pulse, Pulse(e.start));
      EXPECT_NEAR(
          ons[i].seconds, static_cast<double>(e.start) / timeline_.sampleRate,
          0.5 * static_cast<double>(SamplesPerBeat()) / kMidiPulsesPerBeat / timeline_.sampleRate +
              1e-6);
      EXPECT_EQ(ons[i].key, MidiKeyOf(e.noteByte));
      EXPECT_EQ(ons[i].velocity, e.midiVelocity);
      EXPECT_EQ(offs[i].pulse, Pulse(e.end));
      EXPECT_EQ(offs[i].key, MidiKeyOf(e.noteByte));
      EXPECT_EQ(offs[i].status & 0x0F, ons[i].status & 0x0F);
    }
  }
  smf_delete(smf);
}

INSTANTIATE_TEST_SUITE_P(Songs, RenderTest, ::testing::ValuesIn(kSongs), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (ch == '-') ch = '_';
  return name;
});

// The samples of a mono WAV file, and its sample rate; none when it cannot be read.
std::vector<float> WavSamples(const std::string& path, int* sampleRate = nullptr) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
    return {};
  }
  std::vector<float> s(static_cast<std::size_t>(info.frames));
  EXPECT_EQ(sf_readf_float(file, s.data(), info.frames), info.frames);
  EXPECT_EQ(info.channels, 1);
  sf_close(file);
  if (sampleRate) *sampleRate = info.samplerate;
  return s;
}

// A rest in '...' mode sends its velocity without a note: the sounding note's level follows it in
// the WAV, and the MIDI file gives it as the channel's expression against the note's velocity,
// back at full before the next note.
TEST(RenderTest, AVelocityWithoutANoteChangesTheSoundingNotesLevel) {
  SongFile song;
  std::string error;
  const std::string path = KT_PLAY_SONGS_DIR "/rest-velocity.json";
  ASSERT_TRUE(LoadSongFile(path, song, error)) << error;
  Timeline t;
  ASSERT_TRUE(PlaySong(song, t, error)) << error;
  const std::vector<ReceivedNote> notes = NotesOf(t, "Synth");
  ASSERT_EQ(notes.size(), 2u);
  const std::int64_t changes[] = {2304, 6400};
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(notes[i].changes.size(), 1u);
    EXPECT_EQ(notes[i].changes[0].sample, changes[i]);
    EXPECT_EQ(notes[i].changes[0].velocity, 63);
  }

  const std::string wav = ::testing::TempDir() + "khost-render-rest.wav";
  const std::string mid = ::testing::TempDir() + "khost-render-rest.mid";
  std::ostringstream out, err;
  ASSERT_EQ(RunCli({"play", path, "--wav", wav, "--mid", mid}, out, err), 0) << err.str();

  const std::vector<float> s = WavSamples(wav);
  ASSERT_FALSE(s.empty());
  const double period = t.sampleRate / KeyFrequency(60);
  const auto periods = static_cast<std::int64_t>(std::floor(1800 / period) * period);
  const double loud = Rms(s, 256 + kRelease + 1, 256 + kRelease + 1 + periods);
  const double soft = Rms(s, 2304 + kAttack + 1, 2304 + kAttack + 1 + periods);
  EXPECT_NEAR(soft / loud, 63.0 / 254.0, 0.01);

  smf_t* smf = smf_load(mid.c_str());
  ASSERT_NE(smf, nullptr);
  smf_track_t* track = smf_get_track_by_number(smf, 1);
  std::vector<std::pair<int, int>> expressions;  // pulse, value
  for (int n = 1; n <= track->number_of_events; ++n) {
    const smf_event_t* e = smf_track_get_event_by_number(track, n);
    if (e->midi_buffer_length == 3 && (e->midi_buffer[0] & 0xF0) == 0xB0) {
      EXPECT_EQ(e->midi_buffer[1], 11);
      expressions.emplace_back(e->time_pulses, e->midi_buffer[2]);
    }
  }
  smf_delete(smf);
  std::remove(wav.c_str());
  std::remove(mid.c_str());
  // 2048 samples a tick, four ticks a beat of 960 pulses; the notes at full velocity, the rests
  // at 63 of 254, a quarter of it; the second note begins at full expression again.
  EXPECT_EQ(expressions, (std::vector<std::pair<int, int>>{{270, 31}, {510, 127}, {750, 31}}));
}

// With --json, each file written is a line of its own.
TEST(RenderTest, JsonLinesNameTheFiles) {
  const std::string notes = ::testing::TempDir() + "khost-render-json.notes";
  std::ostringstream out, err;
  ASSERT_EQ(
      RunCli({"play", std::string(KT_SONGS_DIR) + "/typical-step.json", "--json", "--notes", notes},
             out, err),
      0)
      << err.str();
  std::remove(notes.c_str());
  EXPECT_NE(out.str().find("\n{\"kind\":\"notes\",\"file\":\"" + notes + "\"}\n"),
            std::string::npos)
      << out.str();
}

// A WAV to standard output is all that is printed there, the same bytes as the file; the timeline
// goes to standard error.
TEST(RenderTest, WavToStandardOutputIsTheFileAlone) {
  const std::string path = ::testing::TempDir() + "khost-render-stdout.wav";
  const std::string svg = ::testing::TempDir() + "khost-render-stdout.svg";
  std::ostringstream toFile, toOut, err;
  ASSERT_EQ(RunCli({"demo", "--svg", svg, "--wav", path}, toFile, err), 0) << err.str();
  ASSERT_EQ(RunCli({"demo", "--svg", svg, "--wav", "-"}, toOut, err), 0) << err.str();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string bytes;
  for (int ch; (ch = std::fgetc(f)) != EOF;) bytes += static_cast<char>(ch);
  std::fclose(f);
  std::remove(path.c_str());
  std::remove(svg.c_str());
  EXPECT_EQ(toOut.str().substr(0, 4), "RIFF");
  EXPECT_EQ(err.str().rfind("khost play demo\n", 0), 0u);
  EXPECT_TRUE(toOut.str() == bytes);
}

// A hand-made timeline of `ticks` ticks of 5512 samples at 44100 Hz in which, at sample 0, the
// target machine `machines - 1` (the synth's waveforms go by machine, in turn) gets a note in
// each track row `keys` names, without a velocity (so at full level), from Seq. The machines
// before it get a velocity alone, which sounds nothing.
Timeline Chord(const std::vector<int>& keys, int machines, int ticks = 8) {
  Timeline t;
  t.song = "chord";
  t.sampleRate = 44100;
  t.ticksPerBeat = 4;
  t.beatsPerMinute = 120;
  t.samplesPerTick = 5512;
  t.ticks = ticks;
  auto value = [&](const std::string& machine, const char* parameter, std::int32_t type, int track,
                   std::int32_t v) {
    TimelineEntry e;
    e.tick = 0;
    e.machine = machine;
    e.from = "Seq";
    e.call = static_cast<int>(t.entries.size()) + 1;
    e.parameter = parameter;
    e.track = track;
    e.type = type;
    e.highest = type == kNote ? 156 : 254;
    e.value = v;
    t.entries.push_back(e);
  };
  for (int m = 0; m + 1 < machines; ++m)
    value("Quiet" + std::to_string(m), "Velocity", kByte, -1, 100);
  for (std::size_t i = 0; i < keys.size(); ++i)
    value("Synth", "Note", kNote, static_cast<int>(i),
          keys[i] / 12 * 16 + keys[i] % 12 + 1);  // the note byte of a MIDI key
  return t;
}

std::vector<float> Rendered(const Timeline& t) {
  Synth synth(t);
  std::vector<float> s(static_cast<std::size_t>(synth.Length()));
  for (std::size_t at = 0; at < s.size();) at += synth.Next(s.data() + at, 4096);
  return s;
}

// The power spectrum of `n` samples from `from` (n a power of two), under a Blackman-Harris
// window, whose side lobes lie 92 dB down.
std::vector<double> PowerSpectrum(const std::vector<float>& s, std::size_t from, std::size_t n) {
  constexpr double kPi = 3.14159265358979323846;
  std::vector<std::complex<double>> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double a = 2 * kPi * static_cast<double>(i) / static_cast<double>(n - 1);
    const double w =
        0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
    x[i] = w * s[from + i];
  }
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> turn = std::polar(1.0, -2 * kPi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (std::size_t k = 0; k < len / 2; ++k, w *= turn) {
        const std::complex<double> a = x[i + k], b = x[i + k + len / 2] * w;
        x[i + k] = a + b;
        x[i + k + len / 2] = a - b;
      }
    }
  }
  std::vector<double> power(n / 2);
  for (std::size_t k = 0; k < n / 2; ++k) power[k] = std::norm(x[k]);
  return power;
}

// The share of a steady note's power that lies away from its harmonics (beyond the window's
// main lobe of four bins on either side of each), in dB: what folded back from above half the
// sample rate.
double InharmonicDb(const std::vector<float>& s, double frequency, int sampleRate) {
  constexpr std::size_t kN = 16384;
  const std::vector<double> power = PowerSpectrum(s, 4096, kN);
  const double binHz = static_cast<double>(sampleRate) / kN;
  double all = 0, inharmonic = 0;
  for (std::size_t k = 1; k < power.size(); ++k) {
    const double hz = static_cast<double>(k) * binHz;
    const double nearest = std::max(1.0, std::round(hz / frequency)) * frequency;
    all += power[k];
    if (std::fabs(hz - nearest) > 4 * binHz) inharmonic += power[k];
  }
  return 10 * std::log10(inharmonic / all);
}

struct AliasCase {
  int machines;  // the waveform of the last: sawtooth, square, triangle, sine in turn
  int key;
};

void PrintTo(const AliasCase& c, std::ostream* os) {
  *os << "machine " << c.machines << ", key " << c.key;
}

class AliasTest : public ::testing::TestWithParam<AliasCase> {};

// Every waveform is band-limited: a high note's partials above half the sample rate do not fold
// back (a naive sawtooth at key 96, 2093 Hz, puts about a tenth of its power there).
TEST_P(AliasTest, NoPartialFoldsBack) {
  const AliasCase& c = GetParam();
  const Timeline t = Chord({c.key}, c.machines);
  const double db = InharmonicDb(Rendered(t), KeyFrequency(c.key), t.sampleRate);
  EXPECT_LT(db, -60.0) << "of " << t.sampleRate << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Waveforms, AliasTest,
                         ::testing::Values(AliasCase{1, 72}, AliasCase{1, 96}, AliasCase{1, 108},
                                           AliasCase{2, 72}, AliasCase{2, 96}, AliasCase{2, 108},
                                           AliasCase{3, 96}, AliasCase{3, 108}, AliasCase{4, 108}),
                         [](const auto& info) {
                           return "machine" + std::to_string(info.param.machines) + "_key" +
                                  std::to_string(info.param.key);
                         });

double Peak(const std::vector<float>& s) {
  double peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(double{v}));
  return peak;
}

// However many voices sound at full level at once, the mix never reaches full scale: one voice
// sounds at its own level, and five or eight in one chord are turned down to the limiter's
// ceiling, not clipped.
TEST(RenderTest, ChordsAtFullLevelNeverClip) {
  struct Case {
    std::vector<int> keys;
    int machines;
    double lowest, highest;  // of the peak
  };
  const Case cases[] = {
      {{60}, 1, kFullLevel, kFullLevel * 1.2},  // a sawtooth overshoots its level a little
      {{60, 64, 67, 72, 76}, 1, 0.80, Limiter::kCeiling},
      {{48, 55, 60, 64, 67, 72, 76, 79}, 1, 0.80, Limiter::kCeiling},
      {{48, 55, 60, 64, 67, 72, 76, 79}, 2, 0.80, Limiter::kCeiling},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.keys.size()) + " voices of machine " +
                 std::to_string(c.machines));
    const std::vector<float> s = Rendered(Chord(c.keys, c.machines));
    EXPECT_GE(Peak(s), c.lowest);
    EXPECT_LE(Peak(s), c.highest + 1e-6);
  }
}

// A song's render ends with a short release: the notes that sound at its end fade out over
// kEndRelease seconds after its last block, with no step at the end.
TEST(RenderTest, TheEndFadesOut) {
  const Timeline t = Chord({60, 64, 67}, 1, 4);
  const std::vector<float> s = Rendered(t);
  const std::int64_t end = SongLength(t), tail = EndReleaseSamples(t.sampleRate);
  ASSERT_EQ(static_cast<std::int64_t>(s.size()), end + tail);
  const double before = Rms(s, end - 2048, end);
  EXPECT_GT(before, 0.1);
  EXPECT_NEAR(Rms(s, end + tail / 2 - 1024, end + tail / 2 + 1024), before / 2, before * 0.1);
  EXPECT_LT(Peak(std::vector<float>(s.end() - 64, s.end())), before * 0.03);
}

// A tempo event sets the host's samples a tick before its tick's values: the machine takes it at
// that tick, so the step that runs across it lasts the new length, and every later one too; the
// ticks, the WAV's length and the MIDI file's tempo map follow.
TEST(RenderTest, ATempoEventTakesEffectAtItsTick) {
  const std::string text = R"({"tempo": {"samplesPerTick": 1000}, "blockSize": 250, "ticks": 5,
    "machines": [
      {"name": "Seq", "tracks": 4,
       "rows": [{"tick": 0, "global": {"Trigger": 0},
                 "tracks": [{"Note": "C-5"}, {"Note": "D-5"}, {"Note": "E-5"}, {"Note": "F-5"}]}]},
      {"name": "Synth", "builtin": "Synth"}],
    "events": [
      {"tick": 0, "assign": {"machine": "Seq", "choose": "Synth", "note": "[G] 0",
                             "velocity": "[T] 1", "press": "OK"}},
      {"tick": 2, "tempo": {"samplesPerTick": 2000}}]})";
  SongFile song;
  std::string error;
  ASSERT_TRUE(ParseSongText(text, "tempo.json", "", song, error)) << error;
  Timeline t;
  ASSERT_TRUE(PlaySong(song, t, error)) << error;
  // The first work call starts the clock: step 0 at 250, step 1 a step of 1000 later. At tick 2
  // (sample 2000) a step becomes 2000 samples: 750 of them counted, step 2 comes at the first
  // block that passes 2000, at 3250, then steps 2000 apart.
  struct Onset {
    std::int64_t sample;
    int tick, noteByte;
  };
  const Onset expected[] = {
      {250, 0, 81}, {1250, 1, 83}, {3250, 2, 85}, {5250, 3, 86}, {7250, 4, 81}};
  const std::vector<ReceivedNote> notes = NotesOf(t, "Synth");
  ASSERT_EQ(notes.size(), std::size(expected));
  for (std::size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(notes[i].start, expected[i].sample) << i;
    EXPECT_EQ(notes[i].noteByte, expected[i].noteByte) << i;
    EXPECT_EQ(TickOfSample(t, notes[i].start), expected[i].tick) << i;
  }
  EXPECT_EQ(SongLength(t), 1000 + 1000 + 3 * 2000);
  for (const TimelineEntry& e : t.entries)
    EXPECT_NE(e.step, kUnknownStep)
        << "khost's account of the clock lost the tempo at " << e.sample;

  const std::string wav = ::testing::TempDir() + "khost-render-tempo.wav";
  std::string bytes;
  ASSERT_TRUE(WavBytes(t, bytes, error)) << error;
  // 16-bit mono: two bytes a sample after the 44-byte header.
  EXPECT_EQ(bytes.size(), 44 + 2 * static_cast<std::size_t>(8000 + EndReleaseSamples(44100)));

  ASSERT_TRUE(MidiBytes(t, bytes, error)) << error;
  const std::string mid = ::testing::TempDir() + "khost-render-tempo.mid";
  {
    std::ofstream out(mid, std::ios::binary);
    out << bytes;
  }
  smf_t* smf = smf_load(mid.c_str());
  ASSERT_NE(smf, nullptr);
  std::remove(mid.c_str());
  // Four ticks a beat of 960 pulses: a tick is 240 pulses at either tempo, the change at 480.
  const smf_tempo_t* before = smf_get_tempo_by_number(smf, 0);
  const smf_tempo_t* after = smf_get_tempo_by_number(smf, 1);
  ASSERT_NE(before, nullptr);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(smf_get_tempo_by_number(smf, 2), nullptr);
  EXPECT_EQ(before->time_pulses, 0);
  EXPECT_EQ(before->microseconds_per_quarter_note, 90703);  // 4000 samples at 44100 Hz
  EXPECT_EQ(after->time_pulses, 480);
  EXPECT_EQ(after->microseconds_per_quarter_note, 181406);
  std::vector<int> ons;
  smf_track_t* track = smf_get_track_by_number(smf, 1);
  for (int n = 1; n <= track->number_of_events; ++n) {
    const smf_event_t* e = smf_track_get_event_by_number(track, n);
    if (e->midi_buffer_length == 3 && (e->midi_buffer[0] & 0xF0) == 0x90)
      ons.push_back(e->time_pulses);
  }
  smf_delete(smf);
  // 250 of 1000 samples into tick 0 is 60 pulses; 1250 of 2000 into tick 2 is 150 past 480.
  EXPECT_EQ(ons, (std::vector<int>{60, 300, 630, 870, 1110}));
}

// A step modulator's target receives no note: the piano roll is still drawn for it, on standard
// output too, with a stem in its velocity lane for each value it received.
TEST(RenderTest, AStepModulatorsTargetHasItsVelocityLane) {
  std::ostringstream out, err;
  ASSERT_EQ(RunCli({"play", KT_EXAMPLES_DIR "/velocity-only.json", "--svg", "-"}, out, err), 0)
      << err.str();
  const std::string svg = out.str();
  ASSERT_EQ(svg.rfind("<svg", 0), 0u) << svg.substr(0, 200);
  EXPECT_NE(svg.find("OddWord: the notes it received"), std::string::npos);
  // Light stems, 3 wide: one a step, a step a tick from tick 1 of 16.
  std::size_t stems = 0;
  for (std::size_t at = 0;
       (at = svg.find("stroke=\"#6f93c4\" stroke-width=\"3\"", at)) != std::string::npos; ++at)
    ++stems;
  EXPECT_EQ(stems, 15u);
}

// The guide's examples are songs a musician listens to: at an ordinary tempo (40 to 300 BPM at
// four ticks a beat) from the first tick to the last, a bar long at least, and their render loud
// enough to hear and never clipped; one whose target gets no note (a step modulator) has what
// its target got in the MIDI file instead.
class ExampleTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ExampleTest, RenderIsLongAndLoudEnoughAndNeverClips) {
  const std::string path = std::string(KT_EXAMPLES_DIR "/") + GetParam() + ".json";
  SongFile song;
  std::string error;
  ASSERT_TRUE(LoadSongFile(path, song, error)) << error;
  Timeline t;
  ASSERT_TRUE(PlaySong(song, t, error)) << error;
  const int sixteenth40 = t.sampleRate * 60 / (40 * 4),
            sixteenth300 = t.sampleRate * 60 / (300 * 4);
  for (int tick = 0; tick < t.ticks; ++tick) {
    EXPECT_LE(SamplesPerTickAt(t, tick), sixteenth40) << "tick " << tick;
    EXPECT_GE(SamplesPerTickAt(t, tick), sixteenth300) << "tick " << tick;
  }
  EXPECT_GE(t.ticks, 16);

  const std::string wav = ::testing::TempDir() + "khost-example-" + GetParam() + ".wav";
  const std::string mid = ::testing::TempDir() + "khost-example-" + GetParam() + ".mid";
  std::ostringstream out, err;
  ASSERT_EQ(RunCli({"play", path, "--wav", wav, "--mid", mid}, out, err), 0) << err.str();
  int rate = 0;
  const std::vector<float> s = WavSamples(wav, &rate);
  std::remove(wav.c_str());
  EXPECT_EQ(rate, t.sampleRate);
  EXPECT_EQ(static_cast<std::int64_t>(s.size()), SongLength(t) + EndReleaseSamples(t.sampleRate));

  bool notes = false;
  for (const std::string& machine : TargetMachines(t))
    notes = notes || !NotesOf(t, machine).empty();
  smf_t* smf = smf_load(mid.c_str());
  ASSERT_NE(smf, nullptr);
  std::remove(mid.c_str());
  int ons = 0, expressions = 0;
  for (int k = 1; k <= smf->number_of_tracks; ++k) {
    smf_track_t* track = smf_get_track_by_number(smf, k);
    for (int n = 1; n <= track->number_of_events; ++n) {
      const smf_event_t* e = smf_track_get_event_by_number(track, n);
      if (e->midi_buffer_length != 3) continue;
      ons += (e->midi_buffer[0] & 0xF0) == 0x90;
      expressions += (e->midi_buffer[0] & 0xF0) == 0xB0 && e->midi_buffer[1] == 11;
    }
  }
  smf_delete(smf);
  if (notes) {
    EXPECT_GT(ons, 0);
    EXPECT_GE(Peak(s), 0.125);  // -18 dBFS
    EXPECT_LE(Peak(s), Limiter::kCeiling + 1e-6);
  } else {
    EXPECT_EQ(Peak(s), 0.0);
    EXPECT_GT(expressions, 0);
  }
}

std::vector<std::string> Examples() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(KT_EXAMPLES_DIR))
    if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Guide, ExampleTest, ::testing::ValuesIn(Examples()), [](const auto& info) {
  std::string name = info.param;
  for (char& ch : name)
    if (ch == '-') ch = '_';
  return name;
});

}  // namespace
}  // namespace khost
