/*
 * Builds each object member by member and dumps it on a line of its own, with null for what is
 * absent. Entry sets the members that all kinds share, then its switch adds those of the one kind.
 * Names and free texts from the timeline go through JsonText, while kinds and groups are fixed
 * words that a reading program can match.
 */
#include "play/TimelineJson.h"

#include <ostream>

#include "host/Hex.h"
#include "khost/Description.h"
#include "play/JsonLines.h"
#include "play/NoteNames.h"

namespace khost {
namespace {

// Any negative number becomes null, so -1 and kUnknownStep look the same here, unlike in the
// printed text.
Json OrNull(int v) { return v < 0 ? Json(nullptr) : Json(v); }

// These words are part of the output format: changing one changes what reading programs must
// match.
const char* KindName(TimelineEntry::Kind kind) {
  switch (kind) {
    case TimelineEntry::Kind::kValue:
      return "value";
    case TimelineEntry::Kind::kEvent:
      return "event";
    case TimelineEntry::Kind::kPlayback:
      return "playback";
    case TimelineEntry::Kind::kWarning:
      return "warning";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "";
}

const char* PlaybackName(TimelineEntry::Playback playback) {
  switch (playback) {
    case TimelineEntry::Playback::kStarts:
      return "starts";
    case TimelineEntry::Playback::kStartsAgain:
      return "startsAgain";
    case TimelineEntry::Playback::kStops:
      return "stops";
  }
  return "";
}

Json Entry(const TimelineEntry& e) {
  Json j;
  j["kind"] = KindName(e.kind);
  j["sample"] = e.sample;
  j["tick"] = OrNull(e.tick);
  j["machine"] = JsonText(e.machine);
  // "-" in the text: nothing sent it (a message box, a change of playback, a warning).
  j["from"] = e.from == "-" ? Json(nullptr) : Json(JsonText(e.from));
  switch (e.kind) {
    case TimelineEntry::Kind::kValue: {
      j["step"] = OrNull(e.step);
      j["call"] = e.call;
      j["parameter"] = JsonText(e.parameter);
      // The attribute flag is tested first, because an attribute has track -1 too and would
      // otherwise be called global.
      j["group"] = e.attribute ? "attribute" : e.track < 0 ? "global" : "track";
      j["track"] = OrNull(e.track);
      j["type"] = e.attribute ? Json(nullptr) : Json(TypeName(e.type));
      j["lowest"] = e.lowest;
      j["highest"] = e.highest;
      j["value"] = e.value;
      j["note"] = e.type == kNote && !e.attribute ? Json(NoteName(e.value)) : Json(nullptr);
      // hasText decides, not the length: an empty text that the machine gave stays a string and
      // does not become null.
      j["text"] = e.hasText ? Json(JsonText(e.text)) : Json(nullptr);
      break;
    }
    case TimelineEntry::Kind::kPlayback:
      j["playback"] = PlaybackName(e.playback);
      // For a change of playback, "step" is the step it starts at, taken from startStep and not
      // from the entry's own step.
      j["step"] = OrNull(e.startStep);
      j["text"] = JsonText(e.text);
      break;
    case TimelineEntry::Kind::kWarning:
      j["step"] = OrNull(e.step);
      j["text"] = JsonText(e.text);
      break;
    case TimelineEntry::Kind::kEvent:
      j["text"] = JsonText(e.text);
      j["savedData"] = e.savedData ? Json(HexBytes(*e.savedData)) : Json(nullptr);
      break;
  }
  return j;
}

}  // namespace

void PrintTimelineJson(const Timeline& t, std::ostream& out) {
  Json song;
  song["kind"] = "song";
  song["song"] = JsonText(t.song);
  song["comment"] = t.comment.empty() ? Json(nullptr) : Json(JsonText(t.comment));
  Json tempo;
  tempo["samplesPerTick"] = t.samplesPerTick;
  tempo["sampleRate"] = t.sampleRate;
  // At 0 BPM the song was given in samples a tick, so neither the BPM nor the ticks a beat are
  // reported.
  tempo["beatsPerMinute"] = t.beatsPerMinute > 0 ? Json(t.beatsPerMinute) : Json(nullptr);
  tempo["ticksPerBeat"] = t.beatsPerMinute > 0 ? Json(t.ticksPerBeat) : Json(nullptr);
  song["tempo"] = tempo;
  song["blockSize"] = t.blockSize;
  song["ticks"] = t.ticks;
  // An open end is written as the tick count, so a whole song of 64 ticks shows 0 to 64 and
  // readers never meet -1.
  song["ticksShown"] = {{"from", t.shown.from}, {"to", t.shown.to < 0 ? t.ticks : t.shown.to}};
  out << song.dump() << "\n";
  for (const TimelineEntry& e : t.entries) out << Entry(e).dump() << "\n";
}

// An empty machine name makes the file null as well, whatever path was passed.
void PrintPianoRollJson(const std::string& machine, const std::string& path, std::ostream& out) {
  Json j;
  j["kind"] = "pianoRoll";
  j["machine"] = machine.empty() ? Json(nullptr) : Json(JsonText(machine));
  j["file"] = machine.empty() ? Json(nullptr) : Json(JsonText(path));
  out << j.dump() << "\n";
}

}  // namespace khost
