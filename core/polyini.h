// Start-up: installs every class of the library in order, then drops the alias registry.
#pragma once

// Runs the class installers, parents before heirs, then rmvAlias. Called
// once, first thing in main; no operation may be called before it.
void polyInit();
