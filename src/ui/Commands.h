// What the command menu shows besides the dialog.
#pragma once

// The About box's three lines.
extern const char* const kAboutText;
