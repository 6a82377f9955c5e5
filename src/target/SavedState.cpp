// The saved form of a target: version byte, assigned marker, then machine name, parameter index
// and kind. Nothing else of the machine is saved.
#include <cstdint>

#include "platform/Platform.h"
#include "target/TargetParam.h"

namespace {

constexpr uint8_t kVersion = 1;
constexpr uint8_t kAssigned = 255;
// The longest saved name that is read: a mebibyte less its NUL, 8,192 times the record's field.
constexpr int32_t kMostNameBytes = (1 << 20) - 1;
// An index and a kind are saved as four bytes each, least significant first.
constexpr int32_t kInt32Bytes = 4;

// Hosts differ in what a read past the end delivers (zeros, or nothing at all): every destination
// is cleared first, so a short stream reads as zeros whichever the host does.
uint8_t ReadByte(CMachineDataInput* input) {
  uint8_t b = 0;
  input->ReadBytes(&b, 1);
  return b;
}

int32_t ReadInt32(CMachineDataInput* input) {
  uint8_t b[kInt32Bytes] = {0, 0, 0, 0};
  input->ReadBytes(b, kInt32Bytes);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 |
                              static_cast<uint32_t>(b[3]) << 24);
}

void WriteByte(CMachineDataOutput* output, uint8_t b) { output->WriteBytes(&b, 1); }

void WriteInt32(CMachineDataOutput* output, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  const uint8_t b[kInt32Bytes] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                                  static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
  output->WriteBytes(b, kInt32Bytes);
}

}  // namespace

void CTargetParam::Load(CMachineDataInput* input) {
  if (input == nullptr) return;
  if (ReadByte(input) != kVersion) {
    platform::ShowMessage("Error", "Incompatible data", true);
    return;
  }
  if (ReadByte(input) == 0) {
    assigned = false;
    return;
  }
  // The whole name is consumed, so that index and kind are read from the right place; what does not
  // fit the field is cut, and the record knows it (nameCut): the prefix is not the name, and finds
  // no machine. A stream that ends inside the name ends it where the host's reads past the end
  // deliver a NUL (zeros, or nothing: ReadByte clears first); a host that delivers 0xFF or 0xCD
  // there would feed it for ever, so at most kMostNameBytes are read, a few milliseconds' worth. No
  // real song holds a name that long: a machine's name is a label its user typed, so a mebibyte of
  // it is damage. Where such a record's index and kind stand is lost, so it is not read on and
  // stays unassigned, as damaged data does; the velocity target reads on from there, as after any
  // damaged block.
  int32_t length = 0;
  int32_t read = 0;
  nameCut = false;
  for (uint8_t c = ReadByte(input); c != 0; c = ReadByte(input)) {
    if (++read > kMostNameBytes) {
      savedName[0] = '\0';
      assigned = false;
      return;
    }
    if (length < static_cast<int32_t>(sizeof savedName) - 1)
      savedName[length++] = static_cast<char>(c);
    else
      nameCut = true;
  }
  savedName[length] = '\0';
  paramIndex = ReadInt32(input);
  kind = ReadInt32(input);
  assigned = true;
  pending = true;
  Changed();
}

void CTargetParam::Save(CMachineDataOutput* output) const {
  WriteByte(output, kVersion);
  // A usable record goes under the machine's name of this moment, so a rename is followed. A
  // machine the host no longer names (an empty name or none: it has been removed, and the next
  // tick's check lets the record go) is saved as that check leaves it, unassigned: under an empty
  // name, the loaded song would look for a machine named ''.
  const char* name = nullptr;
  if (assigned) name = pending ? savedName : host->QueryMachineName(machine);
  if (name == nullptr || (!pending && name[0] == '\0')) {
    WriteByte(output, 0);
    return;
  }
  WriteByte(output, kAssigned);
  // One byte at a time, NUL included: hosts are only ever handed counts of 1 and 4.
  const char* c = name;
  do {
    output->WriteBytes(c, 1);
  } while (*c++ != '\0');
  WriteInt32(output, paramIndex);
  WriteInt32(output, kind);
}
