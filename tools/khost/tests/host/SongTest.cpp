// Machine records and the host callbacks that machines use to find one another, called through
// raw table positions as a machine calls them.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "khost/Song.h"

namespace khost {
namespace {

// The host callbacks as seen from inside `caller`.
struct HostView {
  // Calls go through this machine's own callback object, which is how the host knows who is asking
  // and whose calls to count.
  Machine& caller;

  // Gives the record of the live machine with exactly this name, or null when there is none.
  CHostMachine* Find(const char* name) {
    return CallPosition<CHostMachine*>(caller.Host().Raw(), host::kFindMachine, name);
  }
  const char* NameOf(CHostMachine* record) {
    return CallPosition<const char*>(caller.Host().Raw(), host::kQueryMachineName, record);
  }
  const CMachineInfo* InfoOf(CHostMachine* record) {
    return CallPosition<const CMachineInfo*>(caller.Host().Raw(), host::kQueryMachineInfo, record);
  }
  // Takes no argument: the answer depends only on whose callbacks are called.
  CHostMachine* Current() {
    return CallPosition<CHostMachine*>(caller.Host().Raw(), host::kCurrentMachine);
  }
};

// The machine's own search: the first word of its record that equals its address.
int ScanForInterface(const MachineRecord& record, const void* machine) {
  // The record is read as plain pointer-sized words and the lowest matching index wins, so an
  // address that also stood in an earlier word would give a wrong position. The result is -1 when
  // no word matches.
  const auto* words = reinterpret_cast<const std::uintptr_t*>(record.Raw());
  for (int i = 0; i < MachineRecord::kWords; ++i)
    if (words[i] == reinterpret_cast<std::uintptr_t>(machine)) return i;
  return -1;
}

// Members are initialised in order: the song first, then the two machines in it. Seq is therefore
// the machine added first, which the test of shared names relies on, and host asks as Seq.
class SongTest : public ::testing::Test {
 protected:
  Song song;
  Machine& seq = *song.AddBuiltin(BuiltinSpec::WithAttributes(), "Seq");
  Machine& synth = *song.AddBuiltin(BuiltinSpec::Synth(), "Synth");
  HostView host{seq};
};

TEST_F(SongTest, EachRecordHoldsItsInterfaceAtTheSameWordOnly) {
  for (Machine* m : song.Machines()) {
    EXPECT_EQ(m->Record().Interface(), m->Interface());
    EXPECT_EQ(ScanForInterface(m->Record(), m->Interface()), MachineRecord::kInterfaceWord);
    for (Machine* other : song.Machines()) {
      if (other == m) continue;
      // A machine searching for its own address must not come upon it in another machine's record,
      // so no word of this record may hold it.
      EXPECT_EQ(ScanForInterface(m->Record(), other->Interface()), -1);
    }
  }
}

TEST_F(SongTest, CurrentMachineIsTheCallersOwnRecord) {
  EXPECT_EQ(HostView{seq}.Current(), seq.Record().Raw());
  EXPECT_EQ(HostView{synth}.Current(), synth.Record().Raw());
}

TEST_F(SongTest, FindAndQueryAnswerForTheMachinesOfTheSong) {
  CHostMachine* r = host.Find("Synth");
  EXPECT_EQ(r, synth.Record().Raw());
  EXPECT_STREQ(host.NameOf(r), "Synth");
  EXPECT_EQ(host.InfoOf(r), synth.Info());
  EXPECT_EQ(host.InfoOf(r)->globalParamCount, 1);
  // Names are compared with letter case, so "synth" is not "Synth".
  EXPECT_EQ(host.Find("synth"), nullptr);
  EXPECT_EQ(host.Find("Nothing"), nullptr);
}

TEST_F(SongTest, RenamedMachineIsFoundUnderItsNewNameOnly) {
  ASSERT_TRUE(song.Rename("Synth", "Lead"));
  EXPECT_EQ(host.Find("Synth"), nullptr);
  // Renaming keeps the record: a pointer taken earlier stays good and answers with the new name.
  EXPECT_EQ(host.Find("Lead"), synth.Record().Raw());
  EXPECT_STREQ(host.NameOf(synth.Record().Raw()), "Lead");
  EXPECT_FALSE(song.Rename("Lead", "Seq"));  // taken
}

TEST_F(SongTest, NameSharedOnRequestFindsTheMachineAddedFirst) {
  // The third argument lets Rename accept a name already in use; without it the call fails, as in
  // the test above.
  ASSERT_TRUE(song.Rename("Synth", "Seq", true));
  EXPECT_EQ(host.Find("Seq"), seq.Record().Raw());
  EXPECT_STREQ(host.NameOf(synth.Record().Raw()), "Seq");
  ASSERT_TRUE(song.Rename("Seq", "Lead"));  // the first "Seq" goes, the second is found
  EXPECT_EQ(host.Find("Seq"), synth.Record().Raw());
}

TEST(SongRecordTest, InterfaceIsAtTheWordTheSongChose) {
  // The first word, one in between and the last. Two machines are added for each, since the word
  // must be the same in every record of a song.
  for (int word : {0, 5, MachineRecord::kWords - 1}) {
    Song song(Song::kDefaultSamplesPerTick, word);
    for (const char* name : {"Synth", "Other"}) {
      Machine& m = *song.AddBuiltin(BuiltinSpec::Synth(), name);
      EXPECT_EQ(ScanForInterface(m.Record(), m.Interface()), word) << name;
      EXPECT_EQ(m.Record().Interface(), m.Interface()) << name;
    }
  }
}

// A machine may still hold a record pointer after the other machine is removed. The record goes on
// answering with a name and its description, but Find with that name gives null until a new
// machine takes the name.
TEST_F(SongTest, RemovedMachineKeepsARecordWhoseNameFindsNoneOrAnother) {
  CHostMachine* old = synth.Record().Raw();
  ASSERT_TRUE(song.Remove("Synth"));
  EXPECT_EQ(song.Machines().size(), 1u);

  const char* name = host.NameOf(old);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(host.Find(name), nullptr);
  EXPECT_EQ(host.InfoOf(old), synth.Info());

  Machine& again = *song.AddBuiltin(BuiltinSpec::Synth(), name);
  EXPECT_EQ(host.Find(host.NameOf(old)), again.Record().Raw());
  // The old record still exists, so the new machine cannot have been given its address.
  EXPECT_NE(again.Record().Raw(), old);
  EXPECT_TRUE(song.Problems().empty());
}

TEST_F(SongTest, NameCanBeAnsweredAsNull) {
  synth.AnswerNameAsNull(true);
  EXPECT_EQ(host.NameOf(synth.Record().Raw()), nullptr);
  // The setting belongs to one machine; the others go on giving their names.
  EXPECT_STREQ(host.NameOf(seq.Record().Raw()), "Seq");
  synth.AnswerNameAsNull(false);
  EXPECT_STREQ(host.NameOf(synth.Record().Raw()), "Synth");
}

TEST_F(SongTest, EnumerationWritesEveryLiveNameWithItsNul) {
  song.AddBuiltin(BuiltinSpec::OddWord(), "Odd");
  song.Remove("Synth");
  OutputStream out;
  CallPosition<void>(seq.Host().Raw(), host::kEnumerateMachineNames, out.Raw());
  // The literal's own closing NUL is counted by sizeof, so this is eight bytes: "Seq" and "Odd"
  // with a NUL each, written as two blocks of four. Synth, removed above, is left out.
  const char expected[] = "Seq\0Odd";
  EXPECT_EQ(out.Bytes(), std::vector<std::uint8_t>(expected, expected + sizeof expected));
  EXPECT_EQ(out.WriteSizes(), (std::vector<int>{4, 4}));
}

TEST_F(SongTest, RecordNotOfTheSongIsAnsweredWithNullAndNoted) {
  // This record was never added to a song. Each of the two queries gives null and notes one
  // problem.
  MachineRecord stranger;
  EXPECT_EQ(host.InfoOf(stranger.Raw()), nullptr);
  EXPECT_EQ(host.NameOf(stranger.Raw()), nullptr);
  EXPECT_EQ(song.Problems().size(), 2u);
}

TEST_F(SongTest, CallsAreCountedByPosition) {
  // Calls made while the machines were being added must not count here.
  seq.Host().ResetCounts();
  host.Find("Synth");
  host.Find("Synth");
  host.NameOf(synth.Record().Raw());
  EXPECT_EQ(seq.Host().CallCount(host::kFindMachine), 2);
  EXPECT_EQ(seq.Host().CallCount(host::kQueryMachineName), 1);
  EXPECT_EQ(seq.Host().TotalCalls(), 3);
  EXPECT_EQ(synth.Host().TotalCalls(), 0);
}

// Not kept, yet counted: by threads at once too.
TEST_F(SongTest, CallsAreTalliedWhileNotRecordedFromAnyThread) {
  // With recording off, CallCount and TotalCalls stay where they are and only Tally goes up. Four
  // threads with 1000 calls each must give exactly 4000; a lost update would show as less.
  seq.Host().SetRecording(false);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this] {
      for (int i = 0; i < 1000; ++i) HostView{seq}.Find("Synth");
    });
  // The tallies are read only after every thread has ended, so the totals are final.
  for (std::thread& t : threads) t.join();
  host.NameOf(synth.Record().Raw());
  EXPECT_EQ(seq.Host().Tally(host::kFindMachine), 4000);
  EXPECT_EQ(seq.Host().Tally(host::kQueryMachineName), 1);
  EXPECT_EQ(seq.Host().TotalCalls(), 0);
  EXPECT_EQ(synth.Host().Tally(host::kFindMachine), 0);
}

TEST(SongDeathTest, PositionTheHostDoesNotOfferIsReportedByNumber) {
  Song song;
  Machine& m = *song.AddBuiltin(BuiltinSpec::Synth(), "Synth");
  // The statement runs in a child process, so the abort does not end the test run. The text is
  // matched against what the child writes to stderr.
  EXPECT_DEATH(CallPosition<void>(m.Host().Raw(), 3), "CHostCallbacks position 3,");
}

}  // namespace
}  // namespace khost
