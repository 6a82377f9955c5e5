// The library's module on Windows, whose resources hold the dialog's template.
#pragma once

extern void* moduleHandle;  // set by the library's entry function at process attach
