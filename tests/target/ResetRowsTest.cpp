// A send's reset writes the first track row from the descriptors and copies it into the others;
// with a row whose no-value codes differ at every place, any row count must come out as the same
// row repeated, with nothing written past the block. Each send writes a parameter's own no-value
// code after its reset, so that the blocks show the reset alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SendOf.h"
#include "support/SongScene.h"

namespace {

// Seven bytes a row, no two alike: a word 0x1234, a note (0), a switch (255), a word 0xFFFF and
// a byte whose no-value code is 7.
std::shared_ptr<fake::Description> MixedRows(int32_t trackMax) {
  return std::make_shared<fake::Description>(
      std::vector<fake::Param>{{ptWord, "Length", 0, 65534, 0xABCD}, {ptByte, "Level", 0, 254, 9}},
      std::vector<fake::Param>{{ptWord, "Start", 0, 65534, 0x1234},
                               {ptNote, "Note", 1, 156, 0},
                               {ptSwitch, "Glide", 0, 1, 255},
                               {ptWord, "End", 0, 65534, 0xFFFF},
                               {ptByte, "Pan", 0, 254, 7}},
      std::vector<fake::Attr>{}, trackMax);
}

TEST(Reset, EveryRowOfAnyCountHoldsTheSameRow) {
  const scene::Bytes row{0x34, 0x12, 0x00, 0xFF, 0xFF, 0xFF, 0x07};
  for (const int32_t trackMax : {1, 2, 3, 5, 8, 9, 16, 100, 127, 128}) {
    scene::Song song;
    fake::TestMachine& m = song.host.Add("Mixed", MixedRows(trackMax));
    mi& seq = song.New();
    seq.noteTarget->Assign("Mixed", tkGlobal, 1);
    ASSERT_TRUE(seq.noteTarget->Usable());
    m.Fill(0x77);
    // Level, whose no-value code is 9.
    EXPECT_EQ(SendOf<send::kReset>(*seq.noteTarget, 0, 9), send::Sent::kWritten);
    scene::Bytes rows;
    for (int32_t t = 0; t < trackMax; ++t) rows.insert(rows.end(), row.begin(), row.end());
    EXPECT_EQ(m.globals.Snapshot(), (scene::Bytes{0xCD, 0xAB, 0x09})) << trackMax << " rows";
    EXPECT_EQ(m.tracks.Snapshot(), rows) << trackMax << " rows";
    EXPECT_TRUE(m.GuardsIntact()) << trackMax << " rows";
  }
}

// Rows of 1 to 40 bytes, each byte's no-value code its own, for row counts on both sides of the
// lengths at which the copies change how they are made (in place up to 32 bytes, then memcpy).
TEST(Reset, RowsOfEveryShortWidth) {
  for (int32_t width = 1; width <= 40; ++width) {
    std::vector<fake::Param> params;
    scene::Bytes row;
    for (int32_t p = 0; p < width; ++p) {
      params.push_back({ptByte, "P" + std::to_string(p), 0, 254, 10 + p});
      row.push_back(static_cast<uint8_t>(10 + p));
    }
    for (const int32_t trackMax : {1, 2, 3, 4, 5, 7, 9, 15, 17, 31, 33, 64, 100, 256}) {
      scene::Song song;
      fake::TestMachine& m = song.host.Add(
          "Rows", std::make_shared<fake::Description>(std::vector<fake::Param>{}, params,
                                                      std::vector<fake::Attr>{}, trackMax));
      mi& seq = song.New();
      seq.noteTarget->Assign("Rows", tkTrack, 0);
      ASSERT_TRUE(seq.noteTarget->Usable());
      m.Fill(0x77);
      // Row 0's first byte, whose no-value code is 10.
      EXPECT_EQ(SendOf<send::kReset>(*seq.noteTarget, 0, 10), send::Sent::kWritten);
      scene::Bytes rows;
      for (int32_t t = 0; t < trackMax; ++t) rows.insert(rows.end(), row.begin(), row.end());
      EXPECT_EQ(m.tracks.Snapshot(), rows) << width << " bytes, " << trackMax << " rows";
      EXPECT_TRUE(m.GuardsIntact()) << width << " bytes, " << trackMax << " rows";
    }
  }
}

}  // namespace
