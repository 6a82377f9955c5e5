#include "host/Kit.h"

void CMDKMachineInterface::Initialise(CMachineDataInput* input) {
  kitImpl = host->GetKitImplementation(-1, -1);
  kitImpl->machine = this;
  // The kit reaches the extension through GetExtension, so a machine may embed it anywhere.
  auto* ex = static_cast<CMDKMachineInterfaceEx*>(GetExtension());
  ex->kitImpl = kitImpl;
  host->RegisterExtension(ex);
  // The kit implementation calls OnInitialise from here, with the same stream.
  kitImpl->Initialise(input);
}

CMDKMachineInterface::~CMDKMachineInterface() {
  if (kitImpl != nullptr) kitImpl->Destroy(1);
}
