// Compiled, never run: the records the host and the machine share, checked against the layout the
// host was built with (32-bit Windows) and compiled with every warning an error. A change of a
// field's type or place fails the build here before any test could see it.
#include <cstddef>

#include "host/HostCallbacks.h"
#include "host/Kit.h"
#include "host/MachineInterface.h"

namespace {

constexpr bool kHostPointers = sizeof(void*) == 4;

// The plain records: the same on every build but for the width of their pointers.
static_assert(!kHostPointers || sizeof(CParameterInfo) == 32,
              "CParameterInfo is eight 32-bit fields");
static_assert(!kHostPointers || offsetof(CParameterInfo, label) == 4, "label is field 2");
static_assert(!kHostPointers || offsetof(CParameterInfo, lowest) == 12, "lowest is field 4");
static_assert(!kHostPointers || offsetof(CParameterInfo, valueNone) == 20, "valueNone is field 6");
static_assert(!kHostPointers || offsetof(CParameterInfo, valueDefault) == 28,
              "valueDefault is field 8");

static_assert(!kHostPointers || sizeof(CAttributeInfo) == 16,
              "CAttributeInfo is four 32-bit fields");
static_assert(!kHostPointers || offsetof(CAttributeInfo, valueDefault) == 12,
              "valueDefault is field 4");

static_assert(!kHostPointers || sizeof(CMachineInfo) == 60,
              "CMachineInfo is fifteen 32-bit fields");
static_assert(!kHostPointers || offsetof(CMachineInfo, trackMax) == 16, "trackMax is field 5");
static_assert(!kHostPointers || offsetof(CMachineInfo, globalParamCount) == 20, "field 6");
static_assert(!kHostPointers || offsetof(CMachineInfo, trackParamCount) == 24, "field 7");
static_assert(!kHostPointers || offsetof(CMachineInfo, paramList) == 28, "field 8");
static_assert(!kHostPointers || offsetof(CMachineInfo, attrCount) == 32, "field 9");
static_assert(!kHostPointers || offsetof(CMachineInfo, attrList) == 36, "field 10");
static_assert(!kHostPointers || offsetof(CMachineInfo, commandList) == 52, "field 14");
static_assert(!kHostPointers || offsetof(CMachineInfo, auxPointer) == 56, "field 15");

static_assert(sizeof(CTimingInfo) == 16, "CTimingInfo: samplesPerTick is the fourth 32-bit field");
static_assert(offsetof(CTimingInfo, samplesPerTick) == 12, "samplesPerTick is the fourth field");

// The objects with tables: the table pointer first, then the fields in order. offsetof on a class
// with virtual operations is the compiler's extension, which both of ours define as the layout.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(!kHostPointers || offsetof(CMachineInterface, globalValues) == 4, "after the table");
static_assert(!kHostPointers || offsetof(CMachineInterface, trackValues) == 8, "");
static_assert(!kHostPointers || offsetof(CMachineInterface, attrValues) == 12, "");
static_assert(!kHostPointers || offsetof(CMachineInterface, timing) == 16, "");
static_assert(!kHostPointers || offsetof(CMachineInterface, host) == 20, "");
static_assert(!kHostPointers || sizeof(CMachineInterface) == 24,
              "no field of ours in the host's part");
static_assert(!kHostPointers || offsetof(CMDKMachineInterface, kitImpl) == 24,
              "the kit base adds kitImpl");
static_assert(!kHostPointers || offsetof(CKitImplementation, machine) == 4,
              "the first field after the table");
static_assert(!kHostPointers || offsetof(CMDKMachineInterfaceEx, kitImpl) == 4,
              "the extension's kitImpl");
static_assert(sizeof(CMachineInterfaceEx) == sizeof(void*),
              "the extension interface has no fields");
#pragma GCC diagnostic pop

// Every argument that crosses is 32 bits on the host's side; booleans are one byte.
static_assert(!kHostPointers || sizeof(HostWord) == 4, "a word is 32 bits");
static_assert(sizeof(bool) == 1, "booleans are one byte");

}  // namespace
