/* A stand-in for dsplib.dll, which the Debian tracker's machine loader imports and Debian does not
   ship: without it that loader fails before it scans a single machine. It exports the one
   function the loader imports (objdump -p of BuzzMachineLoader.dll), taking the sample rate in
   ECX, and does nothing: none of the machines we load there calls the DSP library. */
__attribute__((fastcall)) void DspInit(int sampleRate) { (void)sampleRate; }

/* The entry function: nothing to start, as the library links no runtime. */
__attribute__((stdcall)) int DspLibEntry(void* module, unsigned long reason, void* reserved) {
  (void)module;
  (void)reason;
  (void)reserved;
  return 1;
}
