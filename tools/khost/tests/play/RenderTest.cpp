// `khost play --wav/--mid/--notes`: the WAV and the MIDI file, read back with libsndfile and
// libsmf, hold the notes that the golden timelines (tests/songs) and the demo's show reaching the
// target machines, at their onsets and with their velocities, and the changes of their level.
#include <gtest/gtest.h>
#include <smf.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "cli/Cli.h"
#include "play/DemoSong.h"
#include "play/ReceivedNotes.h"
#include "play/RenderFiles.h"
#include "play/SongFile.h"
#include "play/SongPlayer.h"
#include "play/Synth.h"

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
        {74344, 137592, 92, 90, 254, 45},
        {137592, 148176, 81, 199, 254, 100},
        {148176, 158760, 88, 159, 254, 80},
        {158760, 169344, 81, 199, 254, 100},
        {169344, 179928, 88, 159, 254, 80},
        {179928, 190512, 85, 240, 254, 120},
        {190512, 201096, 81, 199, 254, 100},
        {201096, 211680, 88, 159, 254, 80},
        {211680, 222264, 85, 240, 254, 120},
        {222264, 254016, 88, 159, 254, 80}}}}},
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
  const std::int64_t length = std::int64_t{timeline_.ticks} * timeline_.samplesPerTick;
  ASSERT_EQ(info.frames, length);
  std::vector<float> s(static_cast<std::size_t>(length));
  ASSERT_EQ(sf_readf_float(file, s.data(), length), length);
  sf_close(file);

  std::vector<bool> sounding(s.size(), false);
  for (const MachineNotes& m : GetParam().targets)
    for (const Expected& e : m.notes)
      for (std::int64_t i = e.start; i < std::min(length, e.end + kRelease); ++i)
        sounding[i] = true;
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
      ((b[0] & 0xF0) == 0x90 && b[2] != 0 ? ons : offs).push_back(event);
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

// A rest in '...' mode sends its velocity without a note: the sounding note's level follows it in
// the WAV, and the MIDI file gives it as the key's pressure.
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

  SF_INFO info{};
  SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  std::vector<float> s(static_cast<std::size_t>(info.frames));
  ASSERT_EQ(sf_readf_float(file, s.data(), info.frames), info.frames);
  sf_close(file);
  const double period = t.sampleRate / KeyFrequency(60);
  const auto periods = static_cast<std::int64_t>(std::floor(1800 / period) * period);
  const double loud = Rms(s, 256 + kRelease + 1, 256 + kRelease + 1 + periods);
  const double soft = Rms(s, 2304 + kAttack + 1, 2304 + kAttack + 1 + periods);
  EXPECT_NEAR(soft / loud, 63.0 / 254.0, 0.01);

  smf_t* smf = smf_load(mid.c_str());
  ASSERT_NE(smf, nullptr);
  smf_track_t* track = smf_get_track_by_number(smf, 1);
  std::vector<int> pressures;
  for (int n = 1; n <= track->number_of_events; ++n) {
    const smf_event_t* e = smf_track_get_event_by_number(track, n);
    if (e->midi_buffer_length == 3 && (e->midi_buffer[0] & 0xF0) == 0xA0) {
      EXPECT_EQ(e->midi_buffer[1], 60);
      EXPECT_EQ(e->midi_buffer[2], 32);
      pressures.push_back(e->time_pulses);
    }
  }
  smf_delete(smf);
  std::remove(wav.c_str());
  std::remove(mid.c_str());
  // 2048 samples a tick, four ticks a beat of 960 pulses.
  EXPECT_EQ(pressures, (std::vector<int>{270, 750}));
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

}  // namespace
}  // namespace khost
