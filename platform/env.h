// The process environment, for the settings a program reads from it.
#pragma once

// The value of the environment variable `name`, or null when it is not set.
const char* envValue(const char* name);
